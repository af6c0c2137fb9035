#include "shared/library/common/ConfReader.h"
#include "shared/library/common/ParamStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

using Veltra::ConfReader;
using Veltra::LogSink;
using Veltra::ParamStream;
using Veltra::SmartPointer;

// Keeps what the reader logs.
class RecordingSink : public LogSink {
public:
    struct Entry {
        int severity;
        int number;
        std::string params;
    };

    bool log(int severity, int number, const ParamStream& params) override {
        entries.push_back({severity, number, params.getText()});
        return true;
    }
    bool debug(int, const std::string& text) override {
        debugLines.push_back(text);
        return true;
    }
    bool wantsDebug(int) const override { return true; }

    bool hasDebug(const std::string& text) const {
        for (const std::string& line : debugLines) {
            if (line == text) {
                return true;
            }
        }
        return false;
    }

    std::vector<Entry> entries;
    std::vector<std::string> debugLines;
};

// The packed form of text parameters, as ParamStream writes them.
std::string params(const std::vector<std::string>& texts) {
    ParamStream stream;
    for (const std::string& text : texts) {
        stream << text;
    }
    return stream.getText();
}

class ConfReaderTest : public ::testing::Test {
protected:
    ConfReaderTest() : sink_(new RecordingSink()), reader_(SmartPointer<LogSink>(sink_)) {}

    void load(const std::string& text) { reader_.buildFromText(text, "test.conf"); }

    std::string string(const std::string& key) {
        std::string value = "unset";
        EXPECT_EQ(ConfReader::OK, reader_.getString(key, value)) << key;
        return value;
    }

    RecordingSink* sink_;
    ConfReader reader_;
};

TEST_F(ConfReaderTest, ReadsTypedValuesOfNestedEntries) {
    load("a (String) = \"x\" { b (Integer) = 5 { } }");
    long number = 0;
    EXPECT_EQ(ConfReader::OK, reader_.getInteger("a.b", number));
    EXPECT_EQ(5, number);
    EXPECT_EQ("x", string("a"));
    std::string text;
    EXPECT_EQ(ConfReader::WRONG_TYPE, reader_.getString("a.b", text));
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getString("a.c", text));
    EXPECT_TRUE(sink_->entries.empty());
}

// Every failing getter returns its code and leaves the out value as it was.
TEST_F(ConfReaderTest, GetterCodesLeaveTheOutValueUnchanged) {
    load("d () = v { }\n"
         "s (String) = text { }\n"
         "flag (Bool) = yes { }\n"
         "file (FileName) = \"C:\\\\x\\\\\" { }\n"
         "wild (FileName) = \"logs/*.log\" { }\n"
         "open (String) = \"${s\" { }\n"
         "mixed (Integer) = 12abc { }\n"
         "word (Integer) = abc { }\n"
         "blank (Integer) = \"\" { }\n"
         "span (TimeSpan) = 1D { }\n"
         "huge (TimeSpan) = P99999999D { }\n");
    struct Case {
        const char* getter;
        const char* key;
        int code;
    };
    const Case cases[] = {
        {"String", "d", ConfReader::NO_VALUE},
        {"Bool", "d", ConfReader::NO_VALUE},
        {"Integer", "d", ConfReader::NO_VALUE},
        {"DirName", "d", ConfReader::NO_VALUE},
        {"FileName", "d", ConfReader::NO_VALUE},
        {"TimeSpan", "d", ConfReader::NO_VALUE},
        {"String", "none", ConfReader::NOT_FOUND},
        {"Integer", "s.x", ConfReader::NOT_FOUND},
        {"Bool", "s", ConfReader::WRONG_TYPE},
        {"DirName", "s", ConfReader::WRONG_TYPE},
        {"Bool", "flag", ConfReader::NOT_BOOL},
        {"FileName", "file", ConfReader::BAD_FILE_NAME},
        {"FileName", "wild", ConfReader::BAD_FILE_NAME},
        {"String", "open", ConfReader::BAD_REFERENCE},
        {"Integer", "mixed", ConfReader::BAD_VALUE},
        {"Integer", "word", ConfReader::BAD_VALUE},
        {"Integer", "blank", ConfReader::BAD_VALUE},
        {"TimeSpan", "span", ConfReader::BAD_VALUE},
        {"TimeSpan", "huge", ConfReader::BAD_VALUE},
    };
    for (const Case& c : cases) {
        const std::string getter = c.getter;
        std::string text = "unchanged";
        bool flag = true;
        long number = 4711;
        Veltra::TimeSpan span(77);
        int code = -1;
        if (getter == "String") {
            code = reader_.getString(c.key, text);
        } else if (getter == "DirName") {
            code = reader_.getDirName(c.key, text);
        } else if (getter == "FileName") {
            code = reader_.getFileName(c.key, text);
        } else if (getter == "Bool") {
            code = reader_.getBool(c.key, flag);
        } else if (getter == "Integer") {
            code = reader_.getInteger(c.key, number);
        } else {
            code = reader_.getTimeSpan(c.key, span);
        }
        EXPECT_EQ(c.code, code) << getter << " " << c.key;
        EXPECT_EQ("unchanged", text) << getter << " " << c.key;
        EXPECT_TRUE(flag) << getter << " " << c.key;
        EXPECT_EQ(4711, number) << getter << " " << c.key;
        EXPECT_EQ(77, span.getSeconds()) << getter << " " << c.key;
    }
}

TEST_F(ConfReaderTest, ConvertsValuesByType) {
    load("yes (Bool) = TRUE { } no (Bool) = False { }\n"
         "n (Integer) = -42 { } padded (Integer) = \" +7 \" { } big (Integer) = 99999999999 { }\n"
         "small (Integer) = -99999999999 { }\n"
         "span (TimeSpan) = P1D2H3M4S { } zero (TimeSpan) = \"\" { }\n"
         "p (DirName) = \"C:/x//y\" { } empty (DirName) = \"\" { }\n"
         "base (DirName) = \"C:\\\\s\" { } f (FileName) = \"${base}log.txt\" { }\n"
         "spaced (String) = \"  Mixed Case  \" { }\n");
    bool flag = false;
    EXPECT_EQ(ConfReader::OK, reader_.getBool("yes", flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(ConfReader::OK, reader_.getBool("no", flag));
    EXPECT_FALSE(flag);
    const std::pair<const char*, long> numbers[] = {
        {"n", -42}, {"padded", 7}, {"big", 2147483647L}, {"small", -2147483647L - 1}};
    for (const auto& expected : numbers) {
        long number = 0;
        EXPECT_EQ(ConfReader::OK, reader_.getInteger(expected.first, number)) << expected.first;
        EXPECT_EQ(expected.second, number) << expected.first;
    }
    Veltra::TimeSpan span;
    EXPECT_EQ(ConfReader::OK, reader_.getTimeSpan("span", span));
    EXPECT_EQ(93784, span.getSeconds());
    EXPECT_EQ(ConfReader::OK, reader_.getTimeSpan("zero", span));
    EXPECT_EQ(0, span.getSeconds());
    std::string text;
    EXPECT_EQ(ConfReader::OK, reader_.getDirName("p", text));
    EXPECT_EQ("C:/x/y/", text);
    EXPECT_EQ(ConfReader::OK, reader_.getDirName("empty", text));
    EXPECT_EQ("", text);
    EXPECT_EQ(ConfReader::OK, reader_.getFileName("f", text));
    EXPECT_EQ("C:/s/log.txt", text);
    EXPECT_EQ(ConfReader::OK, reader_.getString("spaced", text, false, true));
    EXPECT_EQ("  mixed case  ", text);
    EXPECT_EQ("Mixed Case", string("spaced"));
}

TEST_F(ConfReaderTest, QuotedAndBareValuesKeepUnknownEscapes) {
    struct Case {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {R"("a\\b")", R"(a\b)"},
        {R"("say \"hi\"")", R"(say "hi")"},
        {R"('it\'s')", R"(it's)"},
        {R"("C:\temp\new")", R"(C:\temp\new)"},
        {R"(C:\temp)", R"(C:\temp)"},
        {R"("x\\\\y")", R"(x\\y)"},
        {R"("ends\\")", R"(ends\)"},
        {R"('mixed "quotes"')", R"(mixed "quotes")"},
        {R"("")", ""},
    };
    for (const Case& c : cases) {
        load(std::string("v (String) = ") + c.value + " { }");
        std::string value = "unset";
        EXPECT_EQ(ConfReader::OK, reader_.getString("v", value, false)) << c.value;
        EXPECT_EQ(c.expected, value) << c.value;
    }
}

// Each syntax error logs ERROR 2 naming the file and keeps the entries before it.
TEST_F(ConfReaderTest, ParseErrorsKeepTheEntriesReadBefore) {
    struct Case {
        const char* name;
        const char* text;
        const char* debugLine;
    };
    const Case cases[] = {
        {"missing (", "a (String) = 1 { }\nb String) = 2 { }", "ConfReader: Missing '('."},
        {"missing )", "a (String) = 1 { }\nb (String = 2 { }", "ConfReader: Missing ')'."},
        {"missing =", "a (String) = 1 { }\nb (String) \"v\" { }", "ConfReader: Missing '='."},
        {"missing {", "a (String) = 1 { }\nb (String) = 2 }", "ConfReader: Missing '{'."},
    };
    for (const Case& c : cases) {
        sink_->entries.clear();
        sink_->debugLines.clear();
        load(c.text);
        EXPECT_EQ("1", string("a")) << c.name;
        std::string value;
        EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getString("b", value)) << c.name;
        ASSERT_EQ(1u, sink_->entries.size()) << c.name;
        EXPECT_EQ(LogSink::SEVERITY_ERROR, sink_->entries[0].severity);
        EXPECT_EQ(2, sink_->entries[0].number) << c.name;
        EXPECT_EQ(0u, sink_->entries[0].params.find(params({"test.conf"}))) << c.name;
        EXPECT_TRUE(sink_->hasDebug(c.debugLine)) << c.name;
        EXPECT_TRUE(
            sink_->hasDebug("ConfReader: Configuration: Error in conf file. (Code: 1.1), line 2."))
            << c.name;
    }
}

TEST_F(ConfReaderTest, UnclosedBlocksAreKeptAndHeadlessEntriesDropped) {
    load("a () = \"\" { b (String) = 1 { } c (String) = 2 { d (String) = 3 { }");
    EXPECT_EQ("1", string("a.b"));
    EXPECT_EQ("3", string("a.c.d"));
    load("a (String) = 1 { } b (String) = 2");
    EXPECT_EQ("1", string("a"));
    std::string value;
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getString("b", value));
    EXPECT_TRUE(sink_->entries.empty());
}

TEST_F(ConfReaderTest, StrayClosingBraceStopsReadingAndNamesFileAndLine) {
    load("a (String) = 1 { }\n\n}\nb (String) = 2 { }\n");
    EXPECT_EQ("1", string("a"));
    std::string value;
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getString("b", value));
    ASSERT_EQ(1u, sink_->entries.size());
    EXPECT_EQ(LogSink::SEVERITY_ERROR, sink_->entries[0].severity);
    EXPECT_EQ(4, sink_->entries[0].number);
    EXPECT_EQ((ParamStream() << "test.conf" << 3).getText(), sink_->entries[0].params);
}

TEST_F(ConfReaderTest, CommentsAreSkipped) {
    load("# leading comment\n"
         "a (String) = 1 { } // trailing comment\n"
         "/* a block\n   over two lines */ b (String) = value# ends the word\n"
         "{ c (String) = \"# not a comment\" { } }\n"
         "d (String) = path/to/x { }\n");
    EXPECT_EQ("1", string("a"));
    EXPECT_EQ("value", string("b"));
    EXPECT_EQ("# not a comment", string("b.c"));
    EXPECT_EQ("path/to/x", string("d"));
    EXPECT_TRUE(sink_->entries.empty());
}

TEST_F(ConfReaderTest, BytesFromHexEightyOnAreWordCharacters) {
    load("st\xC3\xA4"
         "dte (String) = Z\xC3\xBCrich { } euro (String) = \xE2\x82\xAC"
         "5 { }");
    EXPECT_EQ("Z\xC3\xBCrich", string("st\xC3\xA4"
                                      "dte"));
    EXPECT_EQ("\xE2\x82\xAC"
              "5",
              string("euro"));
}

TEST_F(ConfReaderTest, ReadsFilesWithCarriageReturns) {
    VeltraTest::TempDir dir;
    const std::string path = dir.write(
        "crlf.conf", "// written on Windows\r\nroot () = \"\" {\r\n  name (String) = plain {\r\n"
                     "  }\r\n  dir (DirName) = \"C:\\\\data\" { }\r\n}\r\n");
    reader_.buildFromFile(path);
    EXPECT_EQ("plain", string("root.name"));
    std::string dirName;
    EXPECT_EQ(ConfReader::OK, reader_.getDirName("root.dir", dirName));
    EXPECT_EQ("C:/data/", dirName);
    EXPECT_TRUE(sink_->entries.empty());
}

TEST_F(ConfReaderTest, ReferencesExpandAndStopWhenTheyDoNotEnd) {
    load("c (String) = z { } b (String) = \"${c}y\" { } a (String) = \"${b}/x\" { }\n"
         "d (DirName) = /data { } f (FileName) = \"${d}file\" { }\n"
         "open (String) = \"${c\" { } self (String) = \"<${self}>\" { }\n"
         "ping (String) = \"${pong}\" { } pong (String) = \"${ping}\" { }\n"
         "lost (String) = \"${nowhere}\" { } novalue () = v { } empty (String) = \"${novalue}\" { "
         "}\n");
    EXPECT_EQ("zy/x", string("a"));
    std::string value = "unchanged";
    EXPECT_EQ(ConfReader::OK, reader_.getFileName("f", value));
    EXPECT_EQ("/data/file", value);
    struct Case {
        const char* key;
        int code;
        int message;
    };
    const Case cases[] = {
        {"open", ConfReader::BAD_REFERENCE, 3}, {"self", ConfReader::BAD_REFERENCE, 5},
        {"ping", ConfReader::BAD_REFERENCE, 5}, {"lost", ConfReader::NOT_FOUND, 0},
        {"empty", ConfReader::NO_VALUE, 0},
    };
    for (const Case& c : cases) {
        sink_->entries.clear();
        value = "unchanged";
        EXPECT_EQ(c.code, reader_.getString(c.key, value)) << c.key;
        EXPECT_EQ("unchanged", value) << c.key;
        if (c.message == 0) {
            EXPECT_TRUE(sink_->entries.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(1u, sink_->entries.size()) << c.key;
        EXPECT_EQ(c.message, sink_->entries[0].number) << c.key;
        EXPECT_EQ(params({c.key}), sink_->entries[0].params) << c.key;
    }
}

TEST_F(ConfReaderTest, LooksUpTheFirstOfTwoEqualNamesOnly) {
    load("a () = \"\" { x (String) = 1 { } } a () = \"\" { y (String) = 2 { } }");
    EXPECT_EQ("1", string("a.x"));
    std::string value;
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getString("a.y", value));
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getString("", value));
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getString("a.", value));
}

TEST_F(ConfReaderTest, ListsSubObjectsInFileOrder) {
    load("s () = \"\" { zeta () = \"\" { } alpha (String) = 1 { } mid () = \"\" { } }"
         " leaf (String) = x { }");
    std::list<std::string> names = {"kept"};
    EXPECT_EQ(ConfReader::OK, reader_.getSubObjects("s", names));
    EXPECT_EQ((std::list<std::string>{"kept", "zeta", "alpha", "mid"}), names);
    names.clear();
    EXPECT_EQ(ConfReader::OK, reader_.getSubObjects("leaf", names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getSubObjects("missing", names));
}

TEST_F(ConfReaderTest, KeepsItsTreeWhenTheFileCannotBeRead) {
    load("a (String) = 1 { }");
    VeltraTest::TempDir dir;
    reader_.buildFromFile(dir.file("missing.conf"));
    EXPECT_EQ("1", string("a"));
    ASSERT_EQ(1u, sink_->entries.size());
    EXPECT_EQ(1, sink_->entries[0].number);
    EXPECT_EQ(0u, sink_->entries[0].params.find(params({dir.file("missing.conf")})));
    EXPECT_NE(std::string::npos, sink_->entries[0].params.find("File does not exist."));
}

TEST_F(ConfReaderTest, RebuildingReplacesTheTree) {
    load("a (String) = 1 { }");
    load("");
    std::string value;
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getString("a", value));
    std::list<std::string> names;
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getSubObjects("a", names));
}

TEST_F(ConfReaderTest, BoundsTheNestingDepth) {
    auto nested = [](int depth) {
        std::string text;
        for (int level = 0; level < depth; ++level) {
            text += "n () = \"\" { ";
        }
        return text + std::string(depth, '}');
    };
    load(nested(ConfReader::MAX_DEPTH));
    EXPECT_TRUE(sink_->entries.empty());
    load(nested(ConfReader::MAX_DEPTH + 1));
    ASSERT_EQ(1u, sink_->entries.size());
    EXPECT_EQ(2, sink_->entries[0].number);
    EXPECT_NE(std::string::npos, sink_->entries[0].params.find("nested deeper than"));
}

// Thousands of siblings: appending, listing and looking each one up stay linear.
TEST_F(ConfReaderTest, HandlesThousandsOfEntries) {
    const int count = 50000;
    std::string text = "big () = \"\" {\n";
    for (int index = 0; index < count; ++index) {
        text += "e" + std::to_string(index) + " (Integer) = " + std::to_string(index) + " { }\n";
    }
    load(text + "}\n");
    std::list<std::string> names;
    ASSERT_EQ(ConfReader::OK, reader_.getSubObjects("big", names));
    ASSERT_EQ(static_cast<std::size_t>(count), names.size());
    long sum = 0;
    for (const std::string& name : names) {
        long value = 0;
        ASSERT_EQ(ConfReader::OK, reader_.getInteger("big." + name, value));
        sum += value;
    }
    EXPECT_EQ(static_cast<long>(count) * (count - 1) / 2, sum);
}

TEST(ConfReaderFixtureTest, ReadsARealisticPollerConfiguration) {
    ConfReader reader;
    reader.buildFromFile(VeltraTest::fixturePath("configuration/skerrow.conf"));
    std::string text;
    EXPECT_EQ(ConfReader::OK, reader.getDirName("Veltra.directories.log", text));
    EXPECT_EQ("/opt/veltra/Configuration/../log/", text);
    EXPECT_EQ(ConfReader::OK, reader.getDirName("skerrow.working-dir", text));
    EXPECT_EQ("/var/lib/veltra/data/flex/", text);
    EXPECT_EQ(ConfReader::OK, reader.getFileName("skerrow.collect.status-command", text));
    EXPECT_EQ("/opt/veltra/bin/lmutil", text);
    EXPECT_EQ(ConfReader::OK, reader.getFileName("skerrow.include_exclude", text));
    EXPECT_EQ("/opt/veltra/Configuration/skerrow.incexc", text);
    EXPECT_EQ(ConfReader::OK, reader.getString("skerrow.dummy-vendor", text));
    EXPECT_EQ("demo, telelogic", text);
    long level = 0;
    EXPECT_EQ(ConfReader::OK, reader.getInteger("skerrow.log.debug-level", level));
    EXPECT_EQ(3, level);
    bool flag = false;
    EXPECT_EQ(ConfReader::OK, reader.getBool("skerrow.use-fqdn-names", flag));
    EXPECT_TRUE(flag);
    Veltra::TimeSpan period;
    EXPECT_EQ(ConfReader::OK, reader.getTimeSpan("log.rotation.time", period));
    EXPECT_EQ(86400, period.getSeconds());

    std::list<std::string> sources;
    ASSERT_EQ(ConfReader::OK, reader.getSubObjects("skerrow.sources", sources));
    EXPECT_EQ((std::list<std::string>{"cad_main", "sim_tools", "b\xC3\xA4rlin"}), sources);
    EXPECT_EQ(ConfReader::OK, reader.getFileName("skerrow.sources.sim_tools.status-command", text));
    EXPECT_EQ("C:/Program Files/Veltra/bin/lmutil", text);
    EXPECT_EQ(ConfReader::OK, reader.getString("skerrow.sources.b\xC3\xA4rlin.product-name", text));
    EXPECT_EQ("B\xC3\xA4rlin \xC3\x96lwerk", text);
    EXPECT_EQ(ConfReader::OK, reader.getString("skerrow.sources.b\xC3\xA4rlin.lmserver", text));
    EXPECT_EQ("1700@licsrv.example", text);
    EXPECT_EQ(ConfReader::NOT_FOUND, reader.getBool("skerrow.sources.b\xC3\xA4rlin.active", flag));
}

} // namespace
