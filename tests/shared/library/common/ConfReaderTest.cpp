/*
 * Loads configuration text into a ConfReader and checks the typed getters, their result codes and
 * the messages logged. The fixture gives the reader a recording sink and keeps a pointer to it, so
 * a test loads text, asks getters and then looks at what was logged. Syntax errors are logged with
 * a number, the file and often the line, while getter failures come back as codes and only some of
 * them are logged too. The sink collects across loads, so a test that counts messages after an
 * earlier error clears it first.
 */
#include "shared/library/common/ConfReader.h"
#include "shared/library/common/ParamStream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // Stores the parameters in packed form, so a test can compare them as one string with a stream
    // it fills itself.
    bool log(int severity, int number, const ParamStream& params) override {
        entries.push_back({severity, number, params.getText()});
        return true;
    }
    bool debug(int, const std::string& text) override {
        debugLines.push_back(text);
        return true;
    }
    // Accepts every level, so a caller that asks first does not hold back the lines hasDebug()
    // searches for.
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

// The out values of every getter, set to markers that a failing getter leaves.
struct Outs {
    std::string text = "unchanged";
    // Starts as true so that a failing getter which resets the flag to false is noticed.
    bool flag = true;
    long number = 4711;
    Veltra::TimeSpan span{77};
};

// Calls the getter of the type ("String", "Bool", ...) on key.
int getAs(const ConfReader& reader, const std::string& type, const std::string& key, Outs& outs) {
    if (type == "String") {
        return reader.getString(key, outs.text);
    }
    if (type == "DirName") {
        return reader.getDirName(key, outs.text);
    }
    if (type == "FileName") {
        return reader.getFileName(key, outs.text);
    }
    if (type == "Bool") {
        return reader.getBool(key, outs.flag);
    }
    if (type == "Integer") {
        return reader.getInteger(key, outs.number);
    }
    // Any type name not matched above ends up here, so a misspelt one in a case table is read as a
    // time span.
    return reader.getTimeSpan(key, outs.span);
}

// The value the getter of the type delivers, shown as text.
std::string valueAs(const ConfReader& reader, const std::string& type, const std::string& key) {
    // If the getter fails, the expectation reports it and the marker is returned, so the caller's
    // comparison fails as well.
    Outs outs;
    EXPECT_EQ(ConfReader::OK, getAs(reader, type, key, outs)) << type << " " << key;
    if (type == "Bool") {
        return outs.flag ? "true" : "false";
    }
    if (type == "Integer") {
        return std::to_string(outs.number);
    }
    if (type == "TimeSpan") {
        return std::to_string(outs.span.getSeconds());
    }
    return outs.text;
}

// Couples a reader with the sink that records its messages. Each test gets a fresh pair, so
// nothing logged or loaded carries over from one test to the next.
class ConfReaderTest : public ::testing::Test {
protected:
    // The smart pointer takes over the sink, so no test deletes it; sink_ is only a second way in
    // and stays usable while the reader holds the object.
    ConfReaderTest() : sink_(new RecordingSink()), reader_(SmartPointer<LogSink>(sink_)) {}

    // The second argument is the name the reader puts into its messages, which is why the tests
    // look for "test.conf" although no such file is read.
    void load(const std::string& text) { reader_.buildFromText(text, "test.conf"); }

    std::string string(const std::string& key) {
        std::string value = "unset";
        EXPECT_EQ(ConfReader::OK, reader_.getString(key, value)) << key;
        return value;
    }

    // Must stay declared before reader_: members are initialized in this order, and the reader's
    // initializer uses sink_.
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
    // Asking for the wrong type or a missing key is reported by the code alone and logs nothing.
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
    // An entry with empty parentheses has no value for any getter, even though "v" is written
    // there. "12abc" is refused as a whole, not read as 12, and a Bool takes true or false but not
    // "yes". "1D" lacks the leading P. "P99999999D" is well formed but comes to 8,639,999,913,600
    // seconds, and it is refused, not clamped as a large Integer is.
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
        // Fresh markers for each case. All four are checked, not just the one the getter writes,
        // so a value put into the wrong place would show too.
        Outs outs;
        EXPECT_EQ(c.code, getAs(reader_, c.getter, c.key, outs)) << c.getter << " " << c.key;
        EXPECT_EQ("unchanged", outs.text) << c.getter << " " << c.key;
        EXPECT_TRUE(outs.flag) << c.getter << " " << c.key;
        EXPECT_EQ(4711, outs.number) << c.getter << " " << c.key;
        EXPECT_EQ(77, outs.span.getSeconds()) << c.getter << " " << c.key;
    }
    // What a typed getter refused can still be named.
    std::string text;
    EXPECT_EQ(ConfReader::OK, reader_.getText("huge", text));
    EXPECT_EQ("P99999999D", text);
    EXPECT_EQ(ConfReader::OK, reader_.getText("file", text));
    // getText() leaves the separators as written, while getFileName() and getDirName() turn
    // backslashes into slashes.
    EXPECT_EQ("C:\\x\\", text);
    EXPECT_EQ(ConfReader::NO_VALUE, reader_.getText("d", text));
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getText("none", text));
    EXPECT_EQ(ConfReader::BAD_REFERENCE, reader_.getText("open", text));
}

TEST_F(ConfReaderTest, ConvertsValuesByType) {
    load("yes (Bool) = TRUE { } no (Bool) = False { }\n"
         "n (Integer) = -42 { } padded (Integer) = \" +7 \" { } big (Integer) = 99999999999 { }\n"
         "small (Integer) = -99999999999 { }\n"
         "span (TimeSpan) = P1D2H3M4S { } zero (TimeSpan) = \"\" { }\n"
         "p (DirName) = \"C:/x//y\" { } empty (DirName) = \"\" { }\n"
         "base (DirName) = \"C:\\\\s\" { } f (FileName) = \"${base}log.txt\" { }\n"
         "spaced (String) = \"  Mixed Case  \" { }\n");
    // The span is 86400 + 2 * 3600 + 3 * 60 + 4 = 93784 seconds. Integers beyond 32 bits are
    // clamped to the nearest limit. A directory name loses doubled slashes and gains a final one,
    // but an empty name stays empty and does not become "/". That final slash is why
    // "${base}log.txt" needs none of its own: base "C:\s" expands to "C:/s/".
    const char* const cases[][3] = {
        {"Bool", "yes", "true"},           {"Bool", "no", "false"},
        {"Integer", "n", "-42"},           {"Integer", "padded", "7"},
        {"Integer", "big", "2147483647"},  {"Integer", "small", "-2147483648"},
        {"TimeSpan", "span", "93784"},     {"TimeSpan", "zero", "0"},
        {"DirName", "p", "C:/x/y/"},       {"DirName", "empty", ""},
        {"FileName", "f", "C:/s/log.txt"}, {"String", "spaced", "Mixed Case"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c[2], valueAs(reader_, c[0], c[1])) << c[0] << " " << c[1];
    }
    std::string text;
    // The third argument, false, keeps the outer blanks that the default call above trims; the
    // fourth turns the text into lower case.
    EXPECT_EQ(ConfReader::OK, reader_.getString("spaced", text, false, true));
    EXPECT_EQ("  mixed case  ", text);
}

TEST_F(ConfReaderTest, QuotedAndBareValuesKeepUnknownEscapes) {
    struct Case {
        const char* value;
        const char* expected;
    };
    // A backslash is used up only before another backslash or a quote. Before any other character
    // it stays, so a Windows path such as "C:\temp\new" survives without doubling and gets no tab
    // or line feed. Four backslashes give two. The other kind of quote needs no escape inside a
    // quoted text.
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
        // Trimming is off, so the comparison sees the value exactly as the parser stored it.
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
        // Exactly one message: reading stops at the first error and does not stumble on through
        // the rest.
        ASSERT_EQ(1u, sink_->entries.size()) << c.name;
        EXPECT_EQ(LogSink::SEVERITY_ERROR, sink_->entries[0].severity);
        EXPECT_EQ(2, sink_->entries[0].number) << c.name;
        // Position 0 means the packed parameters begin with the file name. What follows is the
        // error text, which is checked through the debug line below.
        EXPECT_EQ(0u, sink_->entries[0].params.find(params({"test.conf"}))) << c.name;
        EXPECT_TRUE(sink_->hasDebug(c.debugLine)) << c.name;
        EXPECT_TRUE(
            sink_->hasDebug("ConfReader: Configuration: Error in conf file. (Code: 1.1), line 2."))
            << c.name;
    }
}

TEST_F(ConfReaderTest, UnclosedBlocksAreKeptAndHeadlessEntriesDropped) {
    // The text ends with the blocks of a and c still open. Both keep their children, and c stays
    // inside a, so d is found as "a.c.d".
    load("a () = \"\" { b (String) = 1 { } c (String) = 2 { d (String) = 3 { }");
    EXPECT_EQ("1", string("a.b"));
    EXPECT_EQ("3", string("a.c.d"));
    // The load above logged its open block; without clearing, the check for an empty log below
    // would fail.
    sink_->entries.clear();
    // The text ends before the "{" of b. Such a header is dropped without a message, whereas a
    // wrong character in place of the "{" is a syntax error.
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
    // Compares the whole packed text, so the line has to be the number 3 right after the file
    // name, with nothing behind it.
    EXPECT_EQ((ParamStream() << "test.conf" << 3).getText(), sink_->entries[0].params);
}

struct UnclosedCase {
    const char* name;
    std::string text;
    int line; // where the unclosed text begins
};

// A quoted text or "/*" comment that is never closed: the entries before it stay,
// and the file and line are named instead of the rest vanishing without a word.
TEST_F(ConfReaderTest, AnUnclosedQuoteOrCommentNamesFileAndLine) {
    const std::string before = "a (String) = 1 { }\n";
    const std::string after = "\nc (String) = 3 { }\n";
    const std::vector<UnclosedCase> cases = {
        {"double quote", before + "b (String) = \"open { }" + after, 2},
        {"single quote", before + "\nb (String) = 'open { }" + after, 3},
        {"block comment", before + "/* never\nclosed" + after, 2},
        {"value ending in a backslash", before + "b (DirName) = \"C:\\logs\\\" { }" + after, 2},
        {"backslash before the last quote", before + "b (String) = \"x\\\"", 2},
    };
    for (const UnclosedCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink_->entries.clear();
        load(c.text);
        EXPECT_EQ("1", string("a"));
        std::string value;
        // Where the text goes on with entry c, the open quote or comment has swallowed it.
        EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getString("c", value));
        ASSERT_EQ(1u, sink_->entries.size());
        EXPECT_EQ(LogSink::SEVERITY_ERROR, sink_->entries[0].severity);
        EXPECT_EQ(6, sink_->entries[0].number);
        EXPECT_EQ((ParamStream() << "test.conf" << c.line).getText(), sink_->entries[0].params);
    }
    // Closed ones are no error.
    sink_->entries.clear();
    // Counterpart to the cases above: an escaped quote inside a closed text and a closed comment
    // must not set off the message.
    load("a (String) = \"x\\\"y\" { } /* closed */ b (String) = 'z' { }");
    EXPECT_EQ("x\"y", string("a"));
    EXPECT_EQ("z", string("b"));
    EXPECT_TRUE(sink_->entries.empty());
}

struct UnclosedBlockCase {
    const char* name;
    std::string text;
    int line; // of the outermost "{" that is never closed; 0: none
};

// A "{" never closed swallows every later entry; the reader keeps them where they
// landed and names the file and the line of that "{".
TEST_F(ConfReaderTest, AnUnclosedBlockNamesFileAndLine) {
    const std::string sources = "sources () = \"\" {\n";
    const std::vector<UnclosedBlockCase> cases = {
        {"last entry left open", "a (String) = 1 { }\nb (String) = 2 {\nc (String) = 3 { }\n", 2},
        {"outer block left open", sources + "a (String) = 1 { }\n", 1},
        {"two levels left open", "x () = \"\"\n{\ny (String) = 1 {\nz (String) = 2 { }", 2},
        {"all closed", sources + "a (String) = 1 { }\n}\n", 0},
    };
    for (const UnclosedBlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink_->entries.clear();
        load(c.text);
        if (c.line == 0) {
            EXPECT_TRUE(sink_->entries.empty());
            continue;
        }
        ASSERT_EQ(1u, sink_->entries.size());
        EXPECT_EQ(LogSink::SEVERITY_ERROR, sink_->entries[0].severity);
        EXPECT_EQ(7, sink_->entries[0].number);
        EXPECT_EQ((ParamStream() << "test.conf" << c.line).getText(), sink_->entries[0].params);
    }
    // What was read stays, nested where it landed.
    load(cases[0].text);
    // Written as a sibling of b, c became its child because the block of b was still open.
    EXPECT_EQ("3", string("b.c"));
    // An unclosed quote inside the block is the cause named, not the block.
    sink_->entries.clear();
    // The quote swallows the closing text, so the block is left open as well. Only message 6 may
    // appear; message 7 on top would point to a "{" that is not the cause.
    load(sources + "a (String) = \"1 { }\n");
    ASSERT_EQ(1u, sink_->entries.size());
    EXPECT_EQ(6, sink_->entries[0].number);
}

TEST_F(ConfReaderTest, CommentsAreSkipped) {
    // A "#" ends a bare word even without a blank before it, but counts as text inside quotes.
    // Single slashes as in "path/to/x" start no comment. A comment may also end on the line where
    // the next entry begins.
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
    // Where char is signed, these UTF-8 bytes are negative, so a plain comparison with the blank
    // would cut the words apart. The literals are split because a hex escape takes in every hex
    // digit that follows: "\xA4d" and "\xAC5" would each be read as one oversized character.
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
    // The carriage returns stand behind "{" and "}" and at the end of a comment, so the reader has
    // to skip them like blanks, or it would take them for the start of a name.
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

// A configuration given as a pipe ("-c <(...)") reports no size; it is read to its end.
TEST_F(ConfReaderTest, ReadsAPipeToItsEnd) {
    VeltraTest::TempDir dir;
    const std::string path = dir.file("conf.pipe");
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
    // 100000 blanks are more than a Linux pipe holds by default (65536 bytes), so the text cannot
    // arrive in one piece and b is found only if the reader goes on to the end.
    const std::string text =
        "a (String) = 1 { }\n" + std::string(100000, ' ') + "b (String) = 2 { }\n";
    // The writer needs its own process: opening a named pipe for writing waits for a reader, and
    // the long write waits until someone drains it. One process doing both in turn would hang.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The child only opens, writes and leaves through _exit(), so it runs no destructors and
        // does not remove the directory the parent still uses.
        const int fd = ::open(path.c_str(), O_WRONLY);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 1);
    }
    reader_.buildFromFile(path);
    int status = 0;
    // Waiting comes after reading, since the child cannot finish before the pipe is drained. A
    // reader that stopped early would break the write, and the exit status would show it.
    ASSERT_EQ(writer, ::waitpid(writer, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ("1", string("a"));
    EXPECT_EQ("2", string("b"));
    EXPECT_TRUE(sink_->entries.empty());
}

TEST_F(ConfReaderTest, ReferencesExpandAndStopWhenTheyDoNotEnd) {
    // References are followed through several steps: a needs b, b needs c, so "z" becomes "zy" and
    // then "zy/x". "self" grows with each round and "ping" and "pong" lead back to each other, so
    // neither ever ends; "open" lacks its closing brace.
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
    // A message of 0 means nothing is logged. A missing or valueless target passes its own code on
    // to the entry that refers to it, so NOT_FOUND for "lost" does not mean that "lost" itself is
    // missing.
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
        // The message names the key that was asked for, also when the trouble lies further along
        // the chain, as with "ping".
        EXPECT_EQ(params({c.key}), sink_->entries[0].params) << c.key;
    }
}

TEST_F(ConfReaderTest, LooksUpTheFirstOfTwoEqualNamesOnly) {
    // The two blocks are not merged: the search enters the first a and does not go back to try the
    // second, so y cannot be reached. An empty name, alone or after the last dot, matches nothing.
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
    // The names are appended and the list is not emptied, so a caller who reuses it has to clear
    // it.
    std::list<std::string> names = {"kept"};
    EXPECT_EQ(ConfReader::OK, reader_.getSubObjects("s", names));
    EXPECT_EQ((std::list<std::string>{"kept", "zeta", "alpha", "mid"}), names);
    names.clear();
    // An entry without children is a success with no names, which keeps it apart from a missing
    // entry.
    EXPECT_EQ(ConfReader::OK, reader_.getSubObjects("leaf", names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ConfReader::NOT_FOUND, reader_.getSubObjects("missing", names));
}

TEST_F(ConfReaderTest, KeepsItsTreeWhenTheFileCannotBeRead) {
    load("a (String) = 1 { }");
    VeltraTest::TempDir dir;
    // A file that cannot be read leaves the old tree in use. Empty text, by contrast, counts as a
    // valid configuration and clears the tree, as the next test shows.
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
    // For a depth of 2 this gives two opened entries n, one inside the other, followed by "}}", so
    // all blocks are closed and depth is the only thing that can be wrong.
    auto nested = [](int depth) {
        std::string text;
        for (int level = 0; level < depth; ++level) {
            text += "n () = \"\" { ";
        }
        return text + std::string(depth, '}');
    };
    load(nested(ConfReader::MAX_DEPTH));
    EXPECT_TRUE(sink_->entries.empty());
    // Tests both sides of the limit: MAX_DEPTH levels pass without a message, and a single level
    // more is reported as a syntax error.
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
    // The values 0 to 49999 add up to 1249975000, so a skipped or doubled entry would change the
    // sum. The cast comes before the product because 50000 * 49999 does not fit into a 32-bit int.
    EXPECT_EQ(static_cast<long>(count) * (count - 1) / 2, sum);
}

// Uses a reader built without a sink, so results are judged by the getters alone.
TEST(ConfReaderFixtureTest, ReadsARealisticPollerConfiguration) {
    ConfReader reader;
    reader.buildFromFile(VeltraTest::fixturePath("configuration/skerrow.conf"));
    // A ".." inside a directory name is kept as written and not resolved. Keys may hold hyphens,
    // underscores and UTF-8 letters, since only the dot parts the levels.
    const char* const cases[][3] = {
        {"DirName", "Veltra.directories.log", "/opt/veltra/Configuration/../log/"},
        {"DirName", "skerrow.working-dir", "/var/lib/veltra/data/flex/"},
        {"FileName", "skerrow.collect.status-command", "/opt/veltra/bin/lmutil"},
        {"FileName", "skerrow.include_exclude", "/opt/veltra/Configuration/skerrow.incexc"},
        {"String", "skerrow.dummy-vendor", "demo, orbitcad"},
        {"Integer", "skerrow.log.debug-level", "3"},
        {"Bool", "skerrow.use-fqdn-names", "true"},
        {"TimeSpan", "log.rotation.time", "86400"},
        {"FileName", "skerrow.sources.sim_tools.status-command",
         "C:/Program Files/Veltra/bin/lmutil"},
        {"String", "skerrow.sources.b\xC3\xA4rlin.product-name", "B\xC3\xA4rlin \xC3\x96lwerk"},
        {"String", "skerrow.sources.b\xC3\xA4rlin.lmserver", "1700@licsrv.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c[2], valueAs(reader, c[0], c[1])) << c[1];
    }
    std::list<std::string> sources;
    ASSERT_EQ(ConfReader::OK, reader.getSubObjects("skerrow.sources", sources));
    EXPECT_EQ((std::list<std::string>{"cad_main", "sim_tools", "b\xC3\xA4rlin"}), sources);
    bool flag = false;
    // The source exists but has no such entry, so the caller can tell a switch that was left out
    // from one set to false.
    EXPECT_EQ(ConfReader::NOT_FOUND, reader.getBool("skerrow.sources.b\xC3\xA4rlin.active", flag));
}

} // namespace
