// Shared by the patcher's fuzz targets: small component files and sources written
// for them, the patch step run in memory (what Brackwen::patch does before it saves,
// with the texts it would save), and the checks on those texts that users rely on.
#pragma once

#include "fuzz/FuzzLogging.h"
#include "programs/utilities/brackwen/Brackwen.h"
#include "programs/utilities/brackwen/BrackwenLog.h"
#include "programs/utilities/brackwen/ComponentXml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml2.h>

namespace BrackwenFuzzing {

using Veltra::Brackwen;
using Veltra::ComponentXml;
using Element = ComponentXml::Element;

const char* const FLEX = "flex";
const char* const STATUS_COMMAND = "skerrow.collect.status-command";

// A component of the patcher's table, with a small file of its own.
struct Component {
    const char* name;
    // The file name chooses the list object.
    const char* file;
    const char* topName;
    const char* fixedText;
};

// One file of each layout the patcher has to keep: indented lines, one line, and
// Latin-1 with CRLF, tabs and a list object without SubObjects.
inline const std::vector<Component>& components() {
    static const std::vector<Component> table = {
        {"penhal", "penhalcollector2.xml", "penhalcollector",
         "<Object><Name>penhalcollector</Name><Description>Debug log collector</Description>"
         "<SubObjects><Object><Name>sources</Name><Description>Sources</Description><SubObjects>"
         "<Object><Name>handmade</Name><Description>By hand</Description>"
         "<Value type=\"FileName\">/logs/hand.log</Value></Object>"
         "<Object><Name>auto_old</Name><Description>Auto-generated source</Description></Object>"
         "</SubObjects></Object></SubObjects></Object>"},
        {"skerrow", "skerrow.xml", "skerrow",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
         "<!-- poller -->\r\n"
         "<Object>\r\n"
         "\t<Name>skerrow</Name>\r\n"
         "\t<Description>Poller r\xE9glages</Description>\r\n"
         "\t<SubObjects>\r\n"
         "\t\t<Object>\r\n"
         "\t\t\t<Name>collect</Name>\r\n"
         "\t\t\t<Description>Collection</Description>\r\n"
         "\t\t\t<SubObjects>\r\n"
         "\t\t\t\t<Object>\r\n"
         "\t\t\t\t\t<Name>status-command</Name>\r\n"
         "\t\t\t\t\t<Description>Status command</Description>\r\n"
         "\t\t\t\t\t<Value type=\"FileName\"></Value>\r\n"
         "\t\t\t\t</Object>\r\n"
         "\t\t\t</SubObjects>\r\n"
         "\t\t</Object>\r\n"
         "\t\t<Object>\r\n"
         "\t\t\t<Name>sources</Name>\r\n"
         "\t\t\t<Description>Sources</Description>\r\n"
         "\t\t</Object>\r\n"
         "\t</SubObjects>\r\n"
         "</Object>\r\n"},
        {"tolvane", "tolvane.xml", "tolvane",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Object>\n"
         "  <Name>tolvane</Name>\n"
         "  <Description>License type poller</Description>\n"
         "  <SubObjects>\n"
         "    <Object>\n"
         "      <Name>license-types</Name>\n"
         "      <Description>License types</Description>\n"
         "      <SubObjects>\n"
         "        <Object>\n"
         "          <Name>handmade</Name>\n"
         "          <Description>By hand &amp; kept</Description>\n"
         "          <Value type=\"Bool\">true</Value>\n"
         "        </Object>\n"
         "        <Object>\n"
         "          <Name>auto_old</Name>\n"
         "          <Description>Auto-generated license-type</Description>\n"
         "        </Object>\n"
         "        <Object>\n"
         "          <Name>Auto_capital</Name>\n"
         "          <Description>Not generated</Description>\n"
         "        </Object>\n"
         "      </SubObjects>\n"
         "    </Object>\n"
         "  </SubObjects>\n"
         "</Object>\n"},
    };
    return table;
}

// The source of a file's text as its lines give it: split at line feeds, carriage
// returns dropped.
inline Brackwen::Source sourceOf(const std::string& path, const std::string& text) {
    Brackwen::Source source(FLEX, path);
    std::string line;
    for (char ch : text) {
        if (ch == '\n') {
            source.addLine(line);
            line.clear();
        } else if (ch != '\r') {
            line += ch;
        }
    }
    if (!line.empty()) {
        source.addLine(line);
    }
    return source;
}

// The sources patched in every run: several servers with ports and domains, two
// sources sharing a license file, texts that XML must escape or cannot hold, a
// "service.txt" license file and a source that lacks its vendor.
inline std::vector<Brackwen::Source> fixedSources() {
    static const std::vector<std::pair<const char*, std::string>> files = {
        {"/fixed/full.conf", "server=27000@LicSrv1\nserver=licsrv2.corp.example\n"
                             "vendor=CadVend\nlicense-file=/lic/a.lic;/lic/b.lic\n"
                             "debug-file=/logs/cad&vend <1>.log\ndebug-backup-dir=/logs/backup\n"
                             "domain=corp.example\nhost=Collector1\nlmutil=/opt/bin/lmutil\n"},
        {"/fixed/shared-a.conf", "server=27001@licsrv3\nvendor=Bvend\n"
                                 "license-file=/lic/shared.lic\nlmutil=/opt/bin/lmutil\n"},
        {"/fixed/shared-b.conf", "server=27001@licsrv3\nvendor=Av\"end'\n"
                                 "license-file=/lic/shared.lic\nlmutil=/opt/bin/lmutil\n"
                                 "debug-file=C:\\logs\\av.log\n"},
        {"/fixed/service.conf", "server=h\xE9st\x01\nvendor=%servers%\n"
                                "license-file=/lic/SERVICE.TXT\nlmutil=/opt/bin/lmutil\n"},
        {"/fixed/incomplete.conf", "server=27002@lonely\n"},
    };
    std::vector<Brackwen::Source> sources;
    for (const auto& file : files) {
        sources.push_back(sourceOf(file.first, file.second));
    }
    return sources;
}

[[noreturn]] inline void fail(const std::string& what, const std::string& detail) {
    std::fprintf(stderr, "\n*** %s\n%s\n", what.c_str(), detail.c_str());
    std::abort();
}

inline bool isBlank(const char* text) {
    return text == nullptr || text[std::strspn(text, " \t\r\n")] == '\0';
}

inline std::string childText(Element* object, const char* tag) {
    const Element* child = ComponentXml::childByValue(object, tag);
    if (child == nullptr) {
        return "(none)";
    }
    return child->GetText() == nullptr ? "(empty)" : std::string("=") + child->GetText();
}

// Every Object below node in document order, with its depth, name, description,
// value type and value; the generated ones (names starting with "auto_" in the
// list object) and what is inside them are left out, and the value of `masked`
// reads "*".
inline void collectObjects(tinyxml2::XMLNode* node, const Element* generatedIn,
                           const Element* masked, int depth, std::vector<std::string>& lines) {
    for (Element* child = node->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), ComponentXml::OBJECT) == 0) {
            if (node == generatedIn &&
                ComponentXml::getName(child).compare(0, std::strlen(ComponentXml::AUTO_PREFIX),
                                                     ComponentXml::AUTO_PREFIX) == 0) {
                continue;
            }
            const Element* value = ComponentXml::childByValue(child, ComponentXml::VALUE);
            const char* type = value == nullptr ? nullptr : value->Attribute(ComponentXml::TYPE);
            lines.push_back(std::to_string(depth) + "|" + childText(child, ComponentXml::NAME) +
                            "|" + childText(child, ComponentXml::DESCRIPTION) + "|" +
                            (type == nullptr ? "(no type)" : type) + "|" +
                            (child == masked ? "*" : childText(child, ComponentXml::VALUE)));
        }
        collectObjects(child, generatedIn, masked, depth + 1, lines);
    }
}

// What the patcher made of one component file in one run.
struct ComponentOutcome {
    std::string input;
    // The patcher kept the file for patching and saving.
    bool kept = false;
    std::string refusal;
    // The text it would save, when kept.
    std::string saved;
    // The objects of the input that must come back unchanged.
    std::vector<std::string> handMade;
    // The poller's status command may be filled in (it was empty).
    bool statusCommandFillable = false;
};

// One patch run of a fresh patcher: one file per component, then the sources.
class PatchRun {
public:
    PatchRun() {
        static const Veltra::SmartPointer<Veltra::LoggerUnit> logger =
            FuzzLogging::verboseLogger(47, 56);
        Veltra::BrackwenLog::set(logger);
        // The fixed sources' own status tools are not trusted (their files do not
        // exist): a configured one keeps every source generating its objects.
        static Veltra::SmartPointer<Veltra::ConfReader> settings;
        if (settings.isNull()) {
            settings = Veltra::SmartPointer<Veltra::ConfReader>(new Veltra::ConfReader());
            settings->buildFromText("brackwen (String) = \"\" {\n"
                                    "    fixed-configuration () = \"\" { flex () = \"\" {\n"
                                    "        lmutil (String) = \"/opt/bin/lmutil\" { } } }\n}\n",
                                    "brackwen.conf");
        }
        brackwen_.useConfiguration(settings);
        brackwen_.readFixedConfiguration();
    }

    Brackwen& patcher() { return brackwen_; }

    // Hands the file (its document, none when it did not parse) to the patcher as
    // the component's file, after noting what in it must survive.
    const ComponentOutcome& addFile(const Component& component, const std::string& text,
                                    std::unique_ptr<ComponentXml::Document> document,
                                    const std::string& refusal, bool statusCommandFillable) {
        ComponentOutcome& outcome = outcomes_[component.name];
        outcome.input = text;
        outcome.refusal = refusal;
        if (!document) {
            return outcome;
        }
        Element* list =
            ComponentXml::findObject(*document, ComponentXml::listObjectPath(component.file));
        Element* statusCommand = ComponentXml::findObject(*document, STATUS_COMMAND);
        const Element* statusValue = ComponentXml::childByValue(statusCommand, ComponentXml::VALUE);
        outcome.statusCommandFillable =
            statusValue != nullptr &&
            (statusCommandFillable || isBlank(ComponentXml::getText(statusValue).c_str()));
        collectObjects(
            &document->tree(), ComponentXml::childByValue(list, ComponentXml::SUB_OBJECTS),
            outcome.statusCommandFillable ? statusCommand : nullptr, 0, outcome.handMade);
        outcome.kept =
            brackwen_.adoptComponentXml(FLEX, component.name, component.file, std::move(document));
        return outcome;
    }

    const ComponentOutcome& addFile(const Component& component, const std::string& text,
                                    bool statusCommandFillable = false) {
        std::string refusal;
        std::unique_ptr<ComponentXml::Document> document =
            ComponentXml::parseDocument(text, refusal);
        return addFile(component, text, std::move(document), refusal, statusCommandFillable);
    }

    // Groups and patches the sources as Brackwen::patch does, then prints each kept
    // file as it would be saved.
    void run(const std::vector<Brackwen::Source>& sources) {
        for (const Brackwen::Source& source : sources) {
            brackwen_.addSource(source);
        }
        bool anyKept = false;
        for (const auto& outcome : outcomes_) {
            anyKept = anyKept || outcome.second.kept;
        }
        // Without a kept file the patcher would read the component files from disk.
        if (!anyKept) {
            fail("no component file was kept", "");
        }
        brackwen_.groupSources();
        for (const Brackwen::Source& source : brackwen_.getSources()) {
            brackwen_.patchSource(source);
        }
        for (auto& outcome : outcomes_) {
            const ComponentXml::Document* document = brackwen_.findDocument(FLEX, outcome.first);
            if (!outcome.second.kept && document != nullptr) {
                fail("a file the patcher refused would be saved", outcome.second.input);
            }
            if (document != nullptr) {
                outcome.second.saved = ComponentXml::print(*document);
            }
        }
    }

    const ComponentOutcome& outcome(const Component& component) const {
        return outcomes_.at(component.name);
    }

private:
    Brackwen brackwen_;
    std::map<std::string, ComponentOutcome> outcomes_;
};

// TinyXML-2's own verdict on a text: empty when it reads it as well-formed.
inline std::string tinyXmlVerdict(const std::string& text) {
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS) {
        return std::string();
    }
    return document.ErrorStr();
}

// Runs the patch once more over what the first run saved (a refused file as it
// was), with the same sources and settings (`prepare` adds what the first run had
// beyond the fixed sources), and checks what users rely on: each saved text
// reads again, by the patcher and by TinyXML-2; every object that was not
// generated comes back with the same name, description and value; and the next
// run writes the same text, so files do not drift from run to run.
inline void checkNextRun(PatchRun& first, const std::function<void(PatchRun&)>& prepare) {
    PatchRun next;
    for (const Component& component : components()) {
        const ComponentOutcome& before = first.outcome(component);
        if (!before.kept) {
            next.addFile(component, before.input);
            continue;
        }
        const std::string verdict = tinyXmlVerdict(before.saved);
        if (!verdict.empty()) {
            fail("TinyXML-2 does not read the saved text", verdict + "\n" + before.saved);
        }
        const ComponentOutcome& after =
            next.addFile(component, before.saved, before.statusCommandFillable);
        if (!after.refusal.empty()) {
            fail("the saved text does not parse again", after.refusal + "\n" + before.saved);
        }
        if (!after.kept) {
            fail("the next run refuses the saved text", before.saved);
        }
        if (after.handMade != before.handMade) {
            std::string detail = "before:\n";
            for (const std::string& line : before.handMade) {
                detail += "  " + line + "\n";
            }
            detail += "after:\n";
            for (const std::string& line : after.handMade) {
                detail += "  " + line + "\n";
            }
            fail("an object that was not generated changed", detail + before.saved);
        }
    }
    prepare(next);
    next.run(fixedSources());
    for (const Component& component : components()) {
        const ComponentOutcome& before = first.outcome(component);
        const ComponentOutcome& after = next.outcome(component);
        if (before.kept && after.saved != before.saved) {
            fail("the next run writes another text", before.saved + "\n--- next:\n" + after.saved);
        }
    }
}

} // namespace BrackwenFuzzing
