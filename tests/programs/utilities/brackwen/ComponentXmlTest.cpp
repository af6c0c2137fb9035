// The object tree of the component XML files: paths, new objects, values and the
// removal of the generated entries of an earlier run.
#include "programs/utilities/brackwen/ComponentXml.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltra::ComponentXml;

namespace {

std::unique_ptr<ComponentXml::Document> parse(const std::string& text) {
    std::unique_ptr<ComponentXml::Document> document(new ComponentXml::Document());
    EXPECT_EQ(tinyxml2::XML_SUCCESS, document->Parse(text.c_str()));
    return document;
}

std::unique_ptr<ComponentXml::Document> fixture(const std::string& name) {
    std::unique_ptr<ComponentXml::Document> document =
        ComponentXml::loadDocument(VeltraTest::fixturePath("brackwen/" + name));
    EXPECT_TRUE(document != nullptr);
    return document;
}

// The names of the objects in the SubObjects of the object at path.
std::vector<std::string> childNames(ComponentXml::Document& document, const std::string& path) {
    std::vector<std::string> names;
    ComponentXml::Element* children =
        ComponentXml::childByValue(ComponentXml::findObject(document, path), "SubObjects");
    for (ComponentXml::Element* child = children == nullptr ? nullptr
                                                            : children->FirstChildElement("Object");
         child != nullptr; child = child->NextSiblingElement("Object")) {
        names.push_back(ComponentXml::getName(child));
    }
    return names;
}

const char* const SMALL = "<Object><Name>top</Name><Description>d</Description></Object>";

} // namespace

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
            ASSERT_NE(nullptr, object);
            EXPECT_EQ(c.name, ComponentXml::getName(object));
        }
    }
}

TEST(ComponentXmlTest, TheTopObjectMayBeWrappedInADocumentElement) {
    std::unique_ptr<ComponentXml::Document> document =
        parse(std::string("<Component>") + SMALL + "</Component>");
    ASSERT_NE(nullptr, ComponentXml::topObject(*document));
    EXPECT_NE(nullptr, ComponentXml::findObject(*document, "top"));
    EXPECT_EQ(nullptr, ComponentXml::topObject(*parse("<Other><Name>x</Name></Other>")));
}

TEST(ComponentXmlTest, SetObjectAppendsANewObjectAndCreatesSubObjectsWhenMissing) {
    std::unique_ptr<ComponentXml::Document> document = parse(SMALL);
    ComponentXml::setObject(*document, "top", "first", "First object", "P5M", "TimeSpan", false);
    ComponentXml::setObject(*document, "top", "first", "Again", "", "String", false);
    ComponentXml::setObject(*document, "top.first", "empty", "Empty value", "", "Bool", true);
    ComponentXml::setObject(*document, "top.missing", "lost", "Nowhere", "x", "String", true);

    EXPECT_EQ((std::vector<std::string>{"first", "first"}), childNames(*document, "top"));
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
}

// A control character in a source's value would leave a file that XML readers refuse.
TEST(ComponentXmlTest, TextsWrittenLeaveOutCharactersThatXmlForbids) {
    std::unique_ptr<ComponentXml::Document> document = parse(SMALL);
    ComponentXml::setObject(*document, "top", std::string("na\x01me"), "d", "a\x1b[0m<&>\tb",
                            "String", false);
    const std::string text = ComponentXml::print(*document);
    std::unique_ptr<ComponentXml::Document> again = parse(text);
    ComponentXml::Element* object = ComponentXml::findObject(*again, "top.name");
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ("a[0m<&>\tb", ComponentXml::childByValue(object, "Value")->GetText());
}

TEST(ComponentXmlTest, GetValueReadsTheValueOrFillsAnEmptyOne) {
    std::unique_ptr<ComponentXml::Document> document =
        parse("<Object><Name>top</Name><SubObjects>"
              "<Object><Name>set</Name><Value type=\"FileName\">C:\\bin\\lmutil</Value></Object>"
              "<Object><Name>empty</Name><Value type=\"FileName\"/></Object>"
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
        {"top.bare", "given"},
        {"top.missing", "given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = "given";
        ComponentXml::getValue(*document, c.path, text);
        EXPECT_EQ(c.expected, text);
    }
    EXPECT_STREQ("given", ComponentXml::childByValue(
                              ComponentXml::findObject(*document, "top.empty"), "Value")
                              ->GetText());
    EXPECT_EQ(nullptr,
              ComponentXml::childByValue(ComponentXml::findObject(*document, "top.bare"), "Value"));
}

TEST(ComponentXmlTest, OnlyObjectsWhoseNamesStartWithTheLowerCasePrefixAreRemoved) {
    std::unique_ptr<ComponentXml::Document> document = fixture("tolvane.xml");
    ASSERT_TRUE(document);
    ComponentXml::findAutoObjects(ComponentXml::findObject(*document, "tolvane.license-types"));
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital"}),
              childNames(*document, "tolvane.license-types"));

    std::unique_ptr<ComponentXml::Document> generated =
        parse("<Object><Name>list</Name><SubObjects>"
              "<Object><Name>auto_a</Name></Object><Object><Name>auto_b</Name></Object>"
              "<Object><Name>keep_auto_</Name></Object><Object><Name>auto_c</Name></Object>"
              "</SubObjects></Object>");
    ComponentXml::findAutoObjects(ComponentXml::findObject(*generated, "list"));
    EXPECT_EQ((std::vector<std::string>{"keep_auto_"}), childNames(*generated, "list"));
}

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
    EXPECT_EQ(nullptr, ComponentXml::loadDocument(dir.path()));
    EXPECT_NE(nullptr, ComponentXml::loadDocument(dir.write("good.xml", SMALL)));
}
