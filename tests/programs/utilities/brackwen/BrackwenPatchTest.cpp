// The patching step: one generated object per source in the component XML files of
// tolvane, penhal and skerrow.
#include "tests/programs/utilities/brackwen/BrackwenTree.h"

#include <gtest/gtest.h>

using namespace BrackwenTest;
using Veltra::Brackwen;
using Veltra::ComponentXml;

namespace {

// Default extra configuration of patchTree. It gives every flex source a fallback lmutil, so a
// source that names none still gets a status command. A test that needs that command to be missing
// must pass settings without this block.
const char* const LMUTIL_SETTING = "    fixed-configuration () = \"\" { flex () = \"\" {\n"
                                   "        lmutil (String) = \"/opt/bin/lmutil\" { } } }\n";

// Dotted paths from the top object of a component file to its list of entries. generated() appends
// "." and the entry name. The top object need not match the file name: this list of
// penhalcollector lives in penhalcollector2.xml.
const char* const TOLVANE_LIST = "tolvane.license-types";
const char* const PENHAL_LIST = "penhalcollector.sources";
const char* const SKERROW_LIST = "skerrow.sources";

// Walks depth first and puts a parent before its children in document order, so the expected
// vectors in the tests check the order of the written objects as well as their content.
void flatten(ComponentXml::Element* object, const std::string& path,
             std::vector<std::string>& lines) {
    // A missing Value and an empty one must stay distinguishable. The entry itself has no Value
    // and gives "|-|-|...", while features-as-increments has an empty String and gives
    // "|String||...".
    ComponentXml::Element* value = ComponentXml::childByValue(object, "Value");
    const char* type = value == nullptr ? nullptr : value->Attribute("type");
    const char* text = value == nullptr ? nullptr : value->GetText();
    lines.push_back(path + "|" +
                    (value == nullptr  ? "-"
                     : type == nullptr ? ""
                                       : type) +
                    "|" +
                    (value == nullptr  ? "-"
                     : text == nullptr ? ""
                                       : text) +
                    "|" + ComponentXml::getText(ComponentXml::childByValue(object, "Description")));
    ComponentXml::Element* children = ComponentXml::childByValue(object, "SubObjects");
    // An object without SubObjects is a leaf: the loop variable starts as null and the recursion
    // ends here.
    for (ComponentXml::Element* child = children == nullptr ? nullptr
                                                            : children->FirstChildElement("Object");
         child != nullptr; child = child->NextSiblingElement("Object")) {
        const std::string name = ComponentXml::getName(child);
        // The root is passed with an empty path and adds no leading dot. Its child becomes
        // "status-command", and the child of that "status-command.arguments".
        flatten(child, path.empty() ? name : path + "." + name, lines);
    }
}

// The generated object and everything below it, one "path|type|value|description"
// line each ("-" for no Value); empty when the object is not there.
std::vector<std::string> generated(const BrackwenTree& tree, const std::string& file,
                                   const std::string& list, const std::string& name) {
    std::unique_ptr<ComponentXml::Document> document = parseComponent(tree.readComponent(file));
    std::vector<std::string> lines;
    // The name becomes part of a dotted path, so it has to be given as the patcher writes it, with
    // '_' for the dots of a host: licsrv2.site is looked up as licsrv2_site.
    ComponentXml::Element* object =
        document ? ComponentXml::findObject(*document, list + "." + name) : nullptr;
    if (object != nullptr) {
        flatten(object, "", lines);
    }
    return lines;
}

// The sources of the tree after grouping, one "file names|vendor|vendors" line each
// (every "vendors" value, joined by '/').
std::vector<std::string> groupedSources(const BrackwenTree& tree) {
    // Works on the tree's real configuration, so the caller needs a BrackwenTree::Environment in
    // place for this tree. Grouping is called explicitly here to show its intermediate result;
    // patchTree does not call it and still gets grouped entries from patch().
    tree.writeConfiguration({collector("flexcol")}, LMUTIL_SETTING);
    Brackwen brackwen;
    // EXPECT rather than ASSERT, because the fatal GoogleTest macros return without a value and so
    // cannot be used in a function that returns a vector. After a failed init the code below still
    // runs.
    EXPECT_TRUE(tree.init(brackwen, {"-!"}));
    brackwen.loadSources();
    brackwen.groupSources();
    std::vector<std::string> lines;
    for (const Brackwen::Source& source : brackwen.getSources()) {
        std::string vendors;
        // A key can occur several times in a source, so the whole range is read. One value alone
        // would hide whether grouping added to an existing entry or replaced it.
        const auto range = source.getEntries().equal_range("vendors");
        for (auto entry = range.first; entry != range.second; ++entry) {
            // '/' separates two values, because '+' already joins the vendors inside one value:
            // "own/Avend+Bvend" is the value "own" followed by the value "Avend+Bvend".
            vendors += (vendors.empty() ? "" : "/") + entry->second;
        }
        // filename() cuts at the last directory separator. A grouped source still comes out as
        // "a.conf, b.conf", which holds only if its path gives the directory once, before the
        // first name.
        lines.push_back(fs::path(source.getPath()).filename().string() + "|" +
                        source.getValue("vendor") + "|" + vendors);
    }
    return lines;
}

// Gives each test a fresh suite tree with installed component files and one collector, flexcol. A
// test writes source files, calls patch(), then reads the XML files and the log back. The patcher
// runs inside the test process, which is why the environment has to be switched to the tree as
// well.
class BrackwenPatchTest : public ::testing::Test {
protected:
    BrackwenPatchTest() {
        tree_.installComponents();
        tree_.writeCollector("flexcol");
    }

    // Loads the sources of the tree and patches; the result of patch.
    bool patch(const std::string& extra = LMUTIL_SETTING) { return patchTree(tree_, extra); }

    // Static and with the tree as a parameter, so that table tests can use a new tree per row. The
    // configuration is written again and a new Brackwen is made on each call, so two calls in one
    // test act like two runs over the same component files.
    static bool patchTree(const BrackwenTree& tree, const std::string& extra = LMUTIL_SETTING) {
        tree.writeConfiguration({collector("flexcol")}, extra);
        Brackwen brackwen;
        // The option "-!" keeps the collectors from being started, so the sources are just the
        // files that the test wrote.
        EXPECT_TRUE(tree.init(brackwen, {"-!"}));
        brackwen.loadSources();
        return brackwen.patch();
    }

    // Must be declared before environment_, which is built from it. Members are destroyed in
    // reverse order, so the environment goes while the tree still exists.
    BrackwenTree tree_;
    BrackwenTree::Environment environment_{tree_};
};

// Server, vendor and host are in mixed case to show where names are lowered and where they are
// kept. The debug-file line is what makes the source appear in the penhal and skerrow files as
// well as in tolvane.
const char* const FULL_SOURCE = "server=27000@LicSrv1\n"
                                "vendor=CadVend\n"
                                "license-file=/lic/a.lic\n"
                                "debug-file=/logs/cadvend.log\n"
                                "debug-backup-dir=/logs/backup\n"
                                "host=Collector1\n";

} // namespace

TEST_F(BrackwenPatchTest, EachComponentGetsItsGeneratedEntry) {
    tree_.writeSource("flexcol", "a.conf", FULL_SOURCE);
    ASSERT_TRUE(patch());
    // The default name is "auto_", the servers without their ports, ';' and the vendor, in lower
    // case: 27000@LicSrv1 and CadVend give auto_licsrv1;cadvend.
    const std::string name = "auto_licsrv1;cadvend";
    // The first line is the entry itself, with an empty path and no Value. The product name is the
    // object name without "auto_", and the interval P5M and offset P0 are the defaults used when
    // no setting names them.
    EXPECT_EQ(
        (std::vector<std::string>{
            "|-|-|Auto-generated license-type",
            "active|Bool|true|Specify if this license type should be active",
            "type|String|Flex|Type to poll", "interval|TimeSpan|P5M|Poll interval",
            "offset|TimeSpan|P0|Shift in poll time",
            "license-file|FileName|/lic/a.lic|Path to license file",
            "product-name|String|licsrv1;cadvend|Name of product",
            "token-based|Bool|true|Specify if token-based",
            "token-based.max-licenses-token-based|Bool|true|Are max available licenses obtained "
            "from parent feature?",
            "features-as-increments|String||Semi-colon separated list of vendor daemons for which "
            "to treat FEATURE lines in license file as INCREMENT lines",
            "status-command|FileName|/opt/bin/lmutil|Path to lmutil",
            "status-command.arguments|String|lmstat -c $license -a|Arguments to lmutil"}),
        generated(tree_, "tolvane.xml", TOLVANE_LIST, name));
    // This entry takes the two debug paths of the source and has no status command, so the lmutil
    // setting leaves no trace in it.
    EXPECT_EQ(
        (std::vector<std::string>{
            "|-|-|Auto-generated source", "active|Bool|true|Specify if source should be active",
            "product-name|String|licsrv1;cadvend|Name of product",
            "debug-backup-dir|DirName|/logs/backup|Full path to the FLEXlm debug backup directory",
            "debug-file|FileName|/logs/cadvend.log|Path to debug log file",
            "license-file|FileName|/lic/a.lic|Path to license file",
            "timestamp-correction|Bool|false|If TIMESTAMP lines are not logged, set this to true",
            "skip-ignored|Bool|false|Skip lines that have no conceivable impact",
            "required-only|Bool|false|Skip lines that have no current impact"}),
        generated(tree_, "penhalcollector2.xml", PENHAL_LIST, name));
    // The poller's own status command replaces the generated one.
    EXPECT_EQ(
        (std::vector<std::string>{
            "|-|-|Auto-generated source", "active|Bool|true|Specify if source should be active",
            "product-name|String|licsrv1;cadvend|Name of product",
            "license-file|FileName|/lic/a.lic|Path to license file",
            "token-based|Bool|true|Specify if token-based",
            "status-command|FileName|/opt/suite/bin/lmutil-skerrow|Full path to LM status "
            "command (lmutil)"}),
        generated(tree_, "skerrow.xml", SKERROW_LIST, name));
}

// Generated entries of the last run go; hand-made ones and "Auto_" stay.
TEST_F(BrackwenPatchTest, EarlierGeneratedEntriesAreReplacedAndHandMadeOnesStay) {
    tree_.writeSource("flexcol", "a.conf", FULL_SOURCE);
    ASSERT_TRUE(patch());
    const std::string first = tree_.readComponent("tolvane.xml");
    // The second run starts from a file that already holds its own entry. Equal text proves that
    // the entry was removed before it was added again, and that rewriting does not change the
    // layout of the rest.
    ASSERT_TRUE(patch());
    EXPECT_EQ(first, tree_.readComponent("tolvane.xml"));
    // The prefix is compared with its case, so Auto_capital counts as hand-made. Kept entries come
    // first and generated ones follow them.
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;cadvend"}),
              listNames(tree_, "tolvane.xml", TOLVANE_LIST));
    EXPECT_EQ((std::vector<std::string>{"handmade", "auto_licsrv1;cadvend"}),
              listNames(tree_, "penhalcollector2.xml", PENHAL_LIST));
    EXPECT_EQ((std::vector<std::string>{"auto_licsrv1;cadvend"}),
              listNames(tree_, "skerrow.xml", SKERROW_LIST));
    // Saving goes through a file with the suffix .tmp beside the target, and a successful run must
    // not leave it behind.
    EXPECT_FALSE(fs::exists(tree_.component("tolvane.xml.tmp")));
}

TEST_F(BrackwenPatchTest, ASourceWithoutDebugFileGetsOnlyItsTolvaneEntry) {
    tree_.writeSource("flexcol", "a.conf",
                      "server=27000@licsrv1\nvendor=cadvend\nlicense-file=/lic/a.lic\n");
    ASSERT_TRUE(patch());
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;cadvend"}),
              listNames(tree_, "tolvane.xml", TOLVANE_LIST));
    // The list keeps its hand-made entry and gains nothing. The skerrow list checked next has no
    // hand-made entry and therefore ends up empty.
    EXPECT_EQ((std::vector<std::string>{"handmade"}),
              listNames(tree_, "penhalcollector2.xml", PENHAL_LIST));
    EXPECT_EQ((std::vector<std::string>{}), listNames(tree_, "skerrow.xml", SKERROW_LIST));
}

TEST_F(BrackwenPatchTest, SourcesSharingALicenseFileBecomeOneEntry) {
    // Written in the order b, a, c on purpose: the group must still come out as "a.conf, b.conf"
    // with Avend before Bvend, so the result does not depend on the order in which the files were
    // created.
    tree_.writeSource("flexcol", "b.conf",
                      "server=27000@licsrv1\nvendor=Bvend\nlicense-file=/lic/shared.lic\n");
    tree_.writeSource("flexcol", "a.conf",
                      "server=27000@licsrv1\nvendor=Avend\nlicense-file=/lic/shared.lic\n");
    tree_.writeSource("flexcol", "c.conf",
                      "server=27000@licsrv1\nvendor=Cvend\nlicense-file=/lic/own.lic\n");
    // A group gets the placeholder %vendor% as its vendor and the real names, joined by '+', under
    // "vendors". The source with a license file of its own keeps its vendor and gets no "vendors"
    // value.
    EXPECT_EQ((std::vector<std::string>{"a.conf, b.conf|%vendor%|Avend+Bvend", "c.conf|Cvend|"}),
              groupedSources(tree_));
    ASSERT_TRUE(patch());
    // The object name is made from the joined vendors, while the product-name value checked below
    // keeps the placeholder. Two groups on one server would otherwise both be called
    // auto_licsrv1;%vendor%.
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;avend+bvend",
                                        "auto_licsrv1;cvend"}),
              listNames(tree_, "tolvane.xml", TOLVANE_LIST));
    EXPECT_EQ("licsrv1;%vendor%",
              valueOf(tree_, "tolvane.xml",
                      "tolvane.license-types.auto_licsrv1;avend+bvend.product-name"));

    // The poller fills the placeholder by its exact spelling, whatever the name case.
    ASSERT_TRUE(patch(std::string(LMUTIL_SETTING) +
                      "    product-name () = \"\" { case (String) = \"upper\" { } }\n"));
    // The entry is still found under its lower-case name: the case setting changes the product
    // name and not the object name.
    EXPECT_EQ("LICSRV1;%vendor%",
              valueOf(tree_, "tolvane.xml",
                      "tolvane.license-types.auto_licsrv1;avend+bvend.product-name"));
}

// The joined vendors are added after a "vendors" entry of the first source, which
// stays the first value.
TEST_F(BrackwenPatchTest, GroupingAddsTheJoinedVendorsAfterAnEntryOfTheFirstSource) {
    tree_.writeSource("flexcol", "a.conf",
                      "server=licsrv1\nvendor=Avend\nvendors=own\nlicense-file=/lic/shared.lic\n");
    tree_.writeSource("flexcol", "b.conf",
                      "server=licsrv1\nvendor=Bvend\nlicense-file=/lic/shared.lic\n");
    // Two values are expected, not one. Code that reads just the first "vendors" value of this
    // group would get "own" and miss the joined names.
    EXPECT_EQ((std::vector<std::string>{"a.conf, b.conf|%vendor%|own/Avend+Bvend"}),
              groupedSources(tree_));
}

// Only FlexNet sources have component files: a source of another type is reported
// and no file changes.
TEST_F(BrackwenPatchTest, SourcesOfOtherTypesChangeNoFile) {
    CollectorEntry lum = collector("flexcol");
    // The type comes from the collector's configuration entry and not from the source file, whose
    // text is the same FULL_SOURCE that is patched in other tests.
    lum.type = "lum";
    tree_.writeSource("flexcol", "a.conf", FULL_SOURCE);
    tree_.writeConfiguration({lum}, LMUTIL_SETTING);
    const std::string before = tree_.readComponent("tolvane.xml");
    {
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen, {"-!"}));
        ASSERT_TRUE(brackwen.loadSources());
        // A source that cannot be patched for its type does not make the step fail: patch()
        // returns true and the log carries the message.
        EXPECT_TRUE(brackwen.patch());
    }
    EXPECT_EQ(before, tree_.readComponent("tolvane.xml"));
    EXPECT_TRUE(tree_.logged("ERROR", 8));
}

// Checks the two names of an entry side by side. The object name is in lower case with '_' for
// dots, as it has to fit in a dotted path; the product name keeps the dots and follows the case
// setting. Separator and format act on both.
TEST_F(BrackwenPatchTest, ServerNamesFollowTheNameCaseTheFormatAndTheDomain) {
    struct Case {
        const char* name;
        std::string settings;
        std::string source;
        std::string object;
        std::string productName;
    };
    // The hosts have no dot, one dot and two dots. The domain line must have no effect here,
    // because use-fqdn-names is not set.
    const std::string twoServers = "server=27000@LicSrv1\nserver=licsrv2.site\nserver=a.b.c\n"
                                   "vendor=CadVend\nlicense-file=/lic/a.lic\ndomain=example.org\n"
                                   "host=Collector1\n";
    // Capitalizing raises the first letter of each server and of the vendor, not of each part
    // between dots: licsrv2.site becomes Licsrv2.site. In the ports row just the first server was
    // written with a port, so just that one shows it, and the format names no vendor, so none
    // follows.
    const std::vector<Case> cases = {
        {"upper case", "case (String) = \"upper\" { }", twoServers,
         "auto_licsrv1,licsrv2_site,a_b_c;cadvend", "LICSRV1,LICSRV2.SITE,A.B.C;CADVEND"},
        {"capitalized", "case (String) = \"capitalized\" { }", twoServers,
         "auto_licsrv1,licsrv2_site,a_b_c;cadvend", "Licsrv1,Licsrv2.site,A.b.c;Cadvend"},
        {"separator", "servers-separator (String) = \"+\" { }", twoServers,
         "auto_licsrv1+licsrv2_site+a_b_c;cadvend", "licsrv1+licsrv2.site+a.b.c;cadvend"},
        {"ports", "format (String) = \"%servers+ports%\" { }", twoServers,
         "auto_27000@licsrv1,licsrv2_site,a_b_c", "27000@licsrv1,licsrv2.site,a.b.c"},
        {"collector host", "format (String) = \"%collectorhost%-%vendor%\" { }", twoServers,
         "auto_collector1-cadvend", "collector1-cadvend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrackwenTree tree;
        // Switches the process to the tree of this row, inside the environment that the fixture
        // has already set. It is destroyed before the tree at the end of each pass.
        BrackwenTree::Environment environment(tree);
        tree.installComponents();
        tree.writeCollector("flexcol");
        tree.writeSource("flexcol", "a.conf", c.source);
        ASSERT_TRUE(patchTree(tree, std::string(LMUTIL_SETTING) + "    product-name () = \"\" { " +
                                        c.settings + " }\n"));
        EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", c.object}),
                  listNames(tree, "tolvane.xml", TOLVANE_LIST));
        EXPECT_EQ(c.productName,
                  valueOf(tree, "tolvane.xml",
                          std::string(TOLVANE_LIST) + "." + c.object + ".product-name"));
    }
}

// With fully qualified names a host with fewer than two dots gets the domain.
TEST_F(BrackwenPatchTest, FullyQualifiedNamesAddTheDomainToShortHosts) {
    tree_.writeSource("flexcol", "a.conf",
                      "server=27000@licsrv1\nserver=licsrv2.site\nserver=a.b.c\n"
                      "vendor=cadvend\nlicense-file=/lic/a.lic\ndomain=example.org\n");
    ASSERT_TRUE(
        patch(std::string(LMUTIL_SETTING) +
              "    use-fqdn-names (Bool) = \"true\" { }\n"
              "    product-name () = \"\" { format (String) = \"%servers+ports%\" { } }\n"));
    // Traced by dots: licsrv1 has none and becomes licsrv1.example.org, licsrv2.site has one and
    // becomes licsrv2.site.example.org, a.b.c has two and stays. In the object name the dots turn
    // into '_', while '@' and ',' are kept.
    const std::string object = "auto_27000@licsrv1_example_org,licsrv2_site_example_org,a_b_c";
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", object}),
              listNames(tree_, "tolvane.xml", TOLVANE_LIST));
    EXPECT_EQ(
        "27000@licsrv1.example.org,licsrv2.site.example.org,a.b.c",
        valueOf(tree_, "tolvane.xml", std::string(TOLVANE_LIST) + "." + object + ".product-name"));
}

TEST_F(BrackwenPatchTest, TheStatusCommandComesFromTheRulesOrTheSource) {
    struct Case {
        const char* name;
        std::string rule;    // lmutil of the product rule; empty: none
        bool own;            // the source names its own (trusted) lmutil
        std::string command; // "own": the source's own
    };
    // The rows run from the strongest origin to none: a rule with '!', the source's own lmutil, a
    // plain rule, nothing. The '!' just marks the priority and is not part of the command that is
    // written.
    const std::vector<Case> cases = {
        {"a rule with '!' wins", "!/rule/lmutil", true, "/rule/lmutil"},
        {"the source's own wins over a plain rule", "/rule/lmutil", true, "own"},
        {"a plain rule", "/rule/lmutil", false, "/rule/lmutil"},
        {"the source's own", "", true, "own"},
        {"none at all", "", false, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrackwenTree tree;
        BrackwenTree::Environment environment(tree);
        tree.installComponents();
        tree.writeCollector("flexcol");
        // The path depends on the tree and is not known when the table is built, so the table says
        // "own" and the check below puts the real path in.
        const std::string own = tree.writeScript("lmutil-own", "exit 0\n");
        tree.writeSource("flexcol", "a.conf",
                         "server=licsrv1\nvendor=cadvend\nlicense-file=/lic/a.lic\n" +
                             (c.own ? "lmutil=" + own + "\n" : ""));
        // LMUTIL_SETTING is left out here. Its fixed configuration would supply /opt/bin/lmutil,
        // and the row without any command could not occur.
        std::string settings;
        if (!c.rule.empty()) {
            settings = "    product-configuration () = \"\" { flex () = \"\" {\n"
                       "        one () = \"\" { product-name (String) = \"licsrv1;*\" { }\n"
                       "            details () = \"\" { lmutil (String) = " +
                       quoted(c.rule) + " { } } } } }\n";
        }
        ASSERT_TRUE(patchTree(tree, settings));
        EXPECT_EQ(c.command == "own" ? own : c.command,
                  valueOf(tree, "tolvane.xml",
                          "tolvane.license-types.auto_licsrv1;cadvend.status-command"));
        // Compares both ways: the message must be there when no command was found, and must be
        // absent in the other rows.
        EXPECT_EQ(c.command == "(none)", tree.logged("ERROR", 16));
    }
}

TEST_F(BrackwenPatchTest, SettingsComeFromTheFirstMatchingRuleThenTheFixedConfiguration) {
    // The three rules are ordered so that a wrong choice shows. The first has an empty interval,
    // the second differs from it just by case, and the third uses '?' for a single character.
    tree_.writeConfiguration(
        {collector("flexcol")},
        "    fixed-configuration () = \"\" { flex () = \"\" {\n"
        "        interval (String) = \"P10M\" { } offset (String) = \"P1M\" { } } }\n"
        "    product-configuration () = \"\" { flex () = \"\" {\n"
        "        empty () = \"\" { product-name (String) = \"abc*\" { }\n"
        "            details () = \"\" { interval (String) = \"\" { } } }\n"
        "        upper () = \"\" { product-name (String) = \"ABC*\" { }\n"
        "            details () = \"\" { interval (String) = \"P2M\" { } } }\n"
        "        lower () = \"\" { product-name (String) = \"ab?;*\" { }\n"
        "            details () = \"\" { interval (String) = \"P3M\" { } } }\n"
        "    } }\n");
    Brackwen brackwen;
    ASSERT_TRUE(tree_.init(brackwen, {"-!"}));
    // "abc*" matches but its interval is empty, so the search goes on; "ABC*" does not match
    // because case counts; "ab?;*" matches and gives P3M.
    EXPECT_EQ("P3M", brackwen.lookupSetting("flex", "abc;vendor", "interval", "P5M"));
    EXPECT_EQ("P2M", brackwen.lookupSetting("flex", "ABC;vendor", "interval", "P5M"));
    // No rule matches "other", so the fixed configuration answers with P10M and the default P5M is
    // not used.
    EXPECT_EQ("P10M", brackwen.lookupSetting("flex", "other", "interval", "P5M"));
    // Rules match this name but none of them has an offset, so this one setting falls through to
    // the fixed configuration.
    EXPECT_EQ("P1M", brackwen.lookupSetting("flex", "abc;vendor", "offset", "P0"));
    EXPECT_EQ("true", brackwen.lookupSetting("flex", "abc;vendor", "token-based", "true"));
    // Rules and fixed settings are kept per type. Nothing is configured for lum, so the caller's
    // default comes back.
    EXPECT_EQ("P5M", brackwen.lookupSetting("lum", "abc;vendor", "interval", "P5M"));
}

TEST_F(BrackwenPatchTest, StatusArgumentsNameTheVendorAsWritten) {
    tree_.writeSource("flexcol", "a.conf",
                      "server=licsrv1\nvendor=CadVend\nlicense-file=/lic/a.lic\n");
    ASSERT_TRUE(patch(std::string(LMUTIL_SETTING) +
                      "    product-configuration () = \"\" { flex () = \"\" {\n"
                      "        one () = \"\" { product-name (String) = \"*\" { }\n"
                      "            details () = \"\" { status-argument (String) = "
                      "\"lmstat -c $license -S %vendor%\" { } } } } }\n"));
    // %vendor% is replaced by the vendor as the source spells it, although the entry name has it
    // in lower case. $license is not expanded and stays in the written arguments.
    EXPECT_EQ("lmstat -c $license -S CadVend",
              valueOf(tree_, "tolvane.xml",
                      "tolvane.license-types.auto_licsrv1;cadvend.status-command.arguments"));
}

TEST_F(BrackwenPatchTest, TheLicenseFileDirectoryIsWrittenForSeveralFilesInOneDirectory) {
    struct Case {
        const char* files;
        const char* directory;
    };
    // A directory is given when the list has several files and they share exactly one directory. A
    // subdirectory, a single file or bare file names give an empty string; backslash paths are
    // split as well.
    const std::vector<Case> cases = {
        {"/lic/a.lic;/lic/b.lic", "/lic"},
        {"/lic/a.lic;/lic/sub/b.lic", ""},
        {"/lic/a.lic", ""},
        {"a.lic;b.lic", ""},
        {"C:\\lic\\a.lic;C:\\lic\\b.lic", "C:\\lic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        EXPECT_EQ(c.directory, Brackwen::commonLicenseFileDir(c.files));
    }
    tree_.writeSource("flexcol", "a.conf",
                      "server=licsrv1\nvendor=v\nlicense-file=/lic/a.lic;/lic/b.lic\n");
    tree_.writeSource("flexcol", "b.conf", "server=licsrv2\nvendor=v\nlicense-file=/lic/c.lic\n");
    ASSERT_TRUE(patch());
    EXPECT_EQ("/lic", valueOf(tree_, "tolvane.xml",
                              "tolvane.license-types.auto_licsrv1;v.license-file-dir"));
    // With a single license file the object is left out altogether, not written with an empty
    // value.
    EXPECT_EQ("(none)", valueOf(tree_, "tolvane.xml",
                                "tolvane.license-types.auto_licsrv2;v.license-file-dir"));
}

TEST_F(BrackwenPatchTest, ALicenseFileNamedServiceTxtIsSimpleFlex) {
    // The name carries a prefix and mixed case, and neither keeps it from being recognized. Other
    // license files give the type Flex.
    tree_.writeSource("flexcol", "a.conf",
                      "server=licsrv1\nvendor=v\nlicense-file=/lic/Product_Service.TXT\n");
    ASSERT_TRUE(patch());
    EXPECT_EQ("SimpleFlex",
              valueOf(tree_, "tolvane.xml", "tolvane.license-types.auto_licsrv1;v.type"));
}

TEST_F(BrackwenPatchTest, IncompleteSourcesAreReportedAndTheOthersStillPatched) {
    // The first three sources lack the server, the vendor and the license file in turn. The
    // complete one is read last, so it is patched only if the loop goes on after each failure.
    tree_.writeSource("flexcol", "a.conf", "vendor=v\nlicense-file=/lic/a.lic\n");
    tree_.writeSource("flexcol", "b.conf", "server=licsrv1\nlicense-file=/lic/b.lic\n");
    tree_.writeSource("flexcol", "c.conf", "server=licsrv1\nvendor=v\n");
    tree_.writeSource("flexcol", "d.conf", "server=licsrv4\nvendor=v\nlicense-file=/lic/d.lic\n");
    ASSERT_TRUE(patch());
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv4;v"}),
              listNames(tree_, "tolvane.xml", TOLVANE_LIST));
    EXPECT_TRUE(tree_.logged("ERROR", 13));
}

// Two sources that come to one name would otherwise share one object.
TEST_F(BrackwenPatchTest, ASecondSourceWithTheSameNameIsNotMergedIntoTheFirst) {
    // The license files differ, so grouping does not join the two sources, yet server and vendor
    // give both the name auto_licsrv1;v.
    tree_.writeSource("flexcol", "a.conf",
                      "server=licsrv1\nvendor=v\nlicense-file=/lic/a.lic\ndebug-file=/l/a.log\n");
    tree_.writeSource("flexcol", "b.conf",
                      "server=licsrv1\nvendor=v\nlicense-file=/lic/b.lic\ndebug-file=/l/b.log\n");
    ASSERT_TRUE(patch());
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;v"}),
              listNames(tree_, "tolvane.xml", TOLVANE_LIST));
    // Twelve lines are one full tolvane entry, the same number as in the first test; values of a
    // second source added to the same object would raise it. Six is the matching number for
    // skerrow.
    EXPECT_EQ(12u, generated(tree_, "tolvane.xml", TOLVANE_LIST, "auto_licsrv1;v").size());
    EXPECT_EQ("/lic/a.lic",
              valueOf(tree_, "tolvane.xml", "tolvane.license-types.auto_licsrv1;v.license-file"));
    EXPECT_EQ(6u, generated(tree_, "skerrow.xml", SKERROW_LIST, "auto_licsrv1;v").size());
    // The administrator learns which source was left out, and why.
    EXPECT_NE(std::string::npos,
              tree_.debugLog().find("The source \"" + tree_.sourceDir("flexcol") +
                                    "b.conf\" gives the entry name \"auto_licsrv1;v\", which the "
                                    "source \"" +
                                    tree_.sourceDir("flexcol") + "a.conf\" gave already"));
}

TEST_F(BrackwenPatchTest, WithoutSourcesNoFileIsWritten) {
    // Sets the time back by an hour, so that a rewrite within the same clock tick of the file
    // system would still show as a change.
    fs::last_write_time(tree_.component("tolvane.xml"),
                        fs::last_write_time(tree_.component("tolvane.xml")) -
                            std::chrono::hours(1));
    // Read back instead of computed, because the file system may store the time with less
    // precision than it was given.
    const auto before = fs::last_write_time(tree_.component("tolvane.xml"));
    ASSERT_TRUE(patch());
    EXPECT_EQ(before, fs::last_write_time(tree_.component("tolvane.xml")));
}

// A file that could not be read, or has no list object, is left exactly as it was;
// the other files are still patched.
TEST_F(BrackwenPatchTest, UnusableComponentFilesAreLeftUntouched) {
    struct Case {
        const char* name;
        std::string file;
        std::string content;
        std::vector<std::pair<const char*, int>> messages;
    };
    // The rows fail at successive stages: the text cannot be parsed, the root is not the expected
    // object, the list is missing. WARNING 15 is expected in each of them, next to the message for
    // the cause.
    const std::vector<Case> cases = {
        {"not XML",
         "penhalcollector2.xml",
         "<Object><Name>penhalcollector",
         {{"FATAL", 9}, {"ERROR", 9}, {"WARNING", 15}}},
        {"no top object", "penhalcollector2.xml", "<Other/>", {{"ERROR", 10}, {"WARNING", 15}}},
        {"no list object",
         "skerrow.xml",
         "<Object><Name>skerrow</Name><SubObjects><Object><Name>elsewhere</Name>"
         "</Object></SubObjects></Object>",
         {{"ERROR", 14}, {"WARNING", 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrackwenTree tree;
        BrackwenTree::Environment environment(tree);
        tree.installComponents();
        tree.writeCollector("flexcol");
        tree.write(tree.component(c.file), c.content);
        tree.writeSource("flexcol", "a.conf", FULL_SOURCE);
        ASSERT_TRUE(patchTree(tree));
        EXPECT_EQ(c.content, tree.readComponent(c.file));
        // The tolvane file is intact in each row, so its new entry shows that one unusable file
        // does not stop the others.
        EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;cadvend"}),
                  listNames(tree, "tolvane.xml", TOLVANE_LIST));
        for (const auto& message : c.messages) {
            EXPECT_TRUE(tree.logged(message.first, message.second))
                << message.first << " " << message.second;
        }
        EXPECT_FALSE(fs::exists(tree.component(c.file + ".tmp")));
    }
}

// Without its own status command the poller's entry keeps the generated one.
TEST_F(BrackwenPatchTest, APollerComponentWithoutItsStatusCommandKeepsTheGeneratedOne) {
    // The smallest file that can be patched: a top object with an empty sources list. It has no
    // status command of its own to put in place of the generated one.
    tree_.write(tree_.component("skerrow.xml"),
                "<Object><Name>skerrow</Name><SubObjects><Object><Name>sources</Name>"
                "</Object></SubObjects></Object>");
    tree_.writeSource("flexcol", "a.conf", FULL_SOURCE);
    ASSERT_TRUE(patch());
    EXPECT_EQ("/opt/bin/lmutil",
              valueOf(tree_, "skerrow.xml", "skerrow.sources.auto_licsrv1;cadvend.status-command"));
    EXPECT_TRUE(tree_.logged("ERROR", 27));
}

// The other files are still written, but the step fails.
TEST_F(BrackwenPatchTest, AFailedSaveKeepsThePreviousFile) {
    // A directory under the temporary name makes it impossible to create the file there. Unlike
    // removed write permission, this also works when the tests run as root.
    fs::create_directories(tree_.component("tolvane.xml.tmp"));
    tree_.writeSource("flexcol", "a.conf", FULL_SOURCE);
    const std::string before = tree_.readComponent("tolvane.xml");
    ASSERT_FALSE(patch());
    EXPECT_EQ(before, tree_.readComponent("tolvane.xml"));
    EXPECT_TRUE(tree_.logged("ERROR", 11));
    // The failure of one file is remembered for the result and does not end the loop: skerrow gets
    // its entry although patch() returned false.
    EXPECT_EQ((std::vector<std::string>{"auto_licsrv1;cadvend"}),
              listNames(tree_, "skerrow.xml", SKERROW_LIST));
}
