/*
 * Checks how LicenseUseFilter reads include and exclude rules from files or single lines and
 * decides whether a value, such as a vendor or feature name, is included. Rules are tried in order
 * and the first one that applies to this machine and matches the value decides; with no such rule
 * the value is included. The fixture installs a fake host, so conditions on the client's host,
 * user, system and groups have known answers. A test that changes the host afterwards resets
 * SystemQuery before asking again. Log expectations go through a recorder that listens on the
 * message bus and must exist before the call it observes.
 */
#include "shared/library/licensedata/LicenseUseFilter.h"

#include "libraries/corelib/source/DateTime.h"
#include "libraries/corelib/source/ImsAgent.h"
#include "libraries/corelib/source/ImsMessage.h"
#include "libraries/corelib/source/Logger.h"
#include "libraries/corelib/source/SystemQuery.h"
#include "libraries/platform/source/FakeHostFacts.h"
#include "libraries/platform/source/HostFacts.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using Veltra::FilterRule;
using Veltra::LicenseUseFilter;
using VeltraCorelib::SystemQuery;

namespace {

// Collects the records of the filter's logger published on the bus.
class FilterLogRecorder : public VeltraCorelib::ImsAgent {
public:
    // The hook is set in the constructor, so recording covers what is logged from the creation of
    // the object onwards.
    FilterLogRecorder() : ImsAgent("recorder") { setMessageHook(false, "debug", "", "", 0); }

    int32_t handleHookMessage(uint64_t, VeltraCorelib::ImsMessage& message) override {
        // Other messages may pass the hook too. The cast gives null for a parameter that is not a
        // log record, and the logger name then drops records of other loggers.
        auto* record =
            dynamic_cast<VeltraCorelib::Logger::LogMessageParameter*>(message.getParameter());
        if (record != nullptr && record->loggerName == "LicenseUse") {
            texts.push_back(record->text);
        }
        return Handled;
    }
    int32_t handleMessage(VeltraCorelib::ImsMessage&) override { return Handled; }

    // Compares only the start of each record, so a test can name a message up to its opening brace
    // and leave the variable part, such as a path, out of the expectation.
    bool saw(const std::string& start) const {
        for (const std::string& text : texts) {
            if (text.compare(0, start.size(), start) == 0) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> texts;
};

// A fake machine: build7 in work group corp, user alice in the local group staff.
class LicenseUseFilterTest : public ::testing::Test {
protected:
    VeltraTest::TempDir temp;
    // Must be declared after temp, whose path it uses: members are built in declaration order and
    // destroyed in reverse, so the guard is also gone before the directory.
    VeltraTest::EnvGuard registry{"VELTRA_REGISTRY_ROOT", temp.path() + "/registry"};
    // Shared with HostFacts, so a test can still change the machine through this pointer after
    // SetUp() has installed it.
    std::shared_ptr<VeltraPlatform::FakeHostFacts> host =
        std::make_shared<VeltraPlatform::FakeHostFacts>();
    LicenseUseFilter filter;

    void SetUp() override {
        host->computer = "build7";
        host->workstation = "corp";
        host->user = "alice";
        host->family = "linux";
        host->version = std::make_pair(6u, 1u);
        host->machineName = "x86_64";
        host->groups = {{"staff", {"alice", "bob"}}, {"wheel", {"root"}}, {"empty", {}}};
        VeltraPlatform::HostFacts::install(host);
        // Comes after the install, so that queries made by the test start from the fake host and
        // not from answers gathered earlier.
        SystemQuery::reset();
    }

    // Both the query state and the installed host are global, so they are put back here; otherwise
    // the next test in the process would see build7 and alice.
    void TearDown() override {
        SystemQuery::reset();
        VeltraPlatform::HostFacts::reset();
    }

    // Each call overwrites the same rules.txt. As clear defaults to true, the new rules replace
    // those loaded before, which lets the table tests reuse one filter without rules piling up
    // from case to case.
    bool loadText(const std::string& text, bool clear = true) {
        return filter.loadFilterFile(temp.write("rules.txt", text), clear);
    }
};

TEST_F(LicenseUseFilterTest, MethodNamesInIndexOrder) {
    // The position in this list is the index that getMethodIndex() returns: 22 names, counted from
    // 0, so "vendor" is 1 and "end" is 21. Lookup ignores case and surrounding blanks, and an
    // unknown name gives -1.
    const std::vector<std::string> expected = {"customer-id", "vendor",       "package",
                                               "product",     "feature",      "feature-version",
                                               "component",   "lmgrd",        "domain",
                                               "host",        "user",         "server",
                                               "arch",        "os",           "client-domain",
                                               "client-host", "client-user",  "client-arch",
                                               "client-os",   "client-group", "start",
                                               "end"};
    EXPECT_EQ(expected, filter.getMethodNames());
    EXPECT_EQ(1, filter.getMethodIndex("vendor"));
    EXPECT_EQ(1, filter.getMethodIndex(" Vendor "));
    EXPECT_EQ(21, filter.getMethodIndex("end"));
    EXPECT_EQ(-1, filter.getMethodIndex("colour"));
}

TEST_F(LicenseUseFilterTest, WithoutRulesEverythingIsIncluded) {
    EXPECT_TRUE(filter.getRules().empty());
    EXPECT_TRUE(filter.isIncluded("vendor", "acme"));
    EXPECT_TRUE(filter.isIncluded("feature", ""));
    EXPECT_TRUE(filter.isIncluded("colour", "red"));
}

TEST_F(LicenseUseFilterTest, FirstMatchingRuleDecides) {
    struct Case {
        const char* rules;
        const char* method;
        const char* value;
        bool included;
    };
    // With "exclude vendor=a*" before "include vendor=ab", the value "ab" is excluded, because the
    // first rule already matches and the more exact second one is not reached. The value "b"
    // matches neither rule and is included by default.
    const Case cases[] = {
        // Action word and vendor pattern in capitals: the vendor pattern is lower-cased.
        {"Include vendor=ABC*\nexclude vendor=*", "vendor", "abc", true},
        {"Include vendor=ABC*\nexclude vendor=*", "vendor", "abcd", true},
        {"Include vendor=ABC*\nexclude vendor=*", "vendor", "xyz", false},
        {"exclude vendor=a*\ninclude vendor=ab", "vendor", "ab", false},
        {"exclude vendor=a*\ninclude vendor=ab", "vendor", "b", true},
        // A rule for another machine is passed over; later rules are tried.
        {"exclude vendor=abc,client-host=otherpc\ninclude vendor=abc\nexclude vendor=*", "vendor",
         "abc", true},
        {"exclude vendor=abc,client-host=build?\ninclude vendor=abc", "vendor", "abc", false},
        // A rule that sets only a feature pattern never answers a vendor question.
        {"exclude feature=x*", "vendor", "abc", true},
        {"exclude feature=x*", "feature", "xyz", false},
        {"exclude feature=x*", "feature", "yx", true},
        // Only the vendor pattern is lower-cased; values and other patterns keep case.
        {"exclude feature=ABC", "feature", "abc", true},
        {"exclude feature=ABC", "feature", "ABC", false},
        {"exclude vendor=abc", "vendor", "ABC", true},
        {"exclude feature=a?c", "feature", "abc", false},
        {"exclude feature=a?c", "feature", "ac", true},
        // The longer of two method names sharing a start is read as itself.
        {"exclude feature-version=2.*", "feature-version", "2.1", false},
        {"exclude feature-version=2.*", "feature", "2.1", true},
        {"exclude customer-id=C-1*", "customer-id", "C-100", false},
        {"exclude client-host=build7,host=lic*", "host", "licsrv", false},
        // The last pair of a method wins; unknown methods are ignored.
        {"exclude vendor=abc,vendor=xyz", "vendor", "abc", true},
        {"exclude vendor=abc,vendor=xyz", "vendor", "xyz", false},
        {"exclude colour=red,vendor=abc", "vendor", "abc", false},
        {"exclude colour=red", "colour", "red", true},
        // The method asked for is trimmed and lower-cased.
        {"exclude vendor=abc", " Vendor", "abc", false},
        // "start" and "end" hold dates, never patterns.
        {"exclude start=2024-01-01T00:00:00", "start", "2024-01-01T00:00:00", true},
        // An empty pattern matches only an empty value.
        {"exclude vendor=abc", "feature", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + " / " + c.method + "=" + c.value);
        // Asserted rather than expected: if the load failed, the question below would be answered
        // by the wrong set of rules.
        ASSERT_TRUE(loadText(c.rules));
        EXPECT_EQ(c.included, filter.isIncluded(c.method, c.value));
    }
}

TEST_F(LicenseUseFilterTest, ClientConditionsMatchThisMachine) {
    struct Case {
        const char* conditions;
        bool applies;
    };
    // Each entry is appended to "exclude vendor=abc" and tells whether that rule applies on the
    // fake machine. The architecture is matched as amd64 although the host reports x86_64, and the
    // system as family, underscore and version, here linux_6.1 from "linux" and the pair 6 and 1.
    // All conditions given must hold together; an absent one does not restrict the rule.
    const Case cases[] = {
        {"", true},
        {",client-domain=corp", true},
        {",client-domain=other", false},
        {",client-host=build*", true},
        {",client-host=BUILD7", false},
        {",client-user=alice", true},
        {",client-user=bob", false},
        {",client-arch=amd64", true},
        {",client-arch=i?86", false},
        {",client-os=linux_6.*", true},
        {",client-os=windows*", false},
        {",client-domain=corp,client-host=build7,client-user=alice,client-arch=amd64,"
         "client-os=linux_6.1",
         true},
        {",client-domain=corp,client-host=build7,client-user=alice,client-arch=amd64,"
         "client-os=linux_5.0",
         false},
        // A failing condition holds the rule off, whatever matches after it.
        {",client-domain=other,client-host=build7,client-user=alice,client-arch=amd64,"
         "client-os=linux_6.1",
         false},
        {",client-host=build7,client-user=bob,client-arch=amd64", false},
        // Groups: one of the user's local groups must match.
        {",client-group=staff", true},
        {",client-group=st*", true},
        {",client-group=wheel", false},
        {",client-group=empty", false},
        {",client-host=build7,client-group=wheel", false},
        {",client-host=other,client-group=staff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conditions);
        ASSERT_TRUE(loadText(std::string("exclude vendor=abc") + c.conditions));
        ASSERT_EQ(1u, filter.getRules().size());
        EXPECT_EQ(c.applies, filter.isClientIncluded(filter.getRules().front()));
        // The rule excludes, so the answer is the reverse of applies: where the conditions hold,
        // "abc" is shut out, and where one fails, no rule is left and it is included.
        EXPECT_EQ(!c.applies, filter.isIncluded("vendor", "abc"));
    }
}

TEST_F(LicenseUseFilterTest, UserWithoutGroupsNeverMatchesAGroupCondition) {
    // Carol is in none of the fake host's groups. The pattern "*" would match any group name, but
    // there is no name to try it on, so the rule does not apply and "abc" stays included.
    host->user = "carol";
    SystemQuery::reset();
    ASSERT_TRUE(loadText("exclude vendor=abc,client-group=*"));
    EXPECT_TRUE(filter.isIncluded("vendor", "abc"));
}

TEST_F(LicenseUseFilterTest, LoadsAFileWithCommentsBlankLinesAndIndents) {
    ASSERT_TRUE(
        filter.loadFilterFile(VeltraTest::fixturePath("license-use-filter/rules.txt"), true));
    ASSERT_EQ(4u, filter.getRules().size());
    auto rule = filter.getRules().begin();
    EXPECT_EQ("exclude vendor=acme*,client-host=build?", rule->getRuleText());
    EXPECT_EQ(FilterRule::ActionExclude, rule->getAction());
    EXPECT_EQ("acme*", rule->getField(FilterRule::Vendor));
    EXPECT_EQ("build?", rule->getField(FilterRule::ClientHost));
    ++rule;
    EXPECT_EQ("include vendor=ACMEPRO", rule->getRuleText());
    EXPECT_EQ(FilterRule::ActionInclude, rule->getAction());
    // The rule text above keeps ACMEPRO as written, while the vendor field holds it in lower case;
    // matching uses the field.
    EXPECT_EQ("acmepro", rule->getField(FilterRule::Vendor));
    ++rule;
    EXPECT_EQ("old*", rule->getField(FilterRule::Feature));
    ++rule;
    EXPECT_EQ("2.*", rule->getField(FilterRule::FeatureVersion));
    EXPECT_EQ("C-100", rule->getField(FilterRule::CustomerId));
    EXPECT_EQ("", rule->getField(FilterRule::Feature));

    // On build7 the first rule holds for every acme vendor.
    EXPECT_FALSE(filter.isIncluded("vendor", "acmepro"));
    EXPECT_FALSE(filter.isIncluded("vendor", "legacy"));
    EXPECT_TRUE(filter.isIncluded("vendor", "zeta"));
    // The name "laptop" does not fit "build?", so the first rule is passed over and the acme
    // vendors are no longer excluded. The reset is needed for the filter to see the new computer
    // name.
    host->computer = "laptop";
    SystemQuery::reset();
    EXPECT_TRUE(filter.isIncluded("vendor", "acmepro"));
    EXPECT_TRUE(filter.isIncluded("vendor", "acme"));
}

TEST_F(LicenseUseFilterTest, CarriageReturnsDoNotReachTheValues) {
    ASSERT_TRUE(
        filter.loadFilterFile(VeltraTest::fixturePath("license-use-filter/crlf.txt"), true));
    ASSERT_EQ(2u, filter.getRules().size());
    // The vendor is the last thing on its line here, so a carriage return left on the line would
    // end up in this value and "zeta" would never match.
    EXPECT_EQ("zeta", filter.getRules().back().getField(FilterRule::Vendor));
    EXPECT_FALSE(filter.isIncluded("vendor", "acme1"));
}

// Method names in any case, blanks around values and a TAB after the action are
// read as meant; a method name only ending in a known one sets nothing.
TEST_F(LicenseUseFilterTest, RulesAsPeopleWriteThem) {
    struct Case {
        const char* line;
        const char* vendor;
        const char* feature;
    };
    const Case cases[] = {
        {"exclude Vendor=abc", "abc", ""},
        {"exclude VENDOR=abc,FEATURE=F*", "abc", "F*"},
        {"exclude vendor=abc ", "abc", ""},
        {"exclude vendor= abc\t,feature=f ", "abc", "f"},
        {"exclude\tvendor=abc", "abc", ""},
        {"exclude \t vendor=abc", "abc", ""},
        {"exclude feature=x, Vendor=abc", "abc", "x"},
        {"exclude client-vendor=abc", "", ""},
    };
    // A new filter for each line, so that front() is the rule just loaded. The rule text must come
    // back exactly as passed in, blanks and tabs included, although the fields are trimmed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LicenseUseFilter fresh;
        ASSERT_TRUE(fresh.loadRule(c.line));
        const FilterRule& rule = fresh.getRules().front();
        EXPECT_EQ(c.line, rule.getRuleText());
        EXPECT_EQ(c.vendor, rule.getField(FilterRule::Vendor));
        EXPECT_EQ(c.feature, rule.getField(FilterRule::Feature));
        // The vendor field is "abc" or empty in these cases. An empty pattern does not match
        // "abc", so the value is included exactly when the field is empty, as for
        // "client-vendor=abc", which must not be taken for "vendor".
        EXPECT_EQ(*c.vendor == '\0', fresh.isIncluded("vendor", "abc"));
    }

    ASSERT_TRUE(
        filter.loadFilterFile(VeltraTest::fixturePath("license-use-filter/spacing.txt"), true));
    EXPECT_EQ(4u, filter.getRules().size());
    EXPECT_FALSE(filter.isIncluded("vendor", "abc"));
    EXPECT_FALSE(filter.isIncluded("vendor", "def"));
    EXPECT_TRUE(filter.isIncluded("vendor", "ghi"));
    EXPECT_TRUE(filter.isIncluded("vendor", "zzz"));
}

TEST_F(LicenseUseFilterTest, UnreadableFileKeepsTheRules) {
    ASSERT_TRUE(loadText("exclude vendor=abc"));
    FilterLogRecorder recorder;
    // Clearing is requested, yet the old rule must survive: the filter may drop its rules only
    // once the file is known to be readable. The second call passes the directory itself, which
    // exists but cannot be read as a rule file.
    EXPECT_FALSE(filter.loadFilterFile(temp.file("missing.txt"), true));
    EXPECT_FALSE(filter.loadFilterFile(temp.path(), true));
    ASSERT_EQ(1u, filter.getRules().size());
    EXPECT_FALSE(filter.isIncluded("vendor", "abc"));
    EXPECT_TRUE(recorder.saw("@license-use-filter.load-filter-file.failed-to-load-file{"));
}

TEST_F(LicenseUseFilterTest, UnrecognizedLineLeavesNoRulesAtAll) {
    ASSERT_TRUE(loadText("exclude vendor=old"));
    FilterLogRecorder recorder;
    // Even with clear set to false, one bad line costs all rules, those loaded earlier as well as
    // those of this file. A caller that gets false here is left with a filter that includes
    // everything, unlike after an unreadable file, where the old rules stay in force.
    EXPECT_FALSE(
        filter.loadFilterFile(VeltraTest::fixturePath("license-use-filter/bad-action.txt"), false));
    EXPECT_TRUE(filter.getRules().empty());
    EXPECT_TRUE(filter.isIncluded("vendor", "old"));
    EXPECT_TRUE(filter.isIncluded("vendor", "acme1"));
    // One bad line gives two records: loadRule() reports the action word it does not know, and
    // loadFilterFile() then reports the rule as unrecognizable.
    EXPECT_TRUE(recorder.saw("@license-use-filter.load-rule.unknown-method{"));
    EXPECT_TRUE(recorder.saw("@license-use-filter.load-filter-file.unrecognizable-rule{"));
}

TEST_F(LicenseUseFilterTest, ClearChoosesBetweenAppendAndReplace) {
    const std::string first = temp.write("first.txt", "exclude vendor=one\n");
    const std::string second = temp.write("second.txt", "exclude vendor=two\n");
    ASSERT_TRUE(filter.loadFilterFile(first, true));
    // Appending keeps the rule for "one" next to the new one, giving two. The same file loaded
    // with clear set to true leaves one rule, and "one" is included again.
    ASSERT_TRUE(filter.loadFilterFile(second, false));
    EXPECT_EQ(2u, filter.getRules().size());
    EXPECT_FALSE(filter.isIncluded("vendor", "one"));
    ASSERT_TRUE(filter.loadFilterFile(second, true));
    EXPECT_EQ(1u, filter.getRules().size());
    EXPECT_TRUE(filter.isIncluded("vendor", "one"));
    EXPECT_FALSE(filter.isIncluded("vendor", "two"));
    // An empty file is a valid file with no rules: the load succeeds and, with clear set, empties
    // the filter.
    ASSERT_TRUE(filter.loadFilterFile(temp.write("empty.txt", ""), true));
    EXPECT_TRUE(filter.getRules().empty());
}

TEST_F(LicenseUseFilterTest, LoadRuleReadsActionAndPairs) {
    struct Case {
        const char* line;
        bool loaded;
        int action;
        const char* vendor;
    };
    // The action must be a whole word, in any case, so "excludes" is refused. What follows is
    // lenient: a bare action, a method without a value and empty pieces between commas all load
    // and leave the vendor empty or unaffected. Only the first equals sign splits a pair, so
    // "vendor=a=b" gives the value "a=b", and a blank inside a value is kept.
    const Case cases[] = {
        {"include vendor=abc", true, FilterRule::ActionInclude, "abc"},
        {"EXCLUDE vendor=abc", true, FilterRule::ActionExclude, "abc"},
        {"exclude", true, FilterRule::ActionExclude, ""},
        {"exclude ", true, FilterRule::ActionExclude, ""},
        {"exclude vendor=", true, FilterRule::ActionExclude, ""},
        {"exclude vendor", true, FilterRule::ActionExclude, ""},
        {"exclude ,,vendor=abc,", true, FilterRule::ActionExclude, "abc"},
        {"exclude vendor=a b", true, FilterRule::ActionExclude, "a b"},
        {"exclude vendor=a=b", true, FilterRule::ActionExclude, "a=b"},
        {"exclude\tvendor=abc", true, FilterRule::ActionExclude, "abc"},
        {"excludes vendor=abc", false, 0, ""},
        {"allow vendor=abc", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LicenseUseFilter fresh;
        EXPECT_EQ(c.loaded, fresh.loadRule(c.line));
        if (!c.loaded) {
            // A refused line must add nothing, not even an empty rule. The loop goes on to the
            // next case here because front() needs at least one rule.
            EXPECT_TRUE(fresh.getRules().empty());
            continue;
        }
        ASSERT_EQ(1u, fresh.getRules().size());
        const FilterRule& rule = fresh.getRules().front();
        EXPECT_EQ(c.line, rule.getRuleText());
        EXPECT_EQ(c.action, rule.getAction());
        EXPECT_EQ(c.vendor, rule.getField(FilterRule::Vendor));
    }
}

TEST_F(LicenseUseFilterTest, StartAndEndAreReadAsDates) {
    ASSERT_TRUE(
        filter.loadRule("exclude vendor=abc,start=2024-01-02T03:04:05,end=2024-12-31T23:59:59"));
    const FilterRule& rule = filter.getRules().front();
    // Both sides go through DateTime, so the test compares points in time and does not depend on
    // how the value is stored.
    EXPECT_EQ(VeltraCorelib::DateTime("2024-01-02T03:04:05").getValue(),
              rule.getStart().getValue());
    EXPECT_EQ(VeltraCorelib::DateTime("2024-12-31T23:59:59").getValue(), rule.getEnd().getValue());
    // Guards the two checks above: if both texts were read as one and the same fallback value,
    // they would still pass, but this one would fail.
    EXPECT_NE(rule.getStart().getValue(), rule.getEnd().getValue());
    // The dates take no part in the decision.
    EXPECT_FALSE(filter.isIncluded("vendor", "abc"));

    ASSERT_TRUE(filter.loadRule("include vendor=xyz"));
    // A rule without a start has the same value as a default-constructed DateTime.
    EXPECT_EQ(VeltraCorelib::DateTime().getValue(), filter.getRules().back().getStart().getValue());
}

TEST_F(LicenseUseFilterTest, RuleFieldsOutOfRangeAreHarmless) {
    // The constructor only stores the text and does not parse it: the action is still ActionNone
    // further down, although the text says "include". Reading the line into action and fields is
    // the work of loadRule().
    FilterRule rule("include vendor=Abc");
    rule.setField(FilterRule::Vendor, "Abc*");
    // FieldCount is not a field but the bound of the range, so the write is dropped. Reading it,
    // or any index beyond it such as 1000, gives an empty string and does not touch memory outside
    // the fields.
    rule.setField(FilterRule::FieldCount, "ignored");
    EXPECT_EQ("abc*", rule.getField(FilterRule::Vendor));
    EXPECT_EQ("", rule.getField(FilterRule::FieldCount));
    EXPECT_EQ("", rule.getField(1000));
    EXPECT_EQ(FilterRule::ActionNone, rule.getAction());
    // A rule whose action is not set counts as included; the same rule gives false once its action
    // is ActionExclude.
    EXPECT_TRUE(filter.checkRuleMethod(rule));
    rule.setAction(FilterRule::ActionExclude);
    EXPECT_FALSE(filter.checkRuleMethod(rule));
}

TEST_F(LicenseUseFilterTest, MatchIsTheWholeTextCaseSensitive) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matched;
    };
    const Case cases[] = {
        {"abc", "abc", true},   {"abc", "ab", false}, {"abc", "*", true},
        {"", "*", true},        {"", "", true},       {"abc", "", false},
        {"abc", "a*c", true},   {"abc", "A*", false}, {"abc", "???", true},
        {"abc", "????", false}, {"a.b", "a?b", true}, {"xabcx", "*abc*", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(c.matched, filter.match(c.text, c.pattern));
    }
}

TEST_F(LicenseUseFilterTest, DecisionsAreLogged) {
    // Created before loadText(), since the records about loading the file are among those
    // expected. The percent signs in the expected texts are literal: the recorder keeps the
    // message pattern with its places unfilled, so file names and rules need not be spelled out.
    FilterLogRecorder recorder;
    ASSERT_TRUE(loadText("exclude vendor=abc\ninclude vendor=xyz"));
    EXPECT_FALSE(filter.isIncluded("vendor", "abc"));
    EXPECT_TRUE(filter.isIncluded("vendor", "xyz"));
    EXPECT_TRUE(recorder.saw("LicenseUseFilter::loadFilterFile: Loading file \"%\""));
    EXPECT_TRUE(recorder.saw("LicenseUseFilter::loadRule: Match rule %=%"));
    EXPECT_TRUE(recorder.saw("LicenseUseFilter::checkRuleMethod: Excluded by rule \"%\""));
    EXPECT_TRUE(recorder.saw("LicenseUseFilter::checkRuleMethod: Included by rule \"%\""));
}

} // namespace
