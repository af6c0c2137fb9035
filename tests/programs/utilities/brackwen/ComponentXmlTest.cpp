// The object tree of the component XML files: paths, new objects, values and the
// removal of the generated entries of an earlier run.
#include "programs/utilities/brackwen/ComponentXml.h"
#include "tests/programs/utilities/brackwen/BrackwenTree.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

using BrackwenTest::childNames;
using Veltra::ComponentXml;

namespace {

// Returns an owned document, so element pointers taken from it are valid only while the returned
// pointer lives. The tests with fixed small texts dereference the result unchecked; those that
// loop over whole file texts assert it first.
std::unique_ptr<ComponentXml::Document> parse(const std::string& text) {
    return BrackwenTest::parseComponent(text);
}

std::unique_ptr<ComponentXml::Document> fixture(const std::string& name) {
    // A fatal ASSERT macro returns without a value and so cannot be used in a function that
    // returns one. The check here therefore only records the failure, and a null document still
    // reaches the caller, which has to assert it again before dereferencing.
    std::unique_ptr<ComponentXml::Document> document =
        ComponentXml::loadDocument(VeltraTest::fixturePath("brackwen/" + name));
    EXPECT_TRUE(document != nullptr);
    return document;
}

// There is no line break between the tags on purpose: the tests that add objects to this text get
// output without line breaks, which can be compared as one line.
const char* const SMALL = "<Object><Name>top</Name><Description>d</Description></Object>";

} // namespace

// A path starts with the name of the top object itself, so "license-types" alone finds nothing
// although such an object exists one level down. Each further part goes down one level, and one
// part that does not match makes the whole path fail. The empty path is a plain miss, not the top
// object.
TEST(ComponentXmlTest, ObjectsAreFoundByTheDottedPathOfTheirNames) {
    std::unique_ptr<ComponentXml::Document> document = fixture("tolvane.xml");
    ASSERT_TRUE(document);
    struct Case {
        const char* path;
        const char* name; // empty: not found
    };
    const std::vector<Case> cases = {
        {"tolvane", "tolvane"},
        {"tolvane.license-types", "license-types"},
        {"tolvane.license-types.handmade", "handmade"},
        {"tolvane.license-types.handmade.active", "active"},
        {"tolvane.license-types.missing", ""},
        {"tolvane.license-types.handmade.active.deeper", ""},
        {"license-types", ""},
        {"other.license-types", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ComponentXml::Element* object = ComponentXml::findObject(*document, c.path);
        if (*c.name == '\0') {
            EXPECT_EQ(nullptr, object);
        } else {
            // Fatal, because the next line would read the name through a null pointer. It ends the
            // whole test, so the cases after a missing object are not run.
            ASSERT_NE(nullptr, object);
            EXPECT_EQ(c.name, ComponentXml::getName(object));
        }
    }
}

// The dotted path stays the same with or without the wrapper: the object is still "top", not
// "Component.top". A root of another name gives no top object, even when it has a Name child as an
// object would.
TEST(ComponentXmlTest, TheTopObjectMayBeWrappedInADocumentElement) {
    std::unique_ptr<ComponentXml::Document> document =
        parse(std::string("<Component>") + SMALL + "</Component>");
    ASSERT_NE(nullptr, ComponentXml::topObject(*document));
    EXPECT_NE(nullptr, ComponentXml::findObject(*document, "top"));
    // The document is a temporary that is gone after this statement, so the element found in it
    // may only be compared with null, not kept.
    EXPECT_EQ(nullptr, ComponentXml::topObject(*parse("<Other><Name>x</Name></Other>")));
}

TEST(ComponentXmlTest, SetObjectAppendsANewObjectAndCreatesSubObjectsWhenMissing) {
    std::unique_ptr<ComponentXml::Document> document =
        parse("<Object>\n    <Name>top</Name>\n    <Description>d</Description>\n</Object>\n");
    // The arguments after the document are the parent's path, then the name, description, value
    // and value type, and last whether an empty value still gets a Value element.
    ComponentXml::setObject(*document, "top", "first", "First object", "P5M", "TimeSpan", false);
    // The same name a second time adds a second object; the first is neither replaced nor updated.
    // As the value is empty and the flag false, this one gets no Value element.
    ComponentXml::setObject(*document, "top", "first", "Again", "", "String", false);
    // Two objects now match "top.first", and the expected text below shows the new one under the
    // earlier of them. The flag is true here, so the empty value is written as a start and an end
    // tag.
    ComponentXml::setObject(*document, "top.first", "empty", "Empty value", "", "Bool", true);
    // The parent does not exist, so nothing is added and the missing levels are not created:
    // "lost" is absent from the printed text.
    ComponentXml::setObject(*document, "top.missing", "lost", "Nowhere", "x", "String", true);

    EXPECT_EQ((std::vector<std::string>{"first", "first"}), childNames(*document, "top"));
    // The indent continues the file's own step of four blanks. The children of "top" stand at 4,
    // so SubObjects goes to 4, the new Object to 8 and its Name to 12; for the object nested in it
    // the same three stand at 12, 16 and 20.
    EXPECT_EQ("<Object>\n"
              "    <Name>top</Name>\n"
              "    <Description>d</Description>\n"
              "    <SubObjects>\n"
              "        <Object>\n"
              "            <Name>first</Name>\n"
              "            <Description>First object</Description>\n"
              "            <Value type=\"TimeSpan\">P5M</Value>\n"
              "            <SubObjects>\n"
              "                <Object>\n"
              "                    <Name>empty</Name>\n"
              "                    <Description>Empty value</Description>\n"
              "                    <Value type=\"Bool\"></Value>\n"
              "                </Object>\n"
              "            </SubObjects>\n"
              "        </Object>\n"
              "        <Object>\n"
              "            <Name>first</Name>\n"
              "            <Description>Again</Description>\n"
              "        </Object>\n"
              "    </SubObjects>\n"
              "</Object>\n",
              ComponentXml::print(*document));

    // A file without line breaks between its tags gets none either.
    std::unique_ptr<ComponentXml::Document> compact = parse(SMALL);
    ComponentXml::setObject(*compact, "top", "first", "First object", "", "Bool", true);
    EXPECT_EQ("<Object><Name>top</Name><Description>d</Description><SubObjects><Object>"
              "<Name>first</Name><Description>First object</Description><Value type=\"Bool\">"
              "</Value></Object></SubObjects></Object>",
              ComponentXml::print(*compact));
}

// The values of one object written into a file of the given encoding and read back.
std::string valueReadBack(const std::string& declaration, const std::string& value) {
    // An empty declaration gives a file that names no encoding. The value must not be empty: with
    // the flag false no Value element would be written, and the lookup at the end would follow a
    // null pointer.
    std::unique_ptr<ComponentXml::Document> document =
        parse(declaration + "<Object><Name>top</Name></Object>");
    ComponentXml::setObject(*document, "top", "name", "d", value, "String", false);
    // Printing and parsing again takes the value through the bytes of the file, so a mistake in
    // writing or in reading the encoding shows up; asking the first document would test neither.
    std::unique_ptr<ComponentXml::Document> again = parse(ComponentXml::print(*document));
    ComponentXml::Element* object = ComponentXml::findObject(*again, "top.name");
    // The text is copied into the returned string before the document it was read from is
    // destroyed. "(none)" keeps a lost object apart from a wrong value in the failure message.
    return object == nullptr ? "(none)" : ComponentXml::childByValue(object, "Value")->GetText();
}

// Everything the parser reads but the patcher does not change is written back as
// it was: layout, comments, declarations, encodings, white-space values.
TEST(ComponentXmlTest, AFileIsWrittenBackByteForByte) {
    // Each text has something that a rewrite could easily normalise: single quotes in the
    // declaration, a byte order mark, CRLF line ends, values of one blank, TAB or line feed, and a
    // reference in a US-ASCII file. The system identifier "component[1].dtd" has its bracket
    // inside quotes, so it must not be taken for the start of an internal subset, which the parser
    // refuses.
    const std::vector<std::string> files = {
        VeltraTest::readFile(VeltraTest::fixturePath("brackwen/tolvane.xml")),
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n\n"
        "<!DOCTYPE Object SYSTEM \"component[1].dtd\">\n<!-- made by hand -->\n"
        "<Object>\n\t<Name>\n\t\ttop\n\t</Name>\n"
        "\t<Value type=\"String\"> </Value>\n\t<Value type=\"String\">\t</Value>\n"
        "\t<Value type=\"String\">\n</Value>\n\t<Value type=\"String\">a &amp; b "
        "&lt;c&gt;</Value>\n"
        "\t<!-- inside --><![CDATA[x < y]]>\n\n\n</Object>\n<!-- after -->\n\n",
        "\xEF\xBB\xBF<Object><Name>top</Name><Description>caf\xC3\xA9 \xE2\x82\xAC</Description>"
        "</Object>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Object>\r\n  <Name>top</Name>\r\n"
        "  <Description>caf\xE9\r\nau lait</Description>\r\n</Object>\r\n",
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><Object><Name>top</Name>"
        "<Description>&#8364;</Description></Object>",
        // Characters that readers normalise when raw stay references.
        "<Object><Name>top</Name><Description a=\"x&#9;y&#10;z&#13;\" b=\"\t\">"
        "a&#13;b&#9;c&#10;d\r\ne</Description></Object>",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::unique_ptr<ComponentXml::Document> document = parse(file);
        ASSERT_TRUE(document);
        EXPECT_EQ(file, ComponentXml::print(*document));
    }
}

// What the parser would take but could not write back well-formed, or with the same
// meaning, is refused with the line and the reason; such a file is left unchanged.
TEST(ComponentXmlTest, DocumentsThatCannotBeWrittenBackAreRefusedWithTheirLine) {
    struct Case {
        // A string rather than a character pointer, because the UTF-16 case contains NUL bytes. It
        // is built with its length, 10: two bytes of byte order mark and four characters of two
        // bytes each. A pointer would end at the first NUL.
        std::string text;
        // Only a part of the message. Where it begins with "line", the number is checked too; the
        // other cases leave the line open.
        const char* error;
    };
    const std::vector<Case> cases = {
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE Object [ <!ENTITY d \"/opt\"> ]>\n<Object/>",
         "line 2: a DOCTYPE with an internal subset"},
        {"<Object>\n<Name>&d;</Name></Object>", "line 2: the entity \"&d;\" is not declared"},
        {"<Object>AT&T</Object>", "line 1: '&' does not begin a reference"},
        {"<Object>&#0;</Object>", "line 1: the character reference \"&#0;\" is not allowed"},
        {"<Object>&#xD800;</Object>", "is not allowed"},
        {"<Object/>\n<Object/>", "line 2: there is more than one root element"},
        {"<Object/>trailing", "line 1: there is text outside the root element"},
        {"<Object>\n<!-- a -- b -->\n</Object>", "line 2: \"--\" is not allowed inside a comment"},
        {"<Object>a ]]> b</Object>", "\"]]>\" is not allowed in text"},
        {"<Object a=\"<\"/>", "'<' is not allowed in an attribute value"},
        {"<Object>\n caf\xE9</Object>", "line 2: the byte 0xE9 is not valid UTF-8"},
        {"<Object>\x01</Object>", "the character U+0001 is not allowed in XML"},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><Object>\xE9</Object>",
         "the byte 0xE9 is not US-ASCII"},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><Object/>",
         "the encoding \"Shift_JIS\" is not supported"},
        {std::string("\xFF\xFE<\0O\0/\0>\0", 10), "UTF-16 files are not supported"},
        {"<Object>\n  <Name>x</Nam>\n</Object>", "line 2: an end tag does not match"},
        {"<Object>\n  <Name>", "an element is not closed"},
        {"<?xml version=\"1'0\"?><Object/>", "line 1: the XML declaration is malformed"},
        {"<?xml version=\"1.0\" ending=\"UTF-8\"?><Object/>", "the XML declaration is malformed"},
        {"<Object>\n<?xml version=\"1.0\"?></Object>", "line 2: the XML declaration is malformed"},
        {"<Object>\n< Name>x</Name></Object>", "line 2: an element has no proper name"},
        {"<Object><Sub\xC2\xA9/></Object>", "a start tag is malformed"},
        {"<Object><Name>x</ Name></Object>", "an end tag is malformed"},
        {"<Object a=1/>", "an attribute is malformed"},
        {"<Object a=\"1\"b=\"2\"/>", "a start tag is malformed"},
        {"<!DOCTYPE>\n<Object/>", "a DOCTYPE has no proper name"},
        {"<!DOCTYPE Object SYSTEM>\n<Object/>", "a DOCTYPE is malformed"},
        {"<Object>\n<?target data?></Object>",
         "line 2: a processing instruction is only allowed at the start"},
        {"", "there is no root element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // New for each case, so a message left by the case before cannot satisfy the search below.
        std::string error;
        EXPECT_EQ(nullptr, ComponentXml::parseDocument(c.text, error));
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

// Pretty-printers put names on lines of their own; a name is what is between the
// blanks, backslashes and all.
TEST(ComponentXmlTest, NamesAreComparedAsWrittenWithoutTheWhiteSpaceAroundThem) {
    // The name " auto_old\n" begins with a blank and ends with a line feed, and has to count as
    // "auto_old" both for the prefix and for lookups. The doubled backslashes are C++ escapes; the
    // file holds single ones.
    std::unique_ptr<ComponentXml::Document> document =
        parse("<Object>\n  <Name>\n    tolvane\n  </Name>\n  <SubObjects>\n"
              "    <Object><Name>\tlicense-types </Name><SubObjects>\n"
              "      <Object><Name> auto_old\n</Name></Object>\n"
              "      <Object><Name>auto_corp\\ws01;v</Name></Object>\n"
              "      <Object><Name>CORP\\ws01</Name></Object>\n"
              "    </SubObjects></Object>\n  </SubObjects>\n</Object>\n");
    ComponentXml::Element* list = ComponentXml::findObject(*document, "tolvane.license-types");
    ASSERT_NE(nullptr, list);
    // Looks below the given element by plain name, not by a dotted path from the top.
    EXPECT_NE(nullptr, ComponentXml::findSubObject(list, "CORP\\ws01"));
    // Despite its name this call deletes: it removes the objects below the list whose names start
    // with "auto_". Two of the three go here, and pointers to removed objects must not be used
    // afterwards.
    ComponentXml::findAutoObjects(list);
    EXPECT_EQ((std::vector<std::string>{"CORP\\ws01"}),
              childNames(*document, "tolvane.license-types"));
}

// Removing the generated objects and adding them again gives the same file.
TEST(ComponentXmlTest, RegeneratingTheSameObjectsGivesTheSameFile) {
    std::unique_ptr<ComponentXml::Document> document = fixture("tolvane.xml");
    ASSERT_TRUE(document);
    std::string previous;
    // The first pass clears whatever generated objects the fixture holds and sets the text to
    // compare with; passes two and three must reproduce it.
    for (int run = 0; run < 3; ++run) {
        // Looked up again on each pass, because the document is replaced at the end of the loop
        // and the elements of the old one go with it.
        ComponentXml::Element* list = ComponentXml::findObject(*document, "tolvane.license-types");
        ComponentXml::findAutoObjects(list);
        // The new element is returned so that it can serve as the parent of the next object. An
        // empty value with the flag false leaves it without a Value element.
        ComponentXml::Element* object = ComponentXml::addObject(list, "auto_a", "A", "", "", false);
        ComponentXml::addObject(object, "active", "Active", "true", "Bool", true);
        const std::string text = ComponentXml::print(*document);
        if (run > 0) {
            EXPECT_EQ(previous, text);
        }
        previous = text;
        // Parsing the printed text makes the next pass start from what a later run would find on
        // disk, not from a tree that still has the state of this one.
        document = parse(text);
    }
    // Equal texts could still be badly laid out. This pins the place of the new object: on a line
    // of its own at 16 blanks, with its name one step of four deeper.
    EXPECT_NE(
        std::string::npos,
        previous.find("\n                <Object>\n                    <Name>auto_a</Name>\n"));
}

// Whatever stands around the generated objects, the second run writes what the first
// wrote: a file never drifts, nor grows by a line on every run.
TEST(ComponentXmlTest, EveryRunWritesTheSameFileWhateverTheTextAroundTheObjects) {
    // The first and third texts hold an old generated object, so their first run removes and adds.
    // The other two have none and only add at first; in the last the list has no SubObjects, which
    // the first run must create.
    const std::vector<std::string> files = {
        // Text before the first tag of the top object: written without line breaks;
        // the line the old object stood on is not the patcher's to take.
        "<Object>x\n<Name>top</Name><SubObjects><Object><Name>list</Name><SubObjects>\n"
        "  <Object><Name>auto_old</Name></Object>\n</SubObjects></Object></SubObjects>"
        "</Object>",
        // Text before the closing tag of the list: the new object's line break joins it.
        "<Object>\n  <Name>top</Name>\n  <SubObjects>\n    <Object>\n      <Name>list</Name>\n"
        "      <SubObjects>note\n      </SubObjects>\n    </Object>\n  </SubObjects>\n</Object>\n",
        "<Object>\r\n\t<Name>top</Name>\r\n\t<SubObjects>\r\n\t\t<Object>\r\n"
        "\t\t\t<Name>list</Name>\r\n\t\t\t<SubObjects><!-- c -->x\r\n\t\t\t\t<Object><Name>auto_old"
        "</Name></Object>\r\n\r\n\t\t\t</SubObjects>\r\n\t\t</Object>\r\n\t</SubObjects>\r\n"
        "</Object>\r\n",
        // Line ends that mix LF and CR: only the blanks and TABs after them indent.
        "<Object>\n\r\t<Name>top</Name><SubObjects><Object><Name>list</Name>\n</Object>"
        "</SubObjects>\r\n</Object>",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Carries the output of one run into the next as its input.
        std::string text = file;
        std::vector<std::string> written;
        for (int run = 0; run < 3; ++run) {
            std::unique_ptr<ComponentXml::Document> document = parse(text);
            ASSERT_TRUE(document);
            ComponentXml::Element* list = ComponentXml::findObject(*document, "top.list");
            ComponentXml::findAutoObjects(list);
            ComponentXml::Element* object =
                ComponentXml::addObject(list, "auto_new", "A", "", "", false);
            ComponentXml::addObject(object, "active", "Active", "true", "Bool", true);
            text = ComponentXml::print(*document);
            written.push_back(text);
        }
        // The given text itself is not compared, since the first run is expected to change it. Two
        // comparisons of neighbours are enough to show that all three outputs are equal.
        EXPECT_EQ(written[0], written[1]);
        EXPECT_EQ(written[1], written[2]);
    }
}

// The object and those below it, added one by one.
void addByObjects(ComponentXml::Element* parent, const ComponentXml::NewObject& object) {
    // The object has to exist before its children, as the element returned here is their parent.
    // The recursion ends at objects with an empty list of children.
    ComponentXml::Element* added =
        ComponentXml::addObject(parent, object.name, object.description, object.value,
                                object.valueType, object.writeEmptyValue);
    for (const ComponentXml::NewObject& child : object.children) {
        addByObjects(added, child);
    }
}

// The patcher adds its objects as text: the file is written as if they were added
// one by one, whatever its layout and whatever the values hold.
TEST(ComponentXmlTest, ObjectsAddedAsTextAreWrittenAsObjectsAddedOneByOne) {
    // The list has no SubObjects in the first layout, an empty one spread over two lines in the
    // second and a self-closed one in the third. Both ways of adding must create, fill or open it
    // alike, with LF, CRLF or no line breaks.
    const std::vector<std::string> files = {
        "<Object>\n\t<Name>top</Name>\n\t<SubObjects>\n\t\t<Object><Name>list</Name></Object>\n"
        "\t</SubObjects>\n</Object>\n",
        "<Object>\r\n  <Name>top</Name>\r\n  <SubObjects>\r\n    <Object>\r\n      <Name>list"
        "</Name>\r\n      <SubObjects>\r\n      </SubObjects>\r\n    </Object>\r\n  </SubObjects>"
        "\r\n</Object>",
        "<Object><Name>top</Name><SubObjects><Object><Name>list</Name><SubObjects/></Object>"
        "</SubObjects></Object>",
    };
    // The texts hold what needs care in markup: '&' and '<' in the name and description, both
    // kinds of quotes, and a carriage return within a path. "empty" and "none" both have an empty
    // value and differ in the flag, which decides whether a Value element appears. "arguments"
    // adds a third level.
    const ComponentXml::NewObject object{
        "auto_a&b",
        "<generated>",
        "",
        "",
        false,
        {{"active", "Bool", "true", "Bool", true, {}},
         {"empty", "\"quoted\" 'too'", "", "String", true, {}},
         {"none", "no value", "", "String", false, {}},
         {"command",
          "Path",
          "C:\\x\ry > z",
          "FileName",
          true,
          {{"arguments", "Arguments", "-c $license", "String", true, {}}}}}};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::unique_ptr<ComponentXml::Document> byObjects = parse(file);
        std::unique_ptr<ComponentXml::Document> byText = parse(file);
        ASSERT_TRUE(byObjects && byText);
        // The second round appends to a list that already holds an object of the same name, so
        // adding after an existing entry is compared as well as adding the first one.
        for (int round = 0; round < 2; ++round) {
            addByObjects(ComponentXml::findObject(*byObjects, "top.list"), object);
            ComponentXml::addObjectText(ComponentXml::findObject(*byText, "top.list"), object);
        }
        EXPECT_EQ(ComponentXml::print(*byObjects), ComponentXml::print(*byText));
        // The comparison above would also pass if both ways made the same mistake, so the escaped
        // text is checked by itself. A raw carriage return would be read back as a line feed,
        // hence the reference &#13;.
        EXPECT_NE(std::string::npos, ComponentXml::print(*byText).find("C:\\x&#13;y &gt; z"));
    }
}

// A file keeps its encoding: what it cannot hold is written as a character reference.
TEST(ComponentXmlTest, ValuesAreWrittenInTheEncodingOfTheFile) {
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    std::unique_ptr<ComponentXml::Document> document =
        parse(latin1 + "<Object><Name>top</Name></Object>");
    // Texts are handed over as UTF-8. The bytes C3 A9 are U+00E9, which ISO-8859-1 holds as the
    // single byte E9. The bytes E2 82 AC are U+20AC, decimal 8364, which it cannot hold, so
    // &#8364; is written.
    ComponentXml::setObject(*document, "top", "name", "caf\xC3\xA9", "\xE2\x82\xAC", "String",
                            false);
    EXPECT_EQ(latin1 + "<Object><Name>top</Name><SubObjects><Object><Name>name</Name>"
                       "<Description>caf\xE9</Description><Value type=\"String\">&#8364;</Value>"
                       "</Object></SubObjects></Object>",
              ComponentXml::print(*document));
    // Values come back as UTF-8 whatever the encoding of the file, so the reference turns into the
    // three bytes that were put in.
    EXPECT_EQ("\xE2\x82\xAC", valueReadBack(latin1, "\xE2\x82\xAC"));
    EXPECT_EQ("caf\xC3\xA9", valueReadBack("", "caf\xC3\xA9"));
    // A value that is not UTF-8 comes from a Latin-1 collector.
    EXPECT_EQ("caf\xC3\xA9", valueReadBack("", "caf\xE9"));
    // Two conversions meet here: the lone byte E9 is not complete UTF-8 and is taken as U+00E9,
    // written to the file as E9 again, and read back as C3 A9.
    EXPECT_EQ("caf\xC3\xA9", valueReadBack(latin1, "caf\xE9"));
}

// A control character in a source's value would leave a file that XML readers refuse.
TEST(ComponentXmlTest, TextsWrittenLeaveOutCharactersThatXmlForbids) {
    std::unique_ptr<ComponentXml::Document> document = parse(SMALL);
    // U+0001 in the name and the escape character in the value are forbidden in XML 1.0, while TAB
    // is allowed. Markup characters are not dropped but escaped.
    ComponentXml::setObject(*document, "top", std::string("na\x01me"), "d", "a\x1b[0m<&>\tb",
                            "String", false);
    const std::string text = ComponentXml::print(*document);
    std::unique_ptr<ComponentXml::Document> again = parse(text);
    // Finding the object as "name" shows that the control character was removed and not replaced
    // by something else.
    ComponentXml::Element* object = ComponentXml::findObject(*again, "top.name");
    ASSERT_NE(nullptr, object);
    // Only the escape character itself is gone; the "[0m" after it is ordinary text and stays.
    EXPECT_STREQ("a[0m<&>\tb", ComponentXml::childByValue(object, "Value")->GetText());
}

// The last argument works both ways. A value found in the file replaces the caller's text; an
// empty or blank Value element is filled with that text instead. Without a Value element, or
// without the object, both the text and the document stay as they are.
TEST(ComponentXmlTest, GetValueReadsTheValueOrFillsAnEmptyOne) {
    std::unique_ptr<ComponentXml::Document> document =
        parse("<Object><Name>top</Name><SubObjects>"
              "<Object><Name>set</Name><Value type=\"FileName\">C:\\bin\\lmutil</Value></Object>"
              "<Object><Name>empty</Name><Value type=\"FileName\"/></Object>"
              "<Object><Name>blank</Name><Value type=\"FileName\"> \t </Value></Object>"
              "<Object><Name>bare</Name></Object>"
              "</SubObjects></Object>");
    struct Case {
        const char* path;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // As written: a path copied into another Value keeps its single backslashes.
        {"top.set", "C:\\bin\\lmutil"},
        {"top.empty", "given"},
        // Blanks and TABs name no program: never copied into generated objects.
        {"top.blank", "given"},
        {"top.bare", "given"},
        {"top.missing", "given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Set anew for each case, because the call may overwrite it: after "top.set" it holds the
        // path from the file, which would otherwise be the text given for "top.empty".
        std::string text = "given";
        ComponentXml::getValue(*document, c.path, text);
        EXPECT_EQ(c.expected, text);
    }
    // Relies on the calls in the loop above, which wrote into this same document.
    for (const char* filled : {"top.empty", "top.blank"}) {
        EXPECT_STREQ("given", ComponentXml::childByValue(
                                  ComponentXml::findObject(*document, filled), "Value")
                                  ->GetText());
    }
    // "bare" kept the caller's text too, but no Value element was created for it.
    EXPECT_EQ(nullptr,
              ComponentXml::childByValue(ComponentXml::findObject(*document, "top.bare"), "Value"));
}

// The prefix is "auto_" with its case respected, so "Auto_capital" survives along with the
// handmade object.
TEST(ComponentXmlTest, OnlyObjectsWhoseNamesStartWithTheLowerCasePrefixAreRemoved) {
    std::unique_ptr<ComponentXml::Document> document = fixture("tolvane.xml");
    ASSERT_TRUE(document);
    ComponentXml::findAutoObjects(ComponentXml::findObject(*document, "tolvane.license-types"));
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital"}),
              childNames(*document, "tolvane.license-types"));

    // Two generated objects stand side by side and another comes last, so a removal that loses its
    // place after deleting an element would leave one behind. "keep_auto_" has the prefix only in
    // its middle and stays. The list is the top object here, so its path is a single name.
    std::unique_ptr<ComponentXml::Document> generated =
        parse("<Object><Name>list</Name><SubObjects>"
              "<Object><Name>auto_a</Name></Object><Object><Name>auto_b</Name></Object>"
              "<Object><Name>keep_auto_</Name></Object><Object><Name>auto_c</Name></Object>"
              "</SubObjects></Object>");
    ComponentXml::findAutoObjects(ComponentXml::findObject(*generated, "list"));
    EXPECT_EQ((std::vector<std::string>{"keep_auto_"}), childNames(*generated, "list"));
}

// The match ignores case and looks for the known name anywhere in the file name, so copies and
// numbered files such as "penhalcollector2.xml" get the same path. An unknown file gives an empty
// path, for which findObject returns null.
TEST(ComponentXmlTest, TheListObjectIsChosenByTheFileName) {
    struct Case {
        const char* file;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"tolvane.xml", "tolvane.license-types"},
        {"My-TOLVANE-copy.XML", "tolvane.license-types"},
        {"penhalcollector2.xml", "penhalcollector.sources"},
        {"Skerrow.xml", "skerrow.sources"},
        {"other.xml", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(c.path, ComponentXml::listObjectPath(c.file));
    }
}

TEST(ComponentXmlTest, FilesThatCannotBeReadOrParsedGiveNoDocument) {
    VeltraTest::TempDir dir;
    EXPECT_EQ(nullptr, ComponentXml::loadDocument(dir.file("missing.xml")));
    EXPECT_EQ(nullptr, ComponentXml::loadDocument(dir.write("broken.xml", "<Object><Name>")));
    // A directory exists and can be opened for reading, so a successful open alone must not count
    // as a readable file.
    EXPECT_EQ(nullptr, ComponentXml::loadDocument(dir.path()));
    // A pipe (also one swapped in after a check of the name) is refused, not waited on.
    ASSERT_EQ(0, mkfifo(dir.file("pipe.xml").c_str(), 0600));
    // The reason is an optional output, left out in the other calls. It is checked here to show
    // that the pipe was refused for its kind and not for its empty content. Nothing opens the
    // writing end, so an ordinary blocking open would hang the test instead of failing it.
    std::string reason;
    EXPECT_EQ(nullptr, ComponentXml::loadDocument(dir.file("pipe.xml"), &reason));
    EXPECT_EQ("it is not a regular file", reason);
    // The counterpart to the refusals: a well-formed file in the same directory does load, so the
    // nulls above do not come from the directory or the way paths are built.
    EXPECT_NE(nullptr, ComponentXml::loadDocument(dir.write("good.xml", SMALL)));
}
