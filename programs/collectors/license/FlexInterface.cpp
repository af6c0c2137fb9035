/*
 * Polls FlexNet's lmstat and keeps the result as a feature table that the count and row methods
 * read. getUsage loads the license files first, because their counts, versions and customers are
 * applied to features while the status text is parsed. It then runs the tool and hands its text to
 * parseOutput, which rebuilds the table through FlexStatusParser. visitUsage, getFreeLicenses and
 * isSimpleFlex answer from that table, so they need a poll or parseStatus before them.
 * isSimpleFlex also reads the license files again, from the list that getUsage remembered or
 * setLicenseFile gave.
 */
#include "FlexInterface.h"

#include "FlexStatusParser.h"
#include "LicenseFile.h"
#include "LicensePath.h"
#include "StatusFields.h"

#include "libraries/corelib/source/Exception.h"
#include "libraries/platform/source/CommandLine.h"
#include "libraries/corelib/source/FileTools.h"
#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/CommandOutput.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/StringUtils.h"
#include "shared/library/licensedata/FlexLicConverter.h"
#include "shared/library/logger/LoggerUnit.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Veltra {

namespace {

using VeltraPlatform::CommandLine;
using VeltraPlatform::FileSystem;

// How far the parse goes on in the status text before the part behind goes back.
const std::size_t TEXT_STEP = 1 << 20;

int& refusedFileMessage() {
    static int number = 0;
    return number;
}

// The feature up to its first '\\'.
std::string featureName(const std::string& key) {
    // A key without a backslash comes back whole, since find then gives npos: "cad\2.0" and "cad"
    // both give "cad".
    return key.substr(0, key.find('\\'));
}

// Adds the vendor unless the list has it; true when it was added.
bool addDistinct(std::vector<std::string_view>& vendors, std::string_view vendor) {
    // The list holds views only, so the vendor texts must outlive it.
    if (std::find(vendors.begin(), vendors.end(), vendor) != vendors.end()) {
        return false;
    }
    vendors.push_back(vendor);
    return true;
}

// The license file split into logical lines: a line ending in '\\' goes on with
// the next one.
std::vector<std::string> logicalLines(const std::string& content) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t position = 0;
    while (position < content.size()) {
        std::size_t feed = content.find('\n', position);
        if (feed == std::string::npos) {
            feed = content.size();
        }
        std::string line = content.substr(position, feed - position);
        position = feed + 1;
        // Trimmed before the test, so that blanks behind a backslash do not hide the continuation:
        // "FEATURE a \" followed by "b" becomes one line.
        StringUtils::trim(line);
        const bool continued = !line.empty() && line.back() == '\\';
        if (continued) {
            line.pop_back();
        }
        current += current.empty() ? line : " " + line;
        if (!continued) {
            lines.push_back(current);
            current.clear();
        }
    }
    // A backslash on the last line leaves text waiting with no line to complete it; it still
    // counts as a line.
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}

std::string firstWord(const std::string& line, std::size_t& end) {
    // end is npos when the line is a single word, so the caller must test it before cutting off
    // the rest.
    end = line.find_first_of(" \t");
    return line.substr(0, end);
}

// The names listed after COMPONENTS=, quoted or not; a component may carry its
// version and count after ':'.
void addComponents(const std::string& line, std::set<std::string>& names) {
    const std::size_t at = line.find("COMPONENTS=");
    if (at == std::string::npos) {
        return;
    }
    std::string value = line.substr(at + std::strlen("COMPONENTS="));
    if (!value.empty() && value.front() == '"') {
        // Without a closing quote, find gives npos and the huge length makes substr take all that
        // is left. For "a:1.0 b" in quotes the closing quote is at 8, so 7 characters are taken.
        value = value.substr(1, value.find('"', 1) - 1);
    } else {
        value = value.substr(0, value.find_first_of(" \t"));
    }
    std::vector<std::string> components;
    StringUtils::split(value, ' ', components, StringUtils::NO_LIMIT, true);
    for (const std::string& component : components) {
        const std::string name = component.substr(0, component.find(':'));
        if (!name.empty()) {
            names.insert(name);
        }
    }
}

} // namespace

FlexInterface::FlexInterface()
    : LicenseInterface(TYPE_FLEX), features_(StoreAllocator<FeatureTable::value_type>(&store_)) {}

FlexInterface::~FlexInterface() = default;

// Returns false only when there is no license file entry or the tool could not be run. Malformed
// or cut-short text still returns true and is told through *invalid, so a caller has to look at
// both before using the table.
bool FlexInterface::getUsage(const std::vector<std::string>& spec, bool* invalid, bool keyByName) {
    debug(3, "FlexInterface: Getting usage...");
    lastError_.clear();
    if (spec.empty()) {
        lastError_ = "No license file";
        debug(1, "FlexInterface: ERROR: ", lastError_);
        return false;
    }
    dumpOutput("License file", spec[0]);
    std::string arguments = "lmstat -c " + CommandLine::quote(LicensePath::forTool(spec[0]));
    licenseFile_ = spec[0];
    // A failed load does not end the poll. A list with a server entry also counts as failed, so
    // the feature option is then added whatever featureOption_ says.
    const bool loaded = loadLicenseFiles(spec[0]);
    if (!loaded) {
        debug(1, "FlexInterface: Failed loading license information \"", spec[0], "\"");
    }
    if (featureOption_ == FEATURE_OPTION_ALWAYS || !loaded) {
        // One feature without wildcards is asked for by name alone: "cad\2.0" gives " -f cad",
        // while "cad*" or no feature gives " -a".
        const bool single =
            spec.size() > 1 && !spec[1].empty() && spec[1].find_first_of("*?") == std::string::npos;
        arguments += single ? " -f " + CommandLine::quoteIfNeeded(
                                           spec[1].substr(0, spec[1].rfind('\\')))
                            : " -a";
    }
    appendLog("FlexInterface: Running " + statusCommand_ + " with argument(s) " + arguments);
    debug(4, "FlexInterface: Running \"", statusCommand_, "\" with argument(s) \"", arguments,
          "\"...");
    const auto output = std::make_shared<CommandOutput>();
    if (!runStatusCommand(arguments, *output)) {
        debug(1, "FlexInterface: Failed to run poll program");
        return false;
    }
    // A tool ends its text with a line feed: a text without one was cut off.
    const bool cutShort = !output->text().empty() && output->text().back() != '\n';
    // One text serves the log, the input-data log and the parse, without a copy.
    const std::string_view text = StatusTextReader::trimRight(output->text());
    appendLog("FlexInterface: Status Output \n\n", output, text);
    dumpOutput("Status Output ", text);
    // The parser ends at the end of the text as at a closing "@END" line, so the
    // text (which may be large) is not copied to append one.
    debug(5, "FlexInterface: Got data:\n", text, "\n@END");
    debug(4, "FlexInterface: Preparing to parse data...");
    debug(4, "FlexInterface: Parsing...");
    parseOutput(text, output.get(), spec, invalid, keyByName);
    // Checked after the parse because parseOutput starts by resetting *invalid; set earlier, the
    // flag would be lost. The table keeps what was parsed, so the flag is what tells the caller to
    // discard it.
    if (cutShort) {
        debug(1, "FlexInterface: Invalid output (cut short) - ignoring entire poll");
        if (invalid != nullptr) {
            *invalid = true;
        }
    }
    // The table holds what it needs: the text's memory goes back to the system
    // while the log keeps the text.
    output->releasePages();
    return true;
}

void FlexInterface::parseStatus(std::string_view text, const std::vector<std::string>& spec,
                                bool* invalid, bool keyByName) {
    parseOutput(text, nullptr, spec, invalid, keyByName);
}

void FlexInterface::parseOutput(std::string_view text, const CommandOutput* output,
                                const std::vector<std::string>& spec, bool* invalid,
                                bool keyByName) {
    // The table's nodes and user arrays live in the store, so the table has to be emptied before
    // the store that holds them.
    features_.clear();
    store_.clear();
    pollTime_ = DateTime().getSeconds();
    if (invalid != nullptr) {
        *invalid = false;
    }
    FlexStatusParser::Options options;
    // The spec holds the license file list, then the feature, then the user whose licenses are
    // counted apart. Section lines name a feature without its version, so only the name is passed
    // on as the filter.
    if (spec.size() > 1 && !spec[1].empty()) {
        options.wantedFeature = featureName(spec[1]);
    }
    if (spec.size() > 2 && !spec[2].empty()) {
        options.specUser = spec[2];
    }
    options.keyByName = keyByName;
    options.tokenBased = tokenBased_;
    options.pollTime = pollTime_;
    // Blank lines at the end count for nothing, as when getUsage trims the output.
    FlexStatusParser parser(StatusTextReader::trimRight(text), options, features_, store_,
                            logger_.get());
    // The parser calls this back for each finished feature before it builds the key and records
    // the section's total, so a version or count from the license files decides both. Without a
    // license tree the server's values stand.
    if (!licenseTree_.isVoid()) {
        parser.setLicenseInfo([this](const std::string& feature, const std::string& server,
                                     const std::string& vendorDaemon, FeatureInfo& info) {
            applyLicenseInfo(feature, server, vendorDaemon, info);
        });
    }
    if (output != nullptr) {
        parser.setTextPassed(TEXT_STEP, [output](std::size_t position) {
            output->releasePages(position);
        });
    }
    // parse has to stand first in the condition: with invalid tested first, a null pointer would
    // skip the parse and leave the table empty.
    if (!parser.parse() && invalid != nullptr) {
        *invalid = true;
    }
}

void FlexInterface::applyLicenseInfo(const std::string& feature, const std::string& server,
                                     const std::string& vendorDaemon, FeatureInfo& info) {
    // Reset before the checks below, so that a feature the license files do not describe leaves
    // here with ppu 0 and no customer.
    info.ppu = 0;
    info.customer.clear();
    if (serverNames_.count(server) == 0) {
        return;
    }
    if (vendorNames_.count(vendorDaemon) == 0 &&
        std::find(vendorList_.begin(), vendorList_.end(), vendorDaemon) == vendorList_.end()) {
        return;
    }
    const auto increment = increments_.find(feature);
    if (increment == increments_.end()) {
        debug(3, "FlexInterface: Found no increment named \"", feature, "\"");
        return;
    }
    const Node& node = increment->second;
    if (node.hasAttribute("version")) {
        info.version = node.getAttribute("version");
    }
    if (node.hasAttribute("licenses")) {
        // With 5 reported by the server, "25" makes the total 25 and marks it, so that two servers
        // on the same files add up to 25 and not 50.
        const std::int32_t licenses = StatusFields::number(node.getAttribute("licenses"));
        // A count of 0 means "uncounted" in a license file: it never hides the
        // uncounted total the server reported.
        if (!(licenses == 0 && info.total == FeatureInfo::UNCOUNTED)) {
            info.total = licenses;
            info.totalFromLicense = true;
        }
    }
    if (node.hasAttribute("ppu")) {
        info.ppu = StatusFields::number(node.getAttribute("ppu"));
    }
    if (node.hasAttribute("customer")) {
        info.customer = node.getAttribute("customer");
        customers_.emplace_back(info.customer, node.getAttribute("ppu"));
    }
}

std::string FlexInterface::getLicenseServer() {
    for (const auto& [customer, ppu] : customers_) {
        // The comparison is on text, so only an exact "0" is passed over. The list is in the order
        // the features were read, and an empty one gives an empty name.
        if (ppu != "0") {
            return customer;
        }
    }
    return customers_.empty() ? std::string() : customers_.front().first;
}

std::list<UsageRecord> FlexInterface::getCompleteUsage() {
    std::list<UsageRecord> records;
    visitUsage([&records](const UsageRow& row) { records.push_back(row.toRecord()); }, true);
    return records;
}

void FlexInterface::visitUsage(const UsageVisitor& visit, bool announce) {
    if (announce) {
        debug(3, "FlexInterface: Getting complete usage");
    }
    for (const auto& [key, feature] : features_) {
        visitRows(key, feature, visit);
    }
}

// One row per user, or one for a feature without users. A feature that several
// servers' sections gave carries, in each row, the licenses its vendor issues; a
// vendor without users gets a row of its own so that its licenses are not lost.
void FlexInterface::visitRows(const std::string& key, const FeatureInfo& feature,
                              const UsageVisitor& visit) {
    UsageRow base;
    base.feature = std::string_view(key).substr(0, key.find('\\'));
    base.version = feature.version;
    base.customer = feature.customer;
    base.total = feature.total;
    base.ppu = feature.ppu;
    // With one section, or none for a feature made by token-based checkouts, the feature's own
    // total goes into every row.
    const bool pooled = feature.sources.size() > 1;
    std::vector<std::string_view> vendorsWithRows;
    for (const auto& [userKey, usage] : feature.users) {
        UsageRow row = base;
        row.server = usage.server.str();
        row.vendor = usage.vendor.str();
        row.user = usage.userOf(userKey);
        row.host = usage.hostOf(userKey);
        row.used = usage.used;
        row.queued = usage.queued;
        row.startTime = usage.startTime;
        row.handle = usage.handle;
        if (pooled) {
            // If vendor A's two servers report 10 each and vendor B's one reports 5, a user of A
            // gets a row with 20 and not the feature's 25.
            row.total = feature.totalOf(row.vendor);
            addDistinct(vendorsWithRows, row.vendor);
        }
        visit(row);
    }
    if (!pooled) {
        if (feature.users.empty()) {
            base.server = feature.server;
            base.vendor = feature.vendor;
            visit(base);
        }
        return;
    }
    // Sections are in the order read, so a vendor left without users is shown with the server of
    // its first section. In the example above, B without users gets one row with 5.
    for (const FeatureInfo::Source& source : feature.sources) {
        if (addDistinct(vendorsWithRows, source.vendor)) {
            UsageRow row = base;
            row.server = source.server;
            row.vendor = source.vendor;
            row.total = feature.totalOf(source.vendor);
            visit(row);
        }
    }
}

int FlexInterface::getTotalLicenses(const std::string& feature) {
    return StatusFields::countOf(features_, feature, &FeatureInfo::total);
}

int FlexInterface::getUserLicenses(const std::string& feature) {
    // The parser counts this only for checkouts whose user matches the spec's third item; without
    // one it stays 0.
    return StatusFields::countOf(features_, feature, &FeatureInfo::usedBySpecUser);
}

int FlexInterface::getFreeLicenses(const std::string& feature) {
    const auto free = [](const FeatureInfo& info) {
        return StatusFields::subtract(info.total, info.used);
    };
    // Three lookups in order: the key as given, then the first version of the name regardless of
    // case, then the name alone.
    const auto exact = features_.find(feature);
    if (exact != features_.end()) {
        return free(exact->second);
    }
    const std::string name = featureName(feature);
    const std::string pattern = name + "\\*";
    for (const auto& [key, info] : features_) {
        if (StringUtils::matchWildcardNoCase(pattern, key)) {
            return info.total;
        }
    }
    // A table keyed by name has no version in its keys, so "cad\2.0" ends up at "cad" here. A
    // feature found nowhere gives -1.
    const auto byName = features_.find(name);
    return byName == features_.end() ? -1 : free(byName->second);
}

bool FlexInterface::makeSpec(const std::string& line, std::vector<std::string>& spec) {
    return splitSpec("FlexInterface", line, spec);
}

void FlexInterface::normalizeList(std::string& list, char separator) {
    if (list.find(separator) == std::string::npos) {
        return;
    }
    std::vector<std::string> parts;
    StringUtils::split(list, separator, parts);
    // Sorting brings lists with the same items into one form: "b,a" and "a,b" both become "a,b".
    // Duplicates are kept.
    std::sort(parts.begin(), parts.end());
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += parts[i];
    }
    if (!joined.empty()) {
        list = joined;
    }
}

void FlexInterface::setRefusedFileMessage(int number) {
    refusedFileMessage() = number;
}

void FlexInterface::setVendorList(std::vector<std::string> vendors) {
    vendorList_ = std::move(vendors);
}

// A fresh converter for every load: files loaded for an earlier poll are not
// counted again.
bool FlexInterface::loadLicenseFiles(const std::string& list) {
    std::string files = list;
    StringUtils::trim(files);
    if (files.empty()) {
        return true;
    }
    FlexLicConverter converter;
    for (const std::string& name : LicensePath::split(files)) {
        debug(3, "FlexInterface::loadLicenseFiles: Loading license file \"", name, "\"");
        std::string text;
        // A server entry is no file: opening its text could wait on whatever has
        // that name in the current directory.
        bool loaded = !LicensePath::isServer(name) && readLicenseFile(name, text);
        if (loaded) {
            if (VeltraCorelib::FileTools::skipCarriageReturns()) {
                text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            }
            // A file the converter throws on counts as not loaded. One such file fails the whole
            // list, and the tree and its indexes stay untouched until every file has gone through.
            try {
                converter.setFileName(name);
                converter.setFileText(text);
                converter.parse();
            } catch (const VeltraCorelib::Exception&) {
                loaded = false;
            }
        }
        if (!loaded) {
            debug(4, "FlexInterface::loadLicenseFiles: Failed loading license file \"", name, "\"");
            return false;
        }
    }
    try {
        converter.postProcessIncrements();
        licenseTree_ = converter.getTree();
    } catch (const VeltraCorelib::Exception&) {
        return false;
    }
    // The lookup sets mirror the tree, so they have to be rebuilt whenever it is replaced.
    indexLicenseTree();
    return true;
}

bool FlexInterface::readLicenseFile(const std::string& file, std::string& text) {
    std::string reason;
    const LicenseFile::Result result = LicenseFile::read(file, text, reason);
    // insert is reached for refused files only, and its second is false when the name was there
    // already. A file refused at loading and again when its features are read is thus reported
    // once; the repeat returns false here.
    if (result != LicenseFile::REFUSED || !refusedFiles_.insert(file).second) {
        return result == LicenseFile::READ;
    }
    if (refusedFileMessage() != 0 && !logger_.isNull()) {
        ParamStream params;
        params << file << reason;
        logger_->warning(refusedFileMessage(), params);
    } else {
        debug(1, "FlexInterface: license file not read: ", reason);
    }
    return false;
}

void FlexInterface::indexLicenseTree() {
    serverNames_.clear();
    vendorNames_.clear();
    increments_.clear();
    for (const Node& section : licenseTree_.getChildren()) {
        const std::string name = section.getName();
        for (const Node& entry : section.getChildren()) {
            if (name == "servers") {
                serverNames_.insert(entry.getName());
            } else if (name == "vendors") {
                vendorNames_.insert(entry.getName());
            } else if (name == "increments") {
                // emplace keeps the first entry of a name, so later increments of the same name do
                // not change what applyLicenseInfo finds.
                increments_.emplace(entry.getName(), entry);
            }
        }
    }
}

bool FlexInterface::isSimpleFlex() {
    // The files are read anew at each call, while the table must come from an earlier poll; an
    // empty table gives false. With nothing but server entries in the list no feature is known, so
    // any feature in the table gives true.
    getFeaturesinLicenseFile();
    for (const auto& entry : features_) {
        const std::string name = featureName(entry.first);
        if (licenseFeatures_.count(name) == 0) {
            debug(5, "FlexInterface: Feature ", name,
                  " is not found in the license file, so considering it as simpleflex");
            return true;
        }
    }
    return false;
}

void FlexInterface::getFeaturesinLicenseFile() {
    licenseFeatures_.clear();
    for (const std::string& entry : LicensePath::split(licenseFile_)) {
        if (LicensePath::isServer(entry)) {
            continue;
        }
        FileSystem::Status status;
        if (FileSystem::status(entry, status) != 0 || !status.isDirectory) {
            readLicenseFileFeatures(entry);
            continue;
        }
        std::vector<FileSystem::Entry> files;
        const int error = FileSystem::listDirectory(entry, files);
        // A directory that cannot be listed costs only its own files; the entries after it are
        // still read.
        if (error != 0) {
            debug(1, "FlexInterface::getFeaturesinLicenseFile reading the directory ", entry,
                  " returns the error ", std::strerror(error));
            continue;
        }
        // Only the directory's own *.lic files are taken; subdirectories are not entered.
        for (const FileSystem::Entry& file : files) {
            if (!file.isDirectory && StringUtils::matchWildcard("*.lic", file.name)) {
                readLicenseFileFeatures(entry + "/" + file.name);
            }
        }
    }
    if (wantsDebug(5)) {
        std::string names;
        for (const std::string& name : licenseFeatures_) {
            names += "\n" + name;
        }
        debug(5, "FlexInterface: Feature list in the license file", names);
    }
}

void FlexInterface::readLicenseFileFeatures(const std::string& file) {
    std::string content;
    if (!readLicenseFile(file, content)) {
        return;
    }
    // Works on logical lines because a name or a COMPONENTS list may stand on a continued line.
    // Names are added to the set without clearing it, so the files of a list add up.
    for (const std::string& line : logicalLines(content)) {
        std::size_t end = 0;
        const std::string keyword = firstWord(line, end);
        if (keyword == "FEATURE" || keyword == "INCREMENT" || keyword == "UPGRADE" ||
            keyword == "PACKAGE") {
            // substr throws for npos, so a keyword standing alone gives an empty rest and adds no
            // name.
            std::string rest = end == std::string::npos ? std::string() : line.substr(end);
            StringUtils::trimLeft(rest);
            const std::string name = rest.substr(0, rest.find_first_of(" \t"));
            if (!name.empty()) {
                licenseFeatures_.insert(name);
            }
        }
        // Done for every line, whatever its keyword. PACKAGE suite v 1.0 COMPONENTS="a:1.0 b" adds
        // suite, a and b, so components that the server lists under their own names are found by
        // isSimpleFlex.
        addComponents(line, licenseFeatures_);
    }
}

} // namespace Veltra
