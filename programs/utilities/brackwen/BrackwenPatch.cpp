// The patching step: one generated object per source in the component XML files.
#include "programs/utilities/brackwen/Brackwen.h"

#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/Trust.h"
#include "programs/utilities/brackwen/BrackwenLog.h"
#include "programs/utilities/brackwen/BrackwenMessage.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/StringUtils.h"

#include <cstring>

namespace Veltra {

namespace {

// FLEX is a source type and the outer key of componentFiles_ and documents_; tolvane, penhal and
// skerrow are the component keys below it. The constants ending in _LIST are dotted object paths
// inside those documents.
const char* const FLEX = "flex";
const char* const COMPONENTS_DIRECTORY = "Components/";
const char* const TOLVANE = "tolvane";
const char* const PENHAL = "penhal";
const char* const SKERROW = "skerrow";
const char* const TOLVANE_LIST = "tolvane.license-types";
const char* const PENHAL_LIST = "penhalcollector.sources";
const char* const SKERROW_LIST = "skerrow.sources";
const char* const SKERROW_STATUS_COMMAND = "skerrow.collect.status-command";
// Used when no status-argument is configured. It is written out as it stands: "$license" is not
// replaced here, and "%vendor%" is filled in configured arguments only.
const char* const DEFAULT_ARGUMENTS = "lmstat -c $license -a";

// One object below a generated object: its path relative to the generated object
// (a dotted name), value type, value, description and whether an empty value is
// still written.
struct ObjectSpec {
    std::string path;
    std::string type;
    std::string value;
    std::string description;
    bool writeEmptyValue;
};

// The last object of that dotted path below the object; none when there is none.
ComponentXml::NewObject* findNew(ComponentXml::NewObject& object, const std::string& path) {
    // Without a dot, substr(0, npos) takes the whole path, which ends the recursion.
    // "status-command.arguments" first looks for "status-command" and then for "arguments" among
    // its children.
    const std::size_t dot = path.find('.');
    const std::string first = path.substr(0, dot);
    // If the last child of that name lacks the rest of the path, an earlier child of the same name
    // is not tried.
    for (auto child = object.children.rbegin(); child != object.children.rend(); ++child) {
        if (child->name == first) {
            return dot == std::string::npos ? &*child : findNew(*child, path.substr(dot + 1));
        }
    }
    return nullptr;
}

// The generated object below the list object, with its objects.
void writeObjects(ComponentXml::Document& document, const std::string& listPath,
                  const std::string& name, const std::string& description,
                  const std::vector<ObjectSpec>& objects) {
    ComponentXml::Element* list = ComponentXml::findObject(document, listPath);
    if (list == nullptr) {
        return;
    }
    ComponentXml::NewObject generated{name, description, "", "", false, {}};
    // Parents must come before their children in the list: "token-based.max-licenses-token-based"
    // is split at its last dot and hung below the "token-based" added earlier. An object whose
    // parent is not there yet is left out without a message.
    for (const ObjectSpec& object : objects) {
        const std::size_t dot = object.path.rfind('.');
        ComponentXml::NewObject* parent =
            dot == std::string::npos ? &generated : findNew(generated, object.path.substr(0, dot));
        if (parent == nullptr) {
            continue;
        }
        parent->children.push_back(
            {dot == std::string::npos ? object.path : object.path.substr(dot + 1),
             object.description,
             object.value,
             object.type,
             object.writeEmptyValue,
             {}});
    }
    ComponentXml::addObjectText(list, generated);
}

// In place: a list of many servers is built in time linear in its length.
void appendToList(std::string& list, const std::string& separator, const std::string& item) {
    // The separator goes in front of an item, so "a" and "b" with ";" give "a;b" and nothing
    // trails. An empty list counts as having no items, so an empty first item leaves no trace.
    if (!list.empty()) {
        list += separator;
    }
    list += item;
}

// The product-name format with its fields filled; product name and object name
// differ only in the server list they give for "%servers%".
std::string fillNameFormat(std::string format, const std::string& collectorHost,
                           const std::string& vendor, const std::string& servers,
                           const std::string& serversWithPorts) {
    // The fields are filled one after the other in the same text, so a placeholder inside an
    // inserted value can still be filled by a later line. "%servers%" does not match within
    // "%servers+ports%", because the percent sign must follow directly.
    StringUtils::replaceAll(format, "%collectorhost%", collectorHost);
    StringUtils::replaceAll(format, "%vendor%", vendor);
    StringUtils::replaceAll(format, "%servers%", servers);
    StringUtils::replaceAll(format, "%servers+ports%", serversWithPorts);
    return format;
}

} // namespace

// Merges sources that share a license file, patches the sources into the loaded documents and
// saves these once at the end. A source that fails is logged and passed over, so the result is
// false only when a file could not be saved.
bool Brackwen::patch() {
    BrackwenLog::debug(1, "Patching...");
    // Returns before any document is loaded, so without sources the component files stay as they
    // are.
    if (sources_.empty()) {
        BrackwenLog::debug(1, "THERE WERE NO SOURCES!");
        return true;
    }
    groupSources();
    // Names from an earlier call must not count as taken, or this pass would refuse its own
    // objects.
    generatedNames_.clear();
    for (const Source& source : sources_) {
        patchSource(source);
    }
    return saveComponentXml();
}

// Replaces the flex sources that name the same license file by one merged source, so that the file
// gets one generated object instead of one per source. Sources of another type or without a
// license file stay untouched.
void Brackwen::groupSources() {
    // The groups hold copies, so the members remain usable after they are erased from sources_.
    // Without the erasing, the members would be patched alongside their merged source.
    const Groups groups = findLicenseFile();
    removeGroupedSources(groups);
    for (const Groups::value_type& group : groups) {
        const std::vector<Source>& members = group.second;
        // Starts as a copy of the first member. From the others only the file name and the vendor
        // are taken, so the remaining entries, such as the servers, are those of the first.
        Source merged = members.front();
        std::set<std::string> vendors;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) {
                // Members "/s/a.conf" and "/s/b.conf" give the path "/s/a.conf, b.conf", which
                // later messages show for the whole group.
                merged.setPath(merged.getPath() + ", " +
                               FileUtils::getFileName(members[i].getPath()));
            }
            const Source::Entries& entries = members[i].getEntries();
            const Source::Entries::const_iterator vendor = entries.find("vendor");
            if (vendor != entries.end()) {
                vendors.insert(vendor->second);
            }
        }
        // A group of one goes back as it was. From two on, the vendor becomes a placeholder, which
        // also passes the later check for a missing vendor, and the set supplies the real names
        // sorted and without duplicates: "vb", "va", "vb" become "va+vb".
        if (members.size() >= 2) {
            std::string joined;
            for (const std::string& vendor : vendors) {
                appendToList(joined, "+", vendor);
            }
            merged.setValue("vendor", "%vendor%");
            merged.addValue("vendors", joined);
        }
        sources_.insert(merged);
    }
}

// Groups by the license-file value as the source gives it, without normalising the path. Sources
// are copied into the groups and sources_ is not changed.
Brackwen::Groups Brackwen::findLicenseFile() const {
    Groups groups;
    for (const Source& source : sources_) {
        const std::string licenseFile = source.getValue("license-file");
        if (source.getType() == FLEX && !licenseFile.empty()) {
            groups[licenseFile].push_back(source);
        }
    }
    return groups;
}

void Brackwen::removeGroupedSources(const Groups& groups) {
    // Walks the groups and not sources_, so erasing does not disturb the loop.
    for (const Groups::value_type& group : groups) {
        for (const Source& source : group.second) {
            sources_.erase(source);
        }
    }
}

// A type without component files is reported by loadComponentXml; the error at the end is for a
// type that has files but no builder here. True means that the builder ran, not that it wrote an
// object.
bool Brackwen::patchSource(const Source& source) {
    if (!loadComponentXml(source.getType())) {
        return false;
    }
    if (source.getType() == FLEX) {
        buildFlexObjects(source);
        return true;
    }
    BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::UNKNOWN_SOURCE_TYPE,
                     source.getType());
    return false;
}

// Loads the documents of a type at its first source; later sources find the entry in documents_
// and reuse it. True does not promise that a document was loaded, so the writers must handle a
// null from findDocument.
bool Brackwen::loadComponentXml(const std::string& type) {
    if (documents_.count(type) != 0) {
        return true;
    }
    BrackwenLog::debug(2, "Loading XML for \"", type, "\"...");
    const std::map<std::string, std::map<std::string, std::string>>::const_iterator table =
        componentFiles_.find(type);
    // No entry is made in documents_ on this path, so the error comes again for each source of the
    // type.
    if (table == componentFiles_.end()) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::NO_COMPONENT_FILES, type);
        return false;
    }
    // Tried once per run: a file that failed stays unloaded, and unchanged.
    documents_[type];
    for (const std::map<std::string, std::string>::value_type& component : table->second) {
        openComponentXml(type, component.first, component.second);
    }
    // Has to follow the loop, because it compares what the loads of both files left behind.
    keepPairUnchanged(type);
    return true;
}

// The penhal and skerrow objects are written only into both files: when one file
// cannot be used, the other would be saved without the generated objects it has, so
// it is left as it is too.
void Brackwen::keepPairUnchanged(const std::string& type) {
    const bool penhal = findDocument(type, PENHAL) != nullptr;
    const bool skerrow = findDocument(type, SKERROW) != nullptr;
    if (type != FLEX || penhal == skerrow) {
        return;
    }
    const char* const kept = penhal ? PENHAL : SKERROW;
    BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::COMPONENT_KEPT_FOR_PARTNER,
                     componentPath(type, kept), componentPath(type, penhal ? SKERROW : PENHAL));
    // Erasing the document is what leaves the file alone, since saveComponentXml writes just what
    // documents_ holds.
    documents_[type].erase(kept);
}

void Brackwen::openComponentXml(const std::string& type, const std::string& component,
                                const std::string& file) {
    const std::string path = componentPath(type, component);
    BrackwenLog::debug(3, "Loading XML: \"", path, "\"...");
    std::string reason;
    std::unique_ptr<Document> document = ComponentXml::loadDocument(path, &reason);
    if (!document) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::COMPONENT_UNREADABLE, path,
                         reason);
        return;
    }
    adoptComponentXml(type, component, file, std::move(document));
}

// Takes ownership of a parsed document and stores it once its checks have passed. On a false
// return the document is freed and its file is not saved later.
bool Brackwen::adoptComponentXml(const std::string& type, const std::string& component,
                                 const std::string& file, std::unique_ptr<Document> document) {
    const std::string path = componentPath(type, component);
    if (ComponentXml::topObject(*document) == nullptr) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::NO_TOP_OBJECT, path);
        return false;
    }
    // Generated flex objects go below a list object whose path is derived from the file name. A
    // document without that list has no place for them and is refused; an empty path counts as no
    // list.
    if (type == FLEX) {
        const std::string listPath = ComponentXml::listObjectPath(file);
        ComponentXml::Element* list =
            listPath.empty() ? nullptr : ComponentXml::findObject(*document, listPath);
        if (list == nullptr) {
            BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::NO_LIST_OBJECT, type,
                             component, path);
            return false;
        }
        ComponentXml::findAutoObjects(list);
    }
    documents_[type][component] = std::move(document);
    return true;
}

Brackwen::Document* Brackwen::findDocument(const std::string& type,
                                           const std::string& component) const {
    // Uses find because the index operator would create an entry, and loadComponentXml would then
    // take the type as loaded. The document stays owned by documents_, so the pointer ends with
    // its entry.
    const auto byType = documents_.find(type);
    if (byType == documents_.end()) {
        return nullptr;
    }
    const auto byComponent = byType->second.find(component);
    return byComponent == byType->second.end() ? nullptr : byComponent->second.get();
}

// Settles names, command and arguments before anything is written, so a source refused on the way
// leaves no part of an object behind. The result is true once writing was tried, even if no
// document was there to take the object.
bool Brackwen::buildFlexObjects(const Source& source) {
    std::vector<std::string> servers;
    // A source may name several servers under the same key, so the whole range is collected
    // instead of a single value.
    const auto range = source.getEntries().equal_range("server");
    for (auto entry = range.first; entry != range.second; ++entry) {
        servers.push_back(entry->second);
    }
    std::string vendor = source.getValue("vendor");
    const std::string licenseFile = source.getValue("license-file");
    bool complete = true;
    // Goes through all three fields before giving up, so one run reports everything that is
    // missing.
    for (const auto& required :
         {std::make_pair("server", servers.empty()), std::make_pair("vendor", vendor.empty()),
          std::make_pair("license-file", licenseFile.empty())}) {
        if (required.second) {
            BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::SOURCE_INCOMPLETE, "Flex",
                             source.getPath(), required.first);
            complete = false;
        }
    }
    if (!complete) {
        return false;
    }
    const Servers lists = makeServerLists(source, servers);
    std::string collectorHost = source.getValue("host");
    // Kept before the name case is applied: the status arguments get the vendor as the source
    // spells it, while the names use the adapted spelling.
    const std::string vendorAsWritten = vendor;
    applyNameCase(vendor);
    applyNameCase(collectorHost);

    // Needed before the lookups below, because product rules are matched against this name.
    const std::string productName =
        fillNameFormat(productNameFormat_, collectorHost, vendor, lists.full, lists.withPorts);

    std::string command;
    if (!chooseStatusCommand(source, productName, command)) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::NO_STATUS_COMMAND,
                         source.getPath());
        return false;
    }
    const std::string name = makeObjectName(source, collectorHost, vendor, lists);
    // Two sources that come to the same name would share one object: the first keeps it.
    const std::map<std::string, std::string>::const_iterator earlier = generatedNames_.find(name);
    // Names are compared in their final form, lower-cased and with underscores for dots, so
    // "Lic.A" and "lic_a" collide.
    if (earlier != generatedNames_.end()) {
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::NAME_GENERATED_ALREADY,
                         source.getPath(), name, earlier->second);
        return false;
    }
    std::string arguments = lookupSetting(FLEX, productName, "status-argument", "");
    // Trimmed first, so a setting made of blanks falls back to the default.
    StringUtils::trim(arguments);
    if (arguments.empty()) {
        arguments = DEFAULT_ARGUMENTS;
    } else {
        StringUtils::replaceAll(arguments, "%vendor%", vendorAsWritten);
    }
    bool written = writeTolvaneObjects(source, name, productName, command, arguments);
    if (!source.getValue("debug-file").empty()) {
        // The call stands to the left of the "or" so that it runs even when the tolvane object was
        // written; the other way round it would be skipped.
        written = writeDebugFileObjects(source, name, productName, command) || written;
    }
    // A name counts as taken only when an object was written under it; otherwise a later source of
    // that name can still try.
    if (written) {
        generatedNames_[name] = source.getPath();
    }
    return true;
}

Brackwen::Servers Brackwen::makeServerLists(const Source& source,
                                            const std::vector<std::string>& servers) const {
    const std::string domain = source.getValue("domain");
    Servers lists;
    for (const std::string& server : servers) {
        const std::size_t at = server.find('@');
        // The part before the "@" is kept out of the name case and goes back in front of the host
        // in withPort. An entry without "@" is all host.
        std::string host = at == std::string::npos ? server : server.substr(at + 1);
        applyNameCase(host);
        std::string full = host;
        if (useFqdnNames_ && !domain.empty() &&
            StringUtils::countChar('.', host, 0, host.size()) < 2) {
            full += "." + domain;
        }
        const std::string withPort =
            at == std::string::npos ? full : server.substr(0, at) + "@" + full;
        appendToList(lists.full, serversSeparator_, full);
        appendToList(lists.withPorts, serversSeparator_, withPort);
        appendToList(lists.shortHosts, serversSeparator_, host);
    }
    return lists;
}

// A source file's own status tool is run as this user and written where later
// polls run it: it counts only when the file and the program are trusted.
std::string Brackwen::trustedOwnStatusCommand(const Source& source) const {
    const std::string own = source.getValue("lmutil");
    // A source that names no tool is an ordinary case and gives no warning.
    if (own.empty()) {
        return own;
    }
    // The source file is checked before the tool it names, and the first reason found is the one
    // logged.
    std::string why = VeltraPlatform::Trust::whyUntrusted(source.getFile());
    if (why.empty()) {
        why = VeltraPlatform::Trust::whyUntrusted(own);
    }
    if (why.empty()) {
        return own;
    }
    BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::STATUS_COMMAND_UNTRUSTED,
                     source.getFile(), own, why);
    return std::string();
}

// A configured value that starts with "!" is forced: "!/opt/lmutil" gives "/opt/lmutil" without a
// look at the source's own tool, and "!" alone gives no command. Without the mark the source's own
// tool goes first and the configured one is the fallback. False means that command is empty.
bool Brackwen::chooseStatusCommand(const Source& source, const std::string& productName,
                                   std::string& command) const {
    const std::string configured = lookupSetting(FLEX, productName, "lmutil", "");
    if (!configured.empty() && configured[0] == '!') {
        command = configured.substr(1);
        return !command.empty();
    }
    const std::string own = trustedOwnStatusCommand(source);
    command = own.empty() ? configured : own;
    return !command.empty();
}

// A merged source with the host "lic1" and the vendors "va+vb" is named "lic1;va+vb" after the
// prefix, and the product-name format is not used. Other sources use that format, with short hosts
// where the product name has the full ones.
std::string Brackwen::makeObjectName(const Source& source, const std::string& collectorHost,
                                     const std::string& vendor, const Servers& servers) const {
    const std::string vendors = source.getValue("vendors");
    std::string name;
    if (!vendors.empty()) {
        name = servers.shortHosts + ";" + vendors;
    } else {
        name = fillNameFormat(productNameFormat_, collectorHost, vendor, servers.shortHosts,
                              servers.withPorts);
        // Reached by a merged source too when its members had no vendor to join; its placeholder
        // can then still stand in the name.
        StringUtils::replaceAll(name, "%vendor%", "multiple-vendors");
    }
    name = ComponentXml::AUTO_PREFIX + name;
    StringUtils::toLower(name);
    // A dot separates the steps of an object path, so "lic1.example" becomes "lic1_example" to
    // stay a single name.
    StringUtils::replaceChar(name, '.', '_');
    return name;
}

bool Brackwen::writeTolvaneObjects(const Source& source, const std::string& name,
                                   const std::string& productName, const std::string& command,
                                   const std::string& arguments) {
    Document* document = findDocument(FLEX, TOLVANE);
    if (document == nullptr) {
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::DOCUMENT_NOT_LOADED, FLEX,
                         TOLVANE, componentPath(FLEX, TOLVANE));
        return false;
    }
    const std::string licenseFile = source.getValue("license-file");
    const std::string licenseFileDir = commonLicenseFileDir(licenseFile);
    auto lookup = [&](const std::string& key, const std::string& defaultValue) {
        return lookupSetting(FLEX, productName, key, defaultValue);
    };
    // With the full check switched on, isSimpleFlex queries the license usage, so building this
    // list can take much longer than copying settings.
    std::vector<ObjectSpec> objects = {
        {"active", "Bool", "true", "Specify if this license type should be active", true},
        {"type", "String", isSimpleFlex(licenseFile, command) ? "SimpleFlex" : "Flex",
         "Type to poll", false},
        {"interval", "TimeSpan", lookup("interval", "P5M"), "Poll interval", true},
        {"offset", "TimeSpan", lookup("offset", "P0"), "Shift in poll time", true}};
    // Left out when the license files lie in different directories or there is just one file.
    if (!licenseFileDir.empty()) {
        objects.push_back({"license-file-dir", "DirName", licenseFileDir,
                           "Directory containing all license files", true});
    }
    // Dotted paths must follow their parents, as "status-command.arguments" follows
    // "status-command", or writeObjects leaves them out.
    const std::vector<ObjectSpec> rest = {
        {"license-file", "FileName", licenseFile, "Path to license file", true},
        {"product-name", "String", productName, "Name of product", true},
        {"token-based", "Bool", lookup("token-based", "true"), "Specify if token-based", true},
        {"token-based.max-licenses-token-based", "Bool", "true",
         "Are max available licenses obtained from parent feature?", true},
        {"features-as-increments", "String", lookup("features-as-increments", ""),
         "Semi-colon separated list of vendor daemons for which to treat FEATURE lines in "
         "license file as INCREMENT lines",
         true},
        {"status-command", "FileName", command, "Path to lmutil", true},
        {"status-command.arguments", "String", arguments, "Arguments to lmutil", true}};
    objects.insert(objects.end(), rest.begin(), rest.end());
    writeObjects(*document, TOLVANE_LIST, name, "Auto-generated license-type", objects);
    return true;
}

// Writes the object into both the penhal and the skerrow list, or into neither. The command is
// passed by value because the skerrow document's own setting may replace it, and the caller's copy
// must not change.
bool Brackwen::writeDebugFileObjects(const Source& source, const std::string& name,
                                     const std::string& productName, std::string command) {
    Document* penhal = findDocument(FLEX, PENHAL);
    Document* skerrow = findDocument(FLEX, SKERROW);
    // Both documents are tested before returning, so two missing ones give two warnings.
    if (penhal == nullptr) {
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::DOCUMENT_NOT_LOADED, FLEX,
                         PENHAL, componentPath(FLEX, PENHAL));
    }
    if (skerrow == nullptr) {
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::DOCUMENT_NOT_LOADED, FLEX,
                         SKERROW, componentPath(FLEX, SKERROW));
    }
    if (penhal == nullptr || skerrow == nullptr) {
        return false;
    }
    const std::string licenseFile = source.getValue("license-file");
    auto lookup = [&](const std::string& key, const std::string& defaultValue) {
        return lookupSetting(FLEX, productName, key, defaultValue);
    };
    // The backup directory may be empty in the source; its entry is still written, because its
    // last flag is true.
    writeObjects(
        *penhal, PENHAL_LIST, name, "Auto-generated source",
        {{"active", "Bool", "true", "Specify if source should be active", true},
         {"product-name", "String", productName, "Name of product", true},
         {"debug-backup-dir", "DirName", source.getValue("debug-backup-dir"),
          "Full path to the FLEXlm debug backup directory", true},
         {"debug-file", "FileName", source.getValue("debug-file"), "Path to debug log file", true},
         {"license-file", "FileName", licenseFile, "Path to license file", true},
         {"timestamp-correction", "Bool", lookup("timestamp-correction", "false"),
          "If TIMESTAMP lines are not logged, set this to true", true},
         {"skip-ignored", "Bool", lookup("skip-ignored", "false"),
          "Skip lines that have no conceivable impact", true},
         {"required-only", "Bool", lookup("required-only", "false"),
          "Skip lines that have no current impact", true}});
    // The poller's own configured status command wins over the generated one.
    ComponentXml::getValue(*skerrow, SKERROW_STATUS_COMMAND, command);
    writeObjects(
        *skerrow, SKERROW_LIST, name, "Auto-generated source",
        {{"active", "Bool", "true", "Specify if source should be active", true},
         {"product-name", "String", productName, "Name of product", true},
         {"license-file", "FileName", licenseFile, "Path to license file", true},
         {"token-based", "Bool", lookup("token-based", "true"), "Specify if token-based", true},
         {"status-command", "FileName", command, "Full path to LM status command (lmutil)", true}});
    return true;
}

// False when a file could not be written: the run then fails and deletes no source.
bool Brackwen::saveComponentXml() {
    BrackwenLog::debug(1, "Saving XML files...");
    bool saved = true;
    for (const auto& byType : documents_) {
        for (const auto& byComponent : byType.second) {
            // The call comes before the "and" so that the remaining files are still written after
            // one has failed.
            saved = saveXmlFile(byType.first, byComponent.first, *byComponent.second) && saved;
        }
    }
    return saved;
}

bool Brackwen::saveXmlFile(const std::string& type, const std::string& component,
                           const Document& document) {
    const std::string path = componentPath(type, component);
    std::string temporary;
    bool renameFailed = false;
    const int error = VeltraPlatform::FileSystem::replaceFile(path, ComponentXml::print(document),
                                                              temporary, renameFailed);
    // Separates the two ways to fail: the temporary file could not take the place of path, or the
    // new text could not be saved in the first place. Each has its own message.
    if (error != 0 && renameFailed) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::REPLACE_FAILED, temporary, path,
                         std::strerror(error));
        return false;
    }
    if (error != 0) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::SAVE_FAILED, temporary,
                         std::strerror(error));
        return false;
    }
    BrackwenLog::debug(2, "Saved \"", path, "\"");
    return true;
}

std::string Brackwen::componentPath(const std::string& type, const std::string& component) const {
    // Stays empty for an unknown type or component, and the result is then the bare directory.
    // Callers also use the path in messages about documents that were not loaded, so this case is
    // not an error.
    std::string file;
    const auto byType = componentFiles_.find(type);
    if (byType != componentFiles_.end()) {
        const auto byComponent = byType->second.find(component);
        if (byComponent != byType->second.end()) {
            file = byComponent->second;
        }
    }
    // The pieces are joined without a separator, so configurationDirectory_ must end with one:
    // "/etc/v/" leads to "/etc/v/Components/" and the file name.
    return configurationDirectory_ + COMPONENTS_DIRECTORY + file;
}

// Gives the directory that two or more license files share, else an empty text:
// "/a/x.lic;/a/y.lic" gives "/a", while "/a/x.lic;/b/y.lic" and a single file give nothing.
// Directories are compared as text, without resolving links.
std::string Brackwen::commonLicenseFileDir(const std::string& licenseFiles) {
    std::vector<std::string> files;
    StringUtils::split(licenseFiles, ';', files);
    if (files.size() < 2) {
        return std::string();
    }
    std::string common;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string directory =
            FileUtils::removeTrailingSeparator(FileUtils::getDirectory(files[i]));
        if (i == 0) {
            common = directory;
        } else if (directory != common) {
            return std::string();
        }
    }
    return common;
}

std::string Brackwen::lookupSetting(const std::string& type, const std::string& productName,
                                    const std::string& key, const std::string& defaultValue) const {
    const auto rules = productConfiguration_.find(type);
    if (rules != productConfiguration_.end()) {
        // The rules are tried in their stored order and the first match with a value for this key
        // wins, so a specific pattern must stand before a general one. A rule whose value is
        // missing or empty does not end the search: if "ab*" has an empty interval and a later "*"
        // has one, the later one is used.
        for (const ProductRule& rule : rules->second) {
            const auto detail = rule.details.find(key);
            if (detail != rule.details.end() && !detail->second.empty() &&
                StringUtils::matchWildcard(rule.productName, productName)) {
                return detail->second;
            }
        }
    }
    const auto fixed = fixedConfiguration_.find(type);
    if (fixed != fixedConfiguration_.end()) {
        const auto value = fixed->second.find(key);
        // An empty fixed value counts as not set as well, so the configuration cannot blank out a
        // default that has a text.
        if (value != fixed->second.end() && !value->second.empty()) {
            return value->second;
        }
    }
    return defaultValue;
}

} // namespace Veltra
