/*
 * Checks Probe, the cursor that scans a text window by window. A scan sets mark and size inside
 * the current window: match is the text from the window start to the mark, rest the size
 * characters after it. nextScan then opens a new window behind the found delimiter and links it
 * into a ring, through which prev and next step without scanning again. Copies of a probe share
 * the text and the ring, so the tests also cover erasing nodes, stale copies and the freeing of
 * long rings.
 */
#include "shared/library/licensedata/Probe.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Veltra::Probe;

namespace {

// A ring over "a b c" with one node per word, the probe on the last.
Probe wordsOfABC() {
    Probe probe = Probe::create("a b c");
    // Each word needs a scan before nextScan, which refuses a window without a scan result.
    probe.scan(' ', false);
    probe.nextScan();
    probe.scan(' ', false);
    probe.nextScan();
    // No blank follows "c", so the match becomes the rest of the text and nothing is left for a
    // further node.
    probe.scan(' ', false);
    return probe;
}

} // namespace

TEST(ProbeTest, CreateCoversTheWholeTextWithNoMatch) {
    const Probe probe = Probe::create("abc def");
    EXPECT_FALSE(probe.isVoid());
    EXPECT_EQ(0u, probe.getStart());
    EXPECT_EQ(7u, probe.getEnd());
    // Mark and size are both 0 until the first scan, so match and rest are empty although the
    // window already covers all 7 characters.
    EXPECT_EQ(0u, probe.getMark());
    EXPECT_EQ(0u, probe.getSize());
    EXPECT_EQ("abc def", probe.window());
    EXPECT_EQ("", probe.match());
    EXPECT_EQ("", probe.rest());
    EXPECT_TRUE(probe.peekNext().isVoid());
}

TEST(ProbeTest, EveryScanningOperationRefusesAVoidProbe) {
    struct Case {
        const char* name;
        std::function<void(Probe&)> operation;
        const char* message;
    };
    // Every message carries the key of the operation that was refused, so a mix-up between two
    // similar operations would show here.
    const std::vector<Case> cases = {
        {"scan", [](Probe& p) { p.scan(); },
         "@probe.scan.probe-is-void{Cannot do operation on this void Probe!}"},
        {"scan count", [](Probe& p) { p.scan(std::string::npos); },
         "@probe.scan.probe-is-void{Cannot do operation on this void Probe!}"},
        {"scan strings", [](Probe& p) { p.scan("ab", true); },
         "@probe.scan.probe-is-void{Cannot do operation on this void Probe!}"},
        {"rscan", [](Probe& p) { p.rscan(); },
         "@probe.rscan.probe-is-void{Cannot do operation on this void Probe!}"},
        {"nextScan", [](Probe& p) { p.nextScan(); },
         "@probe.next-scan.probe-is-void{Cannot do operation on this void Probe!}"},
        {"next", [](Probe& p) { p.next(); },
         "@probe.next.probe-is-void{Cannot do operation on this void Probe!}"},
        {"prev", [](Probe& p) { p.prev(); },
         "@probe.prev.probe-is-void{Cannot do operation on this void Probe!}"},
        {"forceErase", [](Probe& p) { p.forceErase(); },
         "@probe.force-erase.probe-is-void{Cannot do operation on this void Probe!}"},
        {"rforceErase", [](Probe& p) { p.rforceErase(); },
         "@probe.rforce-erase.probe-is-void{Cannot do operation on this void Probe!}"},
        {"rerase", [](Probe& p) { p.rerase(); },
         "@probe.rerase.probe-is-void{Cannot do operation on this void Probe!}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text gives a void probe, the simplest way to get one. Each case takes a new
        // one.
        Probe probe = Probe::create("");
        ASSERT_TRUE(probe.isVoid());
        try {
            c.operation(probe);
            ADD_FAILURE() << "no exception";
        } catch (const Probe::Probe_ProbeIsVoid& e) {
            EXPECT_EQ(c.message, e.getMessage());
            EXPECT_EQ("Probe_ProbeIsVoid", e.getTypeName());
        }
        // The reading functions do not raise on a void probe; they return empty strings.
        EXPECT_EQ("", probe.match());
        EXPECT_EQ("", probe.rest());
        EXPECT_EQ("", probe.window());
    }
}

TEST(ProbeTest, NextScanOnAFreshProbeReportsItsFields) {
    Probe probe = Probe::create("hello");
    try {
        probe.nextScan();
        FAIL() << "no exception";
    } catch (const Probe::Probe_NextScanNotReady& e) {
        EXPECT_EQ("Probe_NextScanNotReady", e.getTypeName());
        // Compares just the beginning of the message; the values are checked through the
        // parameters below.
        EXPECT_EQ(0u, e.getMessage().find("@probe.next-scan.next-scan-not-ready{"));
        // The second value is the window end, 5 for "hello"; the other three are 0 because nothing
        // has been scanned.
        EXPECT_EQ((std::vector<std::string>{"0", "5", "0", "0"}),
                  VeltraTest::paramTexts(e.getParameters()));
        for (const auto& param : e.getParameters().params()) {
            EXPECT_EQ(6, param.code); // uint64
        }
    }
}

TEST(ProbeTest, SearchTakesTheEarliestThenLongerStringsAtOnePlace) {
    struct Step {
        bool wrap;
        uint32_t mark;
        uint32_t size;
    };
    struct Case {
        std::string text;
        std::vector<std::string> strings;
        std::vector<Step> steps;
    };
    // In the first text both strings occur at position 1. The steps find SIGN there with size 4,
    // then SIGN2 with size 5, then the SIGN at position 9. When nothing is found the mark goes to
    // the window end and the size is 0, as with 12 and 0 for "no delimiter".
    const std::vector<Case> cases = {
        // A fresh window takes the first string in list order at the earliest place;
        // a repeated scan moves on to the longer string there, then further on.
        {"xSIGN2=1 SIGN=2", {"SIGN", "SIGN2"}, {{false, 1, 4}, {false, 1, 5}, {false, 9, 4}}},
        // Nothing further without wrap: the match becomes the whole window.
        {"ab;cd", {";"}, {{false, 2, 1}, {false, 5, 0}}},
        // With wrap the search starts over from the window start.
        {"ab;cd", {";"}, {{true, 2, 1}, {true, 2, 1}}},
        {"no delimiter", {";", ","}, {{true, 12, 0}}},
        // An empty search string never matches.
        {"abc", {"", "c"}, {{false, 2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One probe serves all steps of a case, since each scan goes on from the result of the one
        // before.
        Probe probe = Probe::create(c.text);
        for (const Step& step : c.steps) {
            EXPECT_EQ(step.size, probe.scan(c.strings, step.wrap));
            EXPECT_EQ(step.mark, probe.getMark());
            EXPECT_EQ(step.size, probe.getSize());
        }
    }
}

TEST(ProbeTest, OneCharacterStepsStayInsideTheWindow) {
    Probe probe = Probe::create("ab");
    // The first step covers "a" without passing it: the mark stays at 0 and the size becomes 1, so
    // "a" is in rest and match is still empty.
    EXPECT_TRUE(probe.scan());
    EXPECT_EQ("", probe.match());
    EXPECT_EQ("a", probe.rest());
    probe.scan();
    EXPECT_EQ("a", probe.match());
    EXPECT_EQ("b", probe.rest());
    // The first of these three steps brings the mark to the window end at 2; the other two change
    // nothing.
    probe.scan();
    probe.scan();
    probe.scan();
    EXPECT_EQ("ab", probe.match());
    EXPECT_TRUE(probe.atEnd());
    EXPECT_EQ("", probe.rest());
    // Going back from the end puts the mark at 1 with "b" as rest. The next call reaches the
    // window start, and the one after that returns 0 because there is nowhere left to go.
    EXPECT_EQ(1u, probe.rscan());
    EXPECT_EQ("a", probe.match());
    EXPECT_EQ("b", probe.rest());
    probe.rscan();
    EXPECT_EQ(0u, probe.rscan());
}

TEST(ProbeTest, CountedScanGrowsTheMatchUpToTheWindow) {
    struct Case {
        size_t count;
        uint32_t mark;
        uint32_t size;
    };
    // The mark starts at 1 and moves by count, but not past the window end at 6: a count of 10
    // moves it by 5 and returns 5. With npos a plain sum of mark and count would wrap round to 0,
    // so the limit must hold without relying on it.
    const std::vector<Case> cases = {{0, 1, 0}, {2, 3, 2}, {10, 6, 5}, {std::string::npos, 6, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Probe probe = Probe::create("abcdef");
        probe.setMatch(1, 1);
        EXPECT_EQ(c.size, probe.scan(c.count));
        EXPECT_EQ(c.mark, probe.getMark());
    }
}

TEST(ProbeTest, RingKeepsMatchesWhileSteppingBackAndForth) {
    Probe probe = Probe::create("one two three");
    probe.scan(' ', false);
    probe.nextScan();
    probe.scan(' ', false);
    EXPECT_EQ("two", probe.match());
    probe.prev();
    EXPECT_EQ("one", probe.match());
    EXPECT_EQ(" ", probe.rest());
    // peekNext shows the neighbour without moving; the probe is still on "one" until next is
    // called.
    EXPECT_EQ("two", probe.peekNext().match());
    probe.next();
    EXPECT_EQ("two", probe.match());
    // A failed step raises and leaves the probe on its node, so it can still be used afterwards.
    EXPECT_THROW(probe.next(), Probe::Probe_NoMoreProbe);
    EXPECT_EQ("two", probe.match());
    probe.prev();
    EXPECT_THROW(probe.prev(), Probe::Probe_NoMoreProbe);
    EXPECT_EQ("one", probe.match());
}

TEST(ProbeTest, NextScanDropsTheNodesAhead) {
    Probe probe = wordsOfABC();
    probe.prev();
    probe.prev();
    EXPECT_EQ("a", probe.match());
    // Called on "a", this scans anew instead of stepping to the stored "b". The new window runs to
    // the end of the text, and the old nodes for "b" and "c" are dropped, so next finds nothing.
    probe.nextScan();
    EXPECT_EQ("b c", probe.window());
    EXPECT_THROW(probe.next(), Probe::Probe_NoMoreProbe);
}

TEST(ProbeTest, ErasingMovesToTheNeighbourOrBecomesVoid) {
    Probe probe = wordsOfABC();
    EXPECT_EQ("c", probe.match());

    // rerase removes the current node and steps back, here from "c" to "b".
    probe.rerase();
    EXPECT_EQ("b", probe.match());
    probe.prev();
    // forceErase removes the current node and steps forward, here from "a" to "b", which is then
    // the single node left.
    probe.forceErase();
    EXPECT_EQ("b", probe.match());
    probe.rerase(); // the first node of the ring: nothing happens
    EXPECT_EQ("b", probe.match());
    // Unlike rerase, this removes even the last node, and with no neighbour to move to the probe
    // becomes void.
    probe.forceErase();
    EXPECT_TRUE(probe.isVoid());
    EXPECT_EQ("", probe.window());
}

TEST(ProbeTest, ACopyOfAnErasedNodeIsVoidAndTheRingOutlivesTheOriginal) {
    Probe kept;
    {
        Probe probe = Probe::create("left right");
        probe.scan(' ', false);
        probe.nextScan();
        probe.scan(' ', false);
        // Refers to the same node as probe. When that node is erased through probe, this copy must
        // turn void instead of reading a removed node.
        const Probe stale = probe;
        probe.rforceErase();
        EXPECT_EQ("left", probe.match());
        EXPECT_TRUE(stale.isVoid());
        // scan and next change the probe, so they need a copy that is not const; a copy of a void
        // probe is void as well.
        Probe staleCopy = stale;
        EXPECT_THROW(staleCopy.scan(), Probe::Probe_ProbeIsVoid);
        EXPECT_THROW(staleCopy.next(), Probe::Probe_ProbeIsVoid);
        // Assigned before probe and text leave their scope, which makes kept the one remaining
        // holder.
        kept = probe;
    }
    // The last holder keeps the shared text and nodes alive.
    EXPECT_EQ("left", kept.match());
    EXPECT_EQ("left right", kept.window());
    // Scanning goes on from the kept node: its result ended at the blank after "left", so the new
    // window starts at "right".
    kept.nextScan();
    EXPECT_EQ("right", kept.window());
}

TEST(ProbeTest, ALongRingIsFreedWithoutRecursion) {
    const std::string text(200000, ';');
    Probe probe = Probe::create(text);
    // The delimiter stands at the very start of the window, so each match is empty and each
    // nextScan moves on by one character.
    probe.scan(';', false);
    for (int i = 0; i < 100000; ++i) {
        probe.nextScan();
        probe.scan(';', false);
    }
    // 100000 steps of one character each. The ring of 100001 nodes is freed when probe goes out of
    // scope, where one nested call per node could exhaust the stack.
    EXPECT_EQ(100000u, probe.getStart());
}
