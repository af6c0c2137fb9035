// Start-up of the patcher: logging, brackwen.conf, collectors and the settings of
// the patching step.
#include "tests/programs/utilities/brackwen/BrackwenTree.h"

#include <gtest/gtest.h>

using namespace BrackwenTest;
using Veltra::Brackwen;

namespace {

// Every test gets its own tree and environment, because GoogleTest builds a new fixture object for
// each TEST_F. A test first writes programs and a configuration into the tree, then runs init on a
// local Brackwen and checks its getters or the log.
class BrackwenInitTest : public ::testing::Test {
protected:
    BrackwenTree tree_;
    // Must stay declared after tree_: members are constructed in declaration order and this one
    // takes the tree as its argument. Destruction runs the other way, so the environment goes
    // before the tree it was built from.
    BrackwenTree::Environment environment_{tree_};
};

} // namespace

TEST_F(BrackwenInitTest, CollectorsAndDefaultsAreRead) {
    tree_.writeCollector("flexcol");
    tree_.writeCollector("daily");
    tree_.writeCollector("forever");
    CollectorEntry lum = collector("forever", "P0D");
    lum.type = "lum";
    // Cleared so that the 60 expected below does not come from a timeout set by this test.
    tree_.collectorTimeout.clear();
    tree_.writeConfiguration({collector("flexcol"), collector("daily", "P1D"), lum});

    Brackwen brackwen;
    ASSERT_TRUE(tree_.init(brackwen));
    std::vector<std::string> read;
    for (const Brackwen::Collector& c : brackwen.getCollectors()) {
        // Joins the fields into one string per collector, so a single vector comparison checks
        // names, paths, types, expiry and also the order of the collectors.
        read.push_back(c.name + "|" + c.executable + "|" + c.type + "|" + c.sourceDirectory + "|" +
                       std::to_string(c.expiry));
        EXPECT_TRUE(fs::is_directory(c.sourceDirectory)) << c.sourceDirectory;
    }
    // Expiry is held in seconds: P1D becomes 86400 and P0D becomes 0. The flexcol entry, created
    // here without a period, is expected at 172800, which is two days. The order is that of the
    // configuration entries, not alphabetical.
    EXPECT_EQ(
        (std::vector<std::string>{
            "flexcol|" + tree_.path("bin/flexcol") + "|flex|" + tree_.sourceDir("flexcol") +
                "|172800",
            "daily|" + tree_.path("bin/daily") + "|flex|" + tree_.sourceDir("daily") + "|86400",
            "forever|" + tree_.path("bin/forever") + "|lum|" + tree_.sourceDir("forever") + "|0"}),
        read);
    EXPECT_EQ(60, brackwen.getCollectorTimeout());
    EXPECT_EQ(tree_.path("conf") + "/", brackwen.getConfigurationDirectory());
    EXPECT_EQ(tree_.path("bin") + "/", brackwen.getBinDirectory());
    EXPECT_EQ(tree_.path("bin/wrenfold"), brackwen.getWrenfoldProgram());
    EXPECT_EQ("%servers%;%vendor%", brackwen.getProductNameFormat());
    EXPECT_EQ(",", brackwen.getServersSeparator());
    EXPECT_EQ(Brackwen::CASE_LOWER, brackwen.getNameCase());
    EXPECT_TRUE(brackwen.runsCollectors());
    EXPECT_FALSE(brackwen.usesLicenseUseFilter());
    EXPECT_FALSE(brackwen.usesFqdnNames());
    EXPECT_FALSE(brackwen.fullSimpleFlexCheck());
}

TEST_F(BrackwenInitTest, SettingsOfThePatchingStepAreRead) {
    tree_.writeCollector("flexcol");
    tree_.collectorTimeout = "7";
    // The rule named second is deliberately written before first, so that the checks on the rules
    // can tell file order from name order.
    tree_.writeConfiguration(
        {collector("flexcol")},
        "    use-fqdn-names (Bool) = \"true\" { }\n"
        "    full-simple-flex-check (Bool) = \"yes\" { }\n"
        "    wrenfold (FileName) = \"/nowhere/wrenfold-custom\" { }\n"
        "    product-name () = \"\" {\n"
        "        format (String) = \"%vendor%@%servers+ports%\" { }\n"
        "        servers-separator (String) = \";\" { }\n"
        "        case (String) = \"UPPER\" { }\n"
        "    }\n"
        "    fixed-configuration () = \"\" { flex () = \"\" {\n"
        "        lmutil (String) = \"/opt/bin/lmutil\" { }\n"
        "        interval (String) = \"P10M\" { }\n"
        "    } }\n"
        "    product-configuration () = \"\" { flex () = \"\" {\n"
        "        second () = \"\" { product-name (String) = \"b*\" { }\n"
        "            details () = \"\" { offset (String) = \"P1M\" { } } }\n"
        "        first () = \"\" { details () = \"\" { token-based (String) = \"false\" { } } }\n"
        "    } }\n");

    Brackwen brackwen;
    // The option "-!" is what makes runsCollectors() false here; the previous test passes no
    // options and expects true.
    ASSERT_TRUE(tree_.init(brackwen, {"-!"}));
    EXPECT_FALSE(brackwen.runsCollectors());
    EXPECT_EQ(7, brackwen.getCollectorTimeout());
    EXPECT_TRUE(brackwen.usesFqdnNames());
    // The value "yes" does not count as true, whereas "true" switched on use-fqdn-names just
    // above.
    EXPECT_FALSE(brackwen.fullSimpleFlexCheck());
    // The configured path is returned as written, and init succeeds although the path lies outside
    // the tree and no program was put there.
    EXPECT_EQ("/nowhere/wrenfold-custom", brackwen.getWrenfoldProgram());
    EXPECT_EQ("%vendor%@%servers+ports%", brackwen.getProductNameFormat());
    EXPECT_EQ(";", brackwen.getServersSeparator());
    EXPECT_EQ(Brackwen::CASE_UPPER, brackwen.getNameCase());
    // Fixed settings stay text under their product type: the interval remains "P10M" and is not
    // turned into seconds as a collector's expiry is.
    EXPECT_EQ(
        (std::map<std::string, std::string>{{"interval", "P10M"}, {"lmutil", "/opt/bin/lmutil"}}),
        brackwen.getFixedConfiguration().at("flex"));
    // Rules keep the order of the file, so index 0 is the entry second with its pattern "b*".
    const std::vector<Veltra::ProductRule>& rules = brackwen.getProductConfiguration().at("flex");
    ASSERT_EQ(2u, rules.size());
    EXPECT_EQ("b*", rules[0].productName);
    EXPECT_EQ((std::map<std::string, std::string>{{"offset", "P1M"}}), rules[0].details);
    // The entry first has no product-name, which leaves the pattern empty; the entry's own name is
    // not used in its place.
    EXPECT_EQ("", rules[1].productName);
    EXPECT_EQ((std::map<std::string, std::string>{{"token-based", "false"}}), rules[1].details);
}

TEST_F(BrackwenInitTest, ExcludedDaemonsAreLowerCasedAndSplitAtEveryComma) {
    struct Case {
        const char* value; // null: no entry
        std::vector<std::string> daemons;
    };
    // Blanks at the two ends of the whole value disappear, but one after a comma stays part of the
    // name: "  a, b  " gives "a" and " b". Two commas in a row give an empty name, and without the
    // entry the list is empty.
    const std::vector<Case> cases = {
        {"CADVEND,DESIGND", {"cadvend", "designd"}},
        {"a,,b", {"a", "", "b"}},
        {"  a, b  ", {"a", " b"}},
        {"single", {"single"}},
        {nullptr, {}},
    };
    tree_.writeCollector("flexcol");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(none)" : c.value);
        std::string extra;
        if (c.value != nullptr) {
            extra = std::string("    excludeDaemons (String) = \"") + c.value + "\" { }\n";
        }
        // Replaces the configuration of the previous case; the Brackwen object is also new in each
        // pass, so no list carries over.
        tree_.writeConfiguration({collector("flexcol")}, extra);
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen));
        EXPECT_EQ(c.daemons, brackwen.getExcludedDaemons());
        // An excludeDaemons list alone does not switch on the licence use filter; that takes a
        // daemon-exclude-file entry, as the next test shows.
        EXPECT_FALSE(brackwen.usesLicenseUseFilter());
    }
}

// A filter file that cannot be read still puts the (empty) filter in charge.
TEST_F(BrackwenInitTest, AConfiguredFilterFileIsUsedEvenWhenUnreadable) {
    tree_.writeCollector("flexcol");
    // Both kinds of exclusion are configured at once. The file entry wins even though the file
    // does not exist, so "cadvend" must not appear in the excluded daemons.
    tree_.writeConfiguration(
        {collector("flexcol")},
        "    daemon-exclude-file (FileName) = " + quoted(tree_.path("missing.filter")) +
            " { }\n    excludeDaemons (String) = \"cadvend\" { }\n");
    {
        // The inner block destroys the Brackwen object before the log is examined, so the check
        // covers everything logged during its lifetime.
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen));
        EXPECT_TRUE(brackwen.usesLicenseUseFilter());
        EXPECT_TRUE(brackwen.getExcludedDaemons().empty());
    }
    EXPECT_TRUE(tree_.logged("WARNING", 6));
}

TEST_F(BrackwenInitTest, NameCaseWordsAreReadInAnyCase) {
    struct Case {
        const char* value;
        int nameCase;
        bool warned;
    };
    // An unknown word such as "camel" does not make init fail: it falls back to lower case and
    // logs WARNING 28. The known words must not log that warning.
    const std::vector<Case> cases = {
        {"upper", Brackwen::CASE_UPPER, false},
        {"Lower", Brackwen::CASE_LOWER, false},
        {"CAPITALIZED", Brackwen::CASE_CAPITALIZED, false},
        {"camel", Brackwen::CASE_LOWER, true},
    };
    tree_.writeCollector("flexcol");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Drops the log of the previous case, so a warning logged there cannot be counted for this
        // one. In the first pass a missing file is harmless, as remove then just returns false.
        fs::remove(tree_.path("log/BrackwenDebugLog.log"));
        tree_.writeConfiguration({collector("flexcol")},
                                 std::string("    product-name () = \"\" { case (String) = \"") +
                                     c.value + "\" { } }\n");
        {
            Brackwen brackwen;
            ASSERT_TRUE(tree_.init(brackwen));
            EXPECT_EQ(c.nameCase, brackwen.getNameCase());
        }
        EXPECT_EQ(c.warned, tree_.logged("WARNING", 28));
    }
}

TEST_F(BrackwenInitTest, NameCaseConversions) {
    tree_.writeCollector("flexcol");
    struct Case {
        const char* word;
        const char* converted;
        // The same with placeholders, which keep their spelling.
        const char* withPlaceholders;
    };
    // Text between percent signs keeps its spelling only if it looks like a placeholder. "%x y%"
    // contains a blank and is converted like ordinary text, giving "%X Y%" in upper case, and the
    // single percent sign in "50%" is simply kept. Capitalizing raises a letter at the start of
    // the string or after a blank, but not after a dot or a percent sign: "LicSrv1.Example.ORG"
    // becomes "Licsrv1.example.org" and "%x y%" becomes "%x Y%".
    const std::vector<Case> cases = {
        {"upper", "LICSRV1.EXAMPLE.ORG", "LICSRV1;%vendor%;%servers+ports%;%X Y%;50%"},
        {"lower", "licsrv1.example.org", "licsrv1;%vendor%;%servers+ports%;%x y%;50%"},
        {"capitalized", "Licsrv1.example.org", "Licsrv1;%vendor%;%servers+ports%;%x Y%;50%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        tree_.writeConfiguration({collector("flexcol")},
                                 std::string("    product-name () = \"\" { case (String) = \"") +
                                     c.word + "\" { } }\n");
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen));
        std::string name = "LicSrv1.Example.ORG";
        // The conversion works in place on the string passed in, so each input needs its own
        // variable.
        brackwen.applyNameCase(name);
        EXPECT_EQ(c.converted, name);
        std::string format = "LicSrv1;%vendor%;%servers+ports%;%x y%;50%";
        brackwen.applyNameCase(format);
        EXPECT_EQ(c.withPlaceholders, format);
    }
}

TEST_F(BrackwenInitTest, UnusableCollectorsAreSkipped) {
    tree_.writeCollector("good");
    // This program does exist, so the empty type set below is the reason the entry is dropped.
    tree_.writeCollector("notype");
    // A directory stands where the program is expected: the path exists but cannot be run as a
    // collector.
    fs::create_directories(tree_.path("bin/adirectory"));
    CollectorEntry noExe = collector("noexe");
    noExe.exe.clear();
    CollectorEntry noType = collector("notype");
    noType.type.clear();
    // Its source directory cannot be made: a file has that name.
    tree_.writeCollector("blocked");
    tree_.write(tree_.path("sources/blocked"), "");
    // The usable entry comes last, so the test also proves that init goes on after each bad one.
    tree_.writeConfiguration({collector("missing"), noExe, noType, collector("adirectory"),
                              collector("blocked"), collector("good")});
    {
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen));
        ASSERT_EQ(1u, brackwen.getCollectors().size());
        EXPECT_EQ("good", brackwen.getCollectors().front().name);
    }
    // Severity and number together identify a message, which is why WARNING 2 and ERROR 2 are
    // checked separately.
    EXPECT_TRUE(tree_.logged("WARNING", 19));
    EXPECT_TRUE(tree_.logged("WARNING", 2));
    EXPECT_TRUE(tree_.logged("ERROR", 2));
    EXPECT_TRUE(tree_.logged("ERROR", 4));
    // NOTICE 25 is expected in the next test when no usable collector remains, so it must be
    // absent while "good" is left.
    EXPECT_FALSE(tree_.logged("NOTICE", 25));
}

// One way to make init fail: prepare sets up a fresh tree, and severity and number give the
// message that must then be in the log.
struct FailureCase {
    const char* name;
    std::function<void(BrackwenTree&)> prepare;
    const char* severity;
    int number;
};

TEST_F(BrackwenInitTest, InitFailsWhenTheProgramCannotRun) {
    // Writes a setup that init accepts, for a case that afterwards breaks a single thing in it.
    auto plain = [](BrackwenTree& tree) {
        tree.writeCollector("flexcol");
        tree.writeConfiguration({collector("flexcol")});
    };
    const std::vector<FailureCase> cases = {
        {"no usable collector",
         [](BrackwenTree& tree) { tree.writeConfiguration({collector("missing")}); }, "NOTICE", 25},
        {"no collection",
         [](BrackwenTree& tree) {
             // Written by hand instead of through writeConfiguration, so that the file holds the
             // directories but no collection at all.
             tree.write(tree.configurationPath(),
                        "Veltra (String) = \"\" { directories () = \"\" {\n"
                        "    conf (DirName) = " +
                            quoted(tree.path("conf")) + " { }\n    bin (DirName) = " +
                            quoted(tree.path("bin")) + " { }\n} }\n");
         },
         "ERROR", 18},
        {"no directory keys",
         [](BrackwenTree& tree) {
             tree.writeCollector("flexcol");
             tree.writeConfiguration({collector("flexcol")}, "", false);
         },
         "FATAL", 2},
        {"configuration directory cannot be made",
         [](BrackwenTree& tree) {
             tree.writeCollector("flexcol");
             // An ordinary file takes the name of the parent directory, so "blocked/conf" cannot
             // be created beneath it.
             tree.write(tree.path("blocked"), "");
             tree.confDirectory = tree.path("blocked/conf");
             tree.writeConfiguration({collector("flexcol")});
         },
         "FATAL", 4},
        {"no bin directory",
         [](BrackwenTree& tree) {
             tree.binDirectory = tree.path("nothing-here");
             tree.writeConfiguration({collector("flexcol")});
         },
         "FATAL", 17},
        {"no wrenfold",
         [&plain](BrackwenTree& tree) {
             plain(tree);
             // Init also accepts bin/veltra_wrenfold, as the next test shows, so this case works
             // only while the tree does not contain that program either.
             fs::remove(tree.path("bin/wrenfold"));
         },
         "FATAL", 30},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own tree and environment instead of the fixture's, so neither leftover
        // files nor messages of an earlier case can satisfy its check.
        BrackwenTree tree;
        BrackwenTree::Environment environment(tree);
        c.prepare(tree);
        {
            Brackwen brackwen;
            EXPECT_FALSE(tree.init(brackwen));
        }
        EXPECT_TRUE(tree.logged(c.severity, c.number)) << tree.debugLog();
    }
}

TEST_F(BrackwenInitTest, TheSecondBuilderNameIsTriedWhenTheFirstIsMissing) {
    tree_.writeCollector("flexcol");
    tree_.writeConfiguration({collector("flexcol")});
    // Renaming leaves no program under the first name, so init can succeed only by finding the
    // second.
    fs::rename(tree_.path("bin/wrenfold"), tree_.path("bin/veltra_wrenfold"));
    Brackwen brackwen;
    ASSERT_TRUE(tree_.init(brackwen));
    EXPECT_EQ(tree_.path("bin/veltra_wrenfold"), brackwen.getWrenfoldProgram());
}

// Without option c the file is brackwen.conf in the suite configuration directory.
TEST_F(BrackwenInitTest, TheDefaultConfigurationFileIsInTheSuiteConfigurationDirectory) {
    tree_.writeCollector("flexcol");
    tree_.writeConfiguration({collector("flexcol")});
    const char* argv[] = {"brackwen"};
    {
        Brackwen brackwen;
        // Calls init directly with nothing but the program name, so no option tells it which file
        // to read.
        EXPECT_TRUE(brackwen.init(1, argv));
    }
    // Removing the file makes the identical call fail, which proves that the first run really read
    // this file.
    fs::remove(tree_.configurationPath());
    {
        Brackwen brackwen;
        EXPECT_FALSE(brackwen.init(1, argv));
    }
    EXPECT_TRUE(tree_.logged("FATAL", 2));
}
