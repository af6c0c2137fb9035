/*
 * Checks FlexLicConverter, which turns license file text into a tree of Node objects with one root
 * and the sections servers, vendors, packages and increments. A file is named with setFileName and
 * read with parse; further files add to the same root, and getTree hands the tree out.
 * postProcessIncrements is a separate second step that merges the increments of a feature into one
 * node. It works on the tree already handed out, so the tests keep reading the root they fetched
 * before it. Expiry depends on the current date, so the fixture replaces the clock.
 */
#include "shared/library/licensedata/FlexLicConverter.h"

#include "libraries/corelib/source/DateTime.h"
#include "libraries/corelib/source/StringTools.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Veltra::FlexLicConverter;
using Veltra::IDataConverter;
using Veltra::Node;

namespace {

using Attributes = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

std::string licenseFixture(const std::string& name) {
    return VeltraTest::fixturePath("licenses/" + name);
}

// A plain function, because the clock source is set by address. The date is tied to expiry.lic,
// whose "today" and "yesterday" entries are judged against it, so the two have to change together.
int64_t fixedNow() {
    return VeltraCorelib::DateTime(2025, 6, 15, 12).getValue();
}

// Every test runs with the clock at 15-jun-2025 12:00 UTC.
class FlexLicConverterTest : public ::testing::Test {
protected:
    void SetUp() override { VeltraCorelib::DateTime::setNowSource(&fixedNow); }
    // The clock source is global to the process. Without this, tests that run later in the same
    // program would stay at the replaced time.
    void TearDown() override { VeltraCorelib::DateTime::setNowSource(nullptr); }

    // Parses the files in order into one converter.
    static Node load(FlexLicConverter& converter, const Strings& files) {
        for (const std::string& file : files) {
            converter.setFileName(file);
            converter.parse();
        }
        return converter.getTree();
    }

    // Parses a text as the content of an existing file.
    Node loadText(FlexLicConverter& converter, const std::string& text) {
        // The name must refer to an existing file or parse raises an exception. The file is left
        // empty, so whatever shows up in the tree comes from the text set next.
        converter.setFileName(dir_.write("inline.lic", ""));
        converter.setFileText(text);
        converter.parse();
        return converter.getTree();
    }

    VeltraTest::TempDir dir_;
};

// firstChild moves the node it is called on to the named child. It is therefore called on a copy,
// and the caller's root stays at the root.
Node section(const Node& root, const std::string& name) {
    Node node = root;
    node.firstChild(name);
    return node;
}

// Keeps the order of the tree and any repeated names, so comparing the result checks both.
Strings childNames(const Node& node) {
    Strings names;
    for (const Node& child : node.getChildren()) {
        names.push_back(child.getName());
    }
    return names;
}

// Returns the first entry of that name. Where a feature has several increments, this is one of
// them until postProcessIncrements has merged them.
Node entry(const Node& root, const std::string& sectionName, const std::string& name) {
    Node node = section(root, sectionName);
    node.firstChild(name);
    return node;
}

} // namespace

TEST_F(FlexLicConverterTest, ReadsServersVendorsAndContinuedFeatureLines) {
    FlexLicConverter converter;
    const Node root = load(converter, {licenseFixture("basic.lic")});

    EXPECT_EQ(licenseFixture("basic.lic"), root.getName());
    // The four sections exist in this order even when nothing was read into one of them.
    EXPECT_EQ((Strings{"servers", "vendors", "packages", "increments"}), childNames(root));
    EXPECT_NE("", root.getAttribute("last-modified"));
    EXPECT_NE("0", root.getAttribute("last-modified"));
    EXPECT_TRUE(root.hasAttribute("created"));

    EXPECT_EQ((Strings{"licsrv01", "licsrv02"}), childNames(section(root, "servers")));
    EXPECT_EQ((Attributes{{"key", "0050569A1B2C"}, {"port", "27000"}}),
              entry(root, "servers", "licsrv01").getAttributes());
    // Two blanks after the host separate like one.
    EXPECT_EQ((Attributes{{"key", "0050569A1B2D"}, {"port", "27001"}}),
              entry(root, "servers", "licsrv02").getAttributes());

    EXPECT_EQ((Strings{"acmed", "otherd"}), childNames(section(root, "vendors")));
    EXPECT_EQ((Attributes{{"lmd", "/opt/acme/acmed"}, {"options", "/opt/acme/acme.opt"}}),
              entry(root, "vendors", "acmed").getAttributes());
    EXPECT_TRUE(entry(root, "vendors", "otherd").getAttributes().empty());

    EXPECT_EQ((Strings{"solver", "mesher"}), childNames(section(root, "increments")));
    // After parse alone the values are still raw: the four positional fields get fixed names,
    // VENDOR_STRING is one text, and "uncounted" below is not yet a number. Quoted values have
    // lost their quotes.
    EXPECT_EQ((Attributes{{"vendor", "acmed"},
                          {"version", "2.5"},
                          {"expires", "permanent"},
                          {"licenses", "10"},
                          {"VENDOR_STRING", "customer:ACME_Corp ppu:4"},
                          {"NOTICE", "Licensed to ACME Research"},
                          {"ISSUED", "1-jan-2020"},
                          {"SIGN", "0A1B 2C3D"}}),
              entry(root, "increments", "solver").getAttributes());
    EXPECT_EQ((Attributes{{"vendor", "acmed"},
                          {"version", "1.0"},
                          {"expires", "31-dec-2099"},
                          {"licenses", "uncounted"},
                          {"key", "HOSTID=ANY"},
                          {"SIGN", "1234"}}),
              entry(root, "increments", "mesher").getAttributes());
}

TEST_F(FlexLicConverterTest, CrlfLineEndsGiveTheSameTree) {
    const std::string text = VeltraTest::readFile(licenseFixture("basic.lic"));
    std::string crlf = text;
    VeltraCorelib::StringTools::replaceAll(crlf, "\n", "\r\n");
    // Makes sure the replacement changed something; with a fixture that had no plain line ends the
    // comparison would prove nothing.
    ASSERT_NE(text, crlf);

    FlexLicConverter plain;
    const Node expected = loadText(plain, text);
    // Text handed over directly and text read from a file are both tried, since line ends could be
    // treated differently on the two ways in.
    FlexLicConverter fromText;
    const Node fromCrlfText = loadText(fromText, crlf);
    FlexLicConverter fromFile;
    const Node fromCrlfFile = load(fromFile, {dir_.write("crlf.lic", crlf)});

    for (const Node& tree : {fromCrlfText, fromCrlfFile}) {
        // The sections are compared one by one and not from the root, because the root carries the
        // file name, which differs between the trees. Looking entries up by name is enough here,
        // as no name occurs twice within a section of basic.lic.
        for (const char* name : {"servers", "vendors", "increments"}) {
            SCOPED_TRACE(name);
            const Node got = section(tree, name);
            const Node want = section(expected, name);
            ASSERT_EQ(childNames(want), childNames(got));
            for (const Node& child : want.getChildren()) {
                EXPECT_EQ(child.getAttributes(),
                          entry(tree, name, child.getName()).getAttributes());
            }
        }
    }
}

TEST_F(FlexLicConverterTest, CombinesTheIncrementsOfAFeature) {
    FlexLicConverter converter;
    const Node root = load(converter, {licenseFixture("basic.lic")});
    converter.postProcessIncrements();

    // Merging rebuilds the section: solver came first in the file, but mesher comes first now.
    EXPECT_EQ((Strings{"mesher", "solver"}), childNames(section(root, "increments")));
    const Node solver = entry(root, "increments", "solver");
    EXPECT_EQ("10", solver.getAttribute("licenses"));
    // The text "customer:ACME_Corp ppu:4" is split into two attributes of their own, and
    // VENDOR_STRING is then dropped. Other attributes, such as NOTICE, carry over.
    EXPECT_EQ("4", solver.getAttribute("ppu"));
    EXPECT_EQ("ACME_Corp", solver.getAttribute("customer"));
    EXPECT_EQ("2.5", solver.getAttribute("version"));
    EXPECT_FALSE(solver.hasAttribute("VENDOR_STRING"));
    EXPECT_EQ("Licensed to ACME Research", solver.getAttribute("NOTICE"));

    const Node mesher = entry(root, "increments", "mesher");
    EXPECT_EQ("0", mesher.getAttribute("licenses")); // uncounted
    // A feature without a ppu entry gets the number 0, but a missing customer leaves no attribute
    // at all. Readers have to treat the two differently.
    EXPECT_EQ("0", mesher.getAttribute("ppu"));
    EXPECT_FALSE(mesher.hasAttribute("customer"));
}

TEST_F(FlexLicConverterTest, IssuedDatesAndSupersedeDecideTheRunningValues) {
    FlexLicConverter converter;
    const Node root = load(converter, {licenseFixture("increments.lic")});
    EXPECT_EQ(5u, section(root, "increments").childCount());
    Node superseding = section(root, "increments");
    // lastChild picks the last of several increments with the same name, where the entry helper
    // would give the first.
    superseding.lastChild("cad");
    EXPECT_FALSE(superseding.hasAttribute("SUPERSEDE"));

    converter.postProcessIncrements();
    const Node increments = section(root, "increments");
    // The increments are applied in order of their issue date as a running total. One with
    // SUPERSEDE discards the total so far: 58 becomes 20, and the 4 issued later make 24.
    ASSERT_EQ((Strings{"cad"}), childNames(increments));
    const Node cad = entry(root, "increments", "cad");
    // 50 (2020) + 5 + 3 (2021), replaced by 20 (SUPERSEDE, 2022-06), + 4 (2022-07).
    EXPECT_EQ("24", cad.getAttribute("licenses"));
    EXPECT_EQ("2.0", cad.getAttribute("version"));
    EXPECT_EQ("Beta", cad.getAttribute("customer"));
    EXPECT_EQ("AAA3", cad.getAttribute("SIGN"));
    EXPECT_EQ("true", cad.getAttribute("SUPERSEDE"));
}

TEST_F(FlexLicConverterTest, DuplicateSignaturesCountOnceButUnsignedIncrementsAllCount) {
    FlexLicConverter converter;
    const Node root = load(converter, {licenseFixture("signatures.lic")});
    // parse keeps every line as an entry of its own, repeated or not; only the merge compares
    // signatures. A repeated signature means the same license listed again, while lines without
    // one cannot be told apart and so are all added.
    EXPECT_EQ(6u, section(root, "increments").childCount());
    converter.postProcessIncrements();
    ASSERT_EQ((Strings{"dup"}), childNames(section(root, "increments")));
    // SIGN=S1 once (2), SIGN2=T1 once (3), both unsigned (1 + 1).
    EXPECT_EQ("7", entry(root, "increments", "dup").getAttribute("licenses"));
}

TEST_F(FlexLicConverterTest, ExpiredIncrementsContributeNothing) {
    FlexLicConverter converter;
    const Node root = load(converter, {licenseFixture("expiry.lic")});
    converter.postProcessIncrements();
    // The clock stands at noon, so a license ending today still counts. An expired feature keeps
    // its node, with 0 licenses, and does not disappear from the section. That makes it look the
    // same as an uncounted one in this attribute.
    const std::map<std::string, std::string> expected = {
        {"old", "2"},       // 1-jan-2001 expired, 1-jan-2099 counts
        {"forever", "7"},   // permanent
        {"zero", "8"},      // year 0
        {"zeros", "9"},     // year 0000
        {"free", "0"},      // uncounted
        {"today", "1"},     // expires at the end of today
        {"yesterday", "0"}, // expired
        {"negative", "0"}   // year -5: long past, not the never-expiring year 0
    };
    for (const auto& [feature, licenses] : expected) {
        SCOPED_TRACE(feature);
        EXPECT_EQ(licenses, entry(root, "increments", feature).getAttribute("licenses"));
    }
    // The loop looks only at the features it expects; this catches any others.
    EXPECT_EQ(expected.size(), section(root, "increments").childCount());
}

TEST_F(FlexLicConverterTest, PackagesGetTheirComponentsAndUpgradeLinesAreSkipped) {
    FlexLicConverter converter;
    const Node root = load(converter, {licenseFixture("packages.lic")});
    EXPECT_EQ((Strings{"suite", "bundle"}), childNames(section(root, "packages")));

    const Node suite = entry(root, "packages", "suite");
    // The COMPONENTS text is kept as it stands, double blank included, while the children made
    // from it skip the empty piece between the blanks. A component such as "solver:2.5:2" is not
    // taken apart and becomes the child's name as a whole.
    EXPECT_EQ((Attributes{{"vendor", "acmed"},
                          {"version", "1.0"},
                          {"COMPONENTS", "solver:2.5:2 mesher  post"},
                          {"OPTIONS", "SUITE"},
                          {"SIGN", "P1"}}),
              suite.getAttributes());
    EXPECT_EQ((Strings{"solver:2.5:2", "mesher", "post"}), childNames(suite));

    const Node bundle = entry(root, "packages", "bundle");
    EXPECT_EQ("ABCDEF", bundle.getAttribute("key"));
    EXPECT_EQ((Strings{"viewer"}), childNames(bundle));

    EXPECT_EQ((Strings{"suite"}), childNames(section(root, "increments")));
}

TEST_F(FlexLicConverterTest, TwoFilesShareOneRootAndTheirSections) {
    FlexLicConverter converter;
    const Node root = load(converter, {licenseFixture("basic.lic"), licenseFixture("second.lic")});
    // The root's name lists the files in the order they were parsed, joined by ";". The second
    // file adds no new sections, and its entries go behind those of the first.
    EXPECT_EQ(licenseFixture("basic.lic") + ";" + licenseFixture("second.lic"), root.getName());
    EXPECT_EQ(4u, root.childCount());
    EXPECT_EQ((Strings{"licsrv01", "licsrv02", "licsrv03"}), childNames(section(root, "servers")));
    // parse does not merge equal names, so acmed appears twice, and so does solver below.
    EXPECT_EQ((Strings{"acmed", "otherd", "acmed"}), childNames(section(root, "vendors")));
    EXPECT_EQ((Strings{"solver", "mesher", "solver"}), childNames(section(root, "increments")));

    converter.postProcessIncrements();
    EXPECT_EQ((Strings{"mesher", "solver"}), childNames(section(root, "increments")));
    // The increment from the second file raises the 10 of basic.lic to 16, so the merge works
    // across files.
    EXPECT_EQ("16", entry(root, "increments", "solver").getAttribute("licenses"));
}

TEST_F(FlexLicConverterTest, EveryLicenseFileOfAFolder) {
    namespace fs = std::filesystem;
    Strings files;
    for (const auto& item : fs::directory_iterator(licenseFixture("folder"))) {
        if (item.path().extension() == ".lic") {
            files.push_back(item.path().string());
        }
    }
    // A directory iterator gives no particular order. Sorting makes the order of parsing, and with
    // it the tree, the same on each run.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(2u, files.size());

    FlexLicConverter converter;
    const Node root = load(converter, files);
    converter.postProcessIncrements();
    EXPECT_EQ((Strings{"alpha", "beta"}), childNames(section(root, "increments")));
    EXPECT_EQ((Strings{"folderhost"}), childNames(section(root, "servers")));
}

TEST_F(FlexLicConverterTest, AMissingOrUnreadableFileRaisesAndAddsNothing) {
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing", dir_.file("absent.lic"),
         "@data-converter.setup-root-file-node.file-not-exists{Cannot parse. File \"%\" does "
         "not exists!}"},
        {"a folder", licenseFixture("folder"),
         "@data-converter.load-file-text.file-not-readable{Cannot parse. File \"%\" cannot be "
         "read!}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlexLicConverter converter;
        // A good file is loaded first, so that the checks after the failure can show that its name
        // and entries are still there unchanged.
        load(converter, {licenseFixture("basic.lic")});
        converter.setFileName(c.file);
        try {
            converter.parse();
            ADD_FAILURE() << "no exception";
        } catch (const IDataConverter::DataConverter_FileNotExists& e) {
            // Both failures use the same exception type and differ in their message. The message
            // keeps "%" as a placeholder, and the file name travels separately as its single
            // parameter.
            EXPECT_EQ("DataConverter_FileNotExists", e.getTypeName());
            EXPECT_EQ(c.message, e.getMessage());
            ASSERT_EQ(1u, e.getParameters().params().size());
            EXPECT_EQ(c.file, e.getParameters().params().front().text);
        }
        const Node root = converter.getTree();
        EXPECT_EQ(licenseFixture("basic.lic"), root.getName());
        EXPECT_EQ((Strings{"solver", "mesher"}), childNames(section(root, "increments")));
    }
}

TEST_F(FlexLicConverterTest, ClassifiesLinesByTheirFirstWord) {
    struct Case {
        std::string line;
        FlexLicConverter::LineKind kind;
    };
    // The first word must match as a whole and in upper case, so "FEATURES" and "Feature" are both
    // Unknown, and a TAB ends it as well as a blank. DAEMON is treated like VENDOR, and FEATURE
    // like INCREMENT. Unknown lines, UPGRADE among them, add nothing to the tree.
    const std::vector<Case> cases = {
        {"", FlexLicConverter::Empty},
        {"# SERVER commented out", FlexLicConverter::Comment},
        {"SERVER host ANY 27000", FlexLicConverter::Server},
        {"VENDOR acmed", FlexLicConverter::Vendor},
        {"DAEMON acmed", FlexLicConverter::Vendor},
        {"FEATURE f acmed 1.0 permanent 1", FlexLicConverter::Increment},
        {"INCREMENT\tf acmed", FlexLicConverter::Increment},
        {"PACKAGE p acmed 1.0", FlexLicConverter::Package},
        {"UPGRADE f acmed 1.0 2.0 permanent 1", FlexLicConverter::Unknown},
        {"Feature f acmed", FlexLicConverter::Unknown},
        {"FEATURES f acmed", FlexLicConverter::Unknown},
    };
    FlexLicConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.kind, converter.classifyLine(c.line));
    }
}

TEST_F(FlexLicConverterTest, MalformedLinesNeverStopTheParse) {
    // The text contains a zero byte, so below it is turned into a string with an explicit length;
    // sizeof counts the closing zero as well, hence the - 1. Without the length the string would
    // end at "SIGN=".
    static const char kNoise[] = "FEATURE \x01\xff v 1 p 1 SIGN=\0x";
    struct Case {
        const char* name;
        std::string line;
        Strings increments;
    };
    // A line needs a name to make an entry, and a key=value pair is not taken for one: "FEATURE
    // SIGN=1" gives nothing. Damage behind the name does not cost the entry. PACKAGE and SERVER
    // lines expect an empty list because they never belong to increments.
    const std::vector<Case> cases = {
        {"keyword alone", "FEATURE", {}},
        // Without a readable pair the positional fields alone make the entry.
        {"no key=value pair", "FEATURE f v 1.0 permanent 1", {"f"}},
        {"key ending the line", "FEATURE f v 1.0 permanent 1 SIGN", {"f"}},
        {"two blanks before the name", "FEATURE  f v 1.0 permanent 1 SIGN=1", {"f"}},
        {"pairs without a name", "FEATURE SIGN=1", {}},
        {"open quote at the end", "FEATURE f v 1.0 permanent 1 SIGN=\"", {"f"}},
        {"unterminated quote", "FEATURE f v 1 permanent 1 NOTICE=\"x SIGN=2", {"f"}},
        {"empty components", "PACKAGE p v 1.0 COMPONENTS= SIGN=3", {}},
        {"server without host", "SERVER", {}},
        {"lower-case keyword", "feature f v 1.0 permanent 1 SIGN=1", {}},
        {"binary noise", std::string(kNoise, sizeof(kNoise) - 1), {"\x01\xff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlexLicConverter converter;
        const Node root =
            loadText(converter, c.line + "\nFEATURE after v 1.0 permanent 2 SIGN=9\n");
        Strings expected = c.increments;
        expected.push_back("after");
        EXPECT_EQ(expected, childNames(section(root, "increments")));
    }
}

// Old-format and unsigned lines, runs of blanks and TABs, and names that hold a
// keyword: every field lands where the line puts it.
TEST_F(FlexLicConverterTest, FieldsOfEveryLineLayout) {
    struct Case {
        const char* name;
        std::string line;
        const char* section;
        const char* entry;
        Attributes expected;
    };
    const Attributes fields = {
        {"vendor", "v"}, {"version", "1.0"}, {"expires", "permanent"}, {"licenses", "4"}};
    // insert leaves names that are already present alone, so this can add attributes to the common
    // fields but not replace one of them.
    auto with = [&fields](const Attributes& more) {
        Attributes all = fields;
        all.insert(more.begin(), more.end());
        return all;
    };
    // The first token after the license count that is not a pair becomes "key", in the old format
    // too. Blanks and TABs separate fields in runs of any length, except inside quotes, where they
    // belong to the value. A key must match as a whole name: SUITE_DUP_GROUP=UHV contains
    // "DUP_GROUP=UHV" but must not change DUP_GROUP, whichever of the two comes first.
    const std::vector<Case> cases = {
        {"positional fields only", "FEATURE f v 1.0 permanent 4 ABCDEF0123", "increments", "f",
         with({{"key", "ABCDEF0123"}})},
        {"positional fields only, old format", "INCREMENT f v 1.0 permanent 4 ABCDEF0123 \"\" ANY",
         "increments", "f", with({{"key", "ABCDEF0123"}})},
        {"positional fields only, continued", "FEATURE f v 1.0 \\\n  permanent 4", "increments",
         "f", fields},
        {"two blanks in a server line",
         "SERVER  host  hostid 27000",
         "servers",
         "host",
         {{"key", "hostid"}, {"port", "27000"}}},
        {"TABs in a vendor line",
         "VENDOR\tacmed \t /opt/acmed",
         "vendors",
         "acmed",
         {{"lmd", "/opt/acmed"}}},
        {"runs of blanks and TABs between fields",
         "FEATURE\tf  v\t\t1.0 \t permanent    4\tSIGN=AB", "increments", "f",
         with({{"SIGN", "AB"}})},
        {"TAB between pairs", "FEATURE f v 1.0 permanent 4 ISSUED=1-jan-2020\tSIGN=AB",
         "increments", "f", with({{"ISSUED", "1-jan-2020"}, {"SIGN", "AB"}})},
        {"TAB inside a quoted value", "FEATURE f v 1.0 permanent 4 NOTICE=\"a\tb\" SIGN=AB",
         "increments", "f", with({{"NOTICE", "a\tb"}, {"SIGN", "AB"}})},
        {"a longer name ending in a key after it",
         "FEATURE f v 1.0 permanent 4 DUP_GROUP=UH SUITE_DUP_GROUP=UHV SIGN=AB", "increments", "f",
         with({{"DUP_GROUP", "UH"}, {"SIGN", "AB"}})},
        {"a longer name ending in a key before it",
         "FEATURE f v 1.0 permanent 4 ISSUED=1-jan-2020 SUITE_DUP_GROUP=UHV DUP_GROUP=UH SIGN=AB",
         "increments", "f", with({{"ISSUED", "1-jan-2020"}, {"DUP_GROUP", "UH"}, {"SIGN", "AB"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlexLicConverter converter;
        const Node root = loadText(converter, c.line + "\n");
        ASSERT_EQ((Strings{c.entry}), childNames(section(root, c.section)));
        const Attributes attributes = entry(root, c.section, c.entry).getAttributes();
        // Only the listed attributes are checked; further ones in the entry do not fail the test.
        // An absent attribute is reported as "(none)", because at() would throw for it.
        for (const auto& [name, value] : c.expected) {
            EXPECT_EQ(value, attributes.count(name) ? attributes.at(name) : "(none)") << name;
        }
    }
}

// An unsigned INCREMENT of positional fields alone adds its licenses to those of a
// signed FEATURE.
TEST_F(FlexLicConverterTest, PositionalOnlyIncrementsCountInTheTotal) {
    FlexLicConverter converter;
    const Node root = loadText(converter, "FEATURE f v 1.0 permanent 4 ISSUED=1-jan-2020 SIGN=AB\n"
                                          "INCREMENT f v 1.0 permanent 6 ABCDEF0123\n");
    converter.postProcessIncrements();
    EXPECT_EQ("10", entry(root, "increments", "f").getAttribute("licenses"));
}

TEST_F(FlexLicConverterTest, QuotedValuesKeepKeywordsAndBlanks) {
    FlexLicConverter converter;
    const Node root = loadText(converter, "FEATURE f v 1.0 permanent 1 NOTICE=\"SIGN=fake "
                                          "SUPERSEDE\" VENDOR_STRING=\"ppu:2 customer:X\"\n");
    const Node f = entry(root, "increments", "f");
    EXPECT_EQ("SIGN=fake SUPERSEDE", f.getAttribute("NOTICE"));
    // A key inside quotes is part of the value. Taken as a pair, it would give the increment a
    // signature, and the merge would then treat it as a signed line.
    EXPECT_FALSE(f.hasAttribute("SIGN"));
    // SUPERSEDE anywhere in the line marks the increment.
    EXPECT_EQ("true", f.getAttribute("SUPERSEDE"));
    converter.postProcessIncrements();
    // Read from the tree again, because f was fetched before the increments were merged. The two
    // parts of VENDOR_STRING may come in either order: here ppu stands first, in basic.lic
    // customer does.
    EXPECT_EQ("2", entry(root, "increments", "f").getAttribute("ppu"));
    EXPECT_EQ("X", entry(root, "increments", "f").getAttribute("customer"));
}

TEST_F(FlexLicConverterTest, ContinuedLinesJoinAndLoseEveryBackslash) {
    struct Case {
        const char* name;
        std::string text;
        Attributes attributes;
    };
    // A backslash at the end of a line joins the next one, with either kind of line end, and an
    // empty line in between does not break the entry. Backslashes are removed everywhere and not
    // only at line ends, so "C:\licenses\a b" is stored as "C:licensesa b".
    const std::vector<Case> cases = {
        {"an empty line inside the entry",
         "FEATURE f v 1.0 permanent 1 \\\n\n\tSIGN=1\n",
         {{"vendor", "v"},
          {"version", "1.0"},
          {"expires", "permanent"},
          {"licenses", "1"},
          {"SIGN", "1"}}},
        {"positional fields continued",
         "INCREMENT f v \\\r\n  1.0 permanent 3 \\\r\n SN=9\r\n",
         {{"vendor", "v"},
          {"version", "1.0"},
          {"expires", "permanent"},
          {"licenses", "3"},
          {"SN", "9"}}},
        {"backslashes inside values",
         "FEATURE f v 1.0 permanent 1 NOTICE=\"C:\\licenses\\a b\" SIGN=1\n",
         {{"vendor", "v"},
          {"version", "1.0"},
          {"expires", "permanent"},
          {"licenses", "1"},
          {"NOTICE", "C:licensesa b"},
          {"SIGN", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlexLicConverter converter;
        const Node root = loadText(converter, c.text);
        EXPECT_EQ((Strings{"f"}), childNames(section(root, "increments")));
        // Compares the whole set of attributes, so a stray one left over from joining the lines
        // would show up.
        EXPECT_EQ(c.attributes, entry(root, "increments", "f").getAttributes());
    }
}

TEST_F(FlexLicConverterTest, AContinuationAtTheEndOfTheTextDropsTheEntry) {
    FlexLicConverter converter;
    // The second entry is continued twice, and the text ends while it is still waiting for a line.
    // It is never completed and so adds no node, although its fields and signature are already
    // there. The finished entry before it is not affected.
    const Node root = loadText(converter, "FEATURE kept v 1.0 permanent 1 SIGN=1\n"
                                          "FEATURE lost v 1.0 permanent 1 \\\n"
                                          "\tSIGN=2 \\\n");
    EXPECT_EQ((Strings{"kept"}), childNames(section(root, "increments")));
}

TEST_F(FlexLicConverterTest, OnlyCommentsAndEmptyLinesGiveEmptySections) {
    FlexLicConverter converter;
    // A line of blanks counts as empty, and "#" starts a comment even with a keyword directly
    // behind it.
    const Node root = loadText(converter, "# comment\n\n   \n#FEATURE f v 1 permanent 1 SIGN=1\n");
    EXPECT_EQ((Strings{"servers", "vendors", "packages", "increments"}), childNames(root));
    for (const Node& child : root.getChildren()) {
        EXPECT_EQ(0u, child.childCount());
    }
    FlexLicConverter empty;
    // Even an empty text gives the four sections, so callers can look them up without checking
    // first.
    EXPECT_EQ(4u, loadText(empty, "").childCount());
}

TEST_F(FlexLicConverterTest, TheTreeOutlivesItsConverter) {
    Node tree;
    {
        auto converter = std::make_unique<FlexLicConverter>();
        tree = load(*converter, {licenseFixture("basic.lic")});
        // Merges after the tree was assigned outside the block. The result is visible there and
        // stays readable once the converter is gone, so the nodes must not depend on the
        // converter's lifetime.
        converter->postProcessIncrements();
    }
    EXPECT_EQ("10", entry(tree, "increments", "solver").getAttribute("licenses"));

    // Two converters at once never touch each other's trees.
    FlexLicConverter first;
    FlexLicConverter second;
    const Node a = load(first, {licenseFixture("packages.lic")});
    const Node b = load(second, {licenseFixture("second.lic")});
    EXPECT_EQ(licenseFixture("packages.lic"), a.getName());
    EXPECT_EQ(licenseFixture("second.lic"), b.getName());
}

TEST_F(FlexLicConverterTest, ThousandsOfIncrementsCombineIntoOneNodePerFeature) {
    std::string text;
    const int features = 50;
    const int perFeature = 200;
    // The features take turns, so the increments of one feature stand 50 entries apart and the
    // merge cannot rely on neighbours. Each signature combines feature and round, as in "S3_17",
    // so none repeats and none is left out as a duplicate.
    for (int i = 0; i < perFeature; ++i) {
        for (int f = 0; f < features; ++f) {
            text += "INCREMENT feat" + std::to_string(f) + " acmed 1.0 permanent 2 \\\n\tSIGN=S" +
                    std::to_string(f) + "_" + std::to_string(i) + "\n";
        }
    }
    FlexLicConverter converter;
    const Node root = loadText(converter, text);
    EXPECT_EQ(static_cast<size_t>(features * perFeature), section(root, "increments").childCount());
    converter.postProcessIncrements();
    const Node increments = section(root, "increments");
    ASSERT_EQ(static_cast<size_t>(features), increments.childCount());
    for (const Node& feature : increments.getChildren()) {
        // The 10000 entries shrink to 50 nodes, each with 200 * 2 = 400 licenses.
        EXPECT_EQ(std::to_string(2 * perFeature), feature.getAttribute("licenses"));
    }
}
