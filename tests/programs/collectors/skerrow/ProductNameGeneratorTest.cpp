/*
 * Checks how colon-separated templates with %name% parameters are parsed and turned into a product
 * name. The parsing tests flatten the parts into a short text and compare that; the naming tests
 * load templates under a key, set parameters and compare what generate returns. A template with an
 * empty or unknown parameter gives no name, so the next one is tried, then the parent's, and
 * UnknownProduct is left when nothing fits. Each test builds its own generators, so no state
 * passes between tests.
 */
#include "programs/collectors/skerrow/ProductNameGenerator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using Veltra::ProductNameGenerator;

namespace {

using Part = ProductNameGenerator::Part;
const auto L = ProductNameGenerator::LITERAL;
const auto P = ProductNameGenerator::PARAMETER;

// The brackets keep a parameter with an empty name visible: "%%" reads as "P[]", while a template
// without parts reads as an empty text.
std::string describe(const ProductNameGenerator::Template& parts) {
    std::string text;
    for (const Part& part : parts) {
        text += (part.kind == L ? "L[" : "P[") + part.text + "]";
    }
    return text;
}

TEST(ProductNameGeneratorTest, ParseTemplate) {
    struct Case {
        const char* text;
        const char* parts;
    };
    // A percent sign without a partner is no parameter: at the end it is dropped ("abc%" gives
    // "abc"), before other text it stays literal ("%abc"). Signs pair from the left, so "%a%%b%"
    // is two parameters with nothing between them.
    const Case cases[] = {
        {"%vendor%-%server%", "P[vendor]L[-]P[server]"},
        {"abc%", "L[abc]"},
        {"%abc", "L[%abc]"},
        {"%%", "P[]"},
        {"x%%y", "L[x]P[]L[y]"},
        {"%a%%b%", "P[a]P[b]"},
        {"plain", "L[plain]"},
        {"pre-%host%.x", "L[pre-]P[host]L[.x]"},
        {"", ""},
        {"%", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.parts, describe(ProductNameGenerator::parseTemplate(c.text)));
    }
}

TEST(ProductNameGeneratorTest, ParseTemplateListKeepsEmptyPieces) {
    ProductNameGenerator::TemplateList list =
        ProductNameGenerator::parseTemplateList("%vendor%::%server%");
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ("P[vendor]", describe(list[0]));
    EXPECT_EQ("", describe(list[1]));
    EXPECT_EQ("P[server]", describe(list[2]));
    EXPECT_TRUE(ProductNameGenerator::parseTemplateList("").empty());
}

TEST(ProductNameGeneratorTest, GenerateTakesTheFirstTemplateThatGivesAName) {
    struct Case {
        const char* name;
        const char* templates;
        std::map<std::string, std::string> parameters;
        const char* product;
    };
    // Values are used whole, commas included, but a colon in one becomes '_': "lic:27000" gives
    // "lic_27000".
    const Case cases[] = {
        {"both set", "%vendor%-%server%", {{"vendor", "v"}, {"server", "s"}}, "v-s"},
        {"empty vendor falls through",
         "%vendor%:%server%",
         {{"vendor", ""}, {"server", "s1"}},
         "s1"},
        {"unknown parameter falls through", "%vendor%:%server%", {{"server", "s1,s2"}}, "s1,s2"},
        {"colon in a value", "%server%", {{"server", "lic:27000"}}, "lic_27000"},
        {"colon from two templates never joins", "%a%:%b%", {{"b", "x:y"}}, "x_y"},
        {"nothing fits", "%vendor%:%server%", {}, "UnknownProduct"},
        {"literal only", "abc%", {}, "abc"},
        {"empty parameter name", "%%", {{"x", "1"}}, "UnknownProduct"},
        {"empty template skipped", ":%x%", {{"x", "1"}}, "1"},
        {"literal around",
         "flex-%host%.%domain%",
         {{"host", "h"}, {"domain", "d.org"}},
         "flex-h.d.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProductNameGenerator generator;
        generator.addTemplates("Skerrow", c.templates);
        for (const auto& parameter : c.parameters) {
            generator.setParameter(parameter.first, parameter.second);
        }
        EXPECT_EQ(c.product, generator.generate("Skerrow"));
    }
}

TEST(ProductNameGeneratorTest, TemplatesAndParametersAreReplaced) {
    ProductNameGenerator generator;
    EXPECT_EQ("UnknownProduct", generator.generate("Skerrow"));
    generator.addTemplates("Skerrow", "%type%-%vendor%");
    generator.setParameter("type", "Skerrow");
    generator.setParameter("vendor", "old");
    generator.setParameter("vendor", "new");
    EXPECT_EQ("Skerrow-new", generator.generate("Skerrow"));
    // A text without templates leaves the key as it was.
    generator.addTemplates("Skerrow", "");
    EXPECT_EQ("Skerrow-new", generator.generate("Skerrow"));
    // Had this text been added behind the old one, "%type%-%vendor%" would still come first and
    // give "Skerrow-new".
    generator.addTemplates("Skerrow", "%type%");
    EXPECT_EQ("Skerrow", generator.generate("Skerrow"));
    EXPECT_EQ("UnknownProduct", generator.generate("Other"));
}

TEST(ProductNameGeneratorTest, ParentAnswersForMissingTemplatesAndParameters) {
    ProductNameGenerator parent;
    parent.addTemplates("Skerrow", "%site%-%vendor%");
    parent.setParameter("site", "hq");
    ProductNameGenerator child;
    child.setParameter("vendor", "acme");
    ASSERT_TRUE(child.setParent(&parent));
    // The parent's templates are filled from both: its own and the asking child's.
    EXPECT_EQ("hq-acme", child.generate("Skerrow"));

    // The child's templates fail: the parent's generate gives the name.
    child.addTemplates("Skerrow", "%missing%");
    // The parent's own generate does not see the child's "acme", so the parent needs a vendor of
    // its own here.
    parent.setParameter("vendor", "parentvendor");
    EXPECT_EQ("hq-parentvendor", child.generate("Skerrow"));

    ProductNameGenerator::Chain chain;
    EXPECT_EQ("", parent.lookupParameter("nothing", chain));
}

TEST(ProductNameGeneratorTest, ParentLoopsAreRefused) {
    ProductNameGenerator top;
    ProductNameGenerator middle;
    ProductNameGenerator bottom;
    ASSERT_TRUE(middle.setParent(&top));
    ASSERT_TRUE(bottom.setParent(&middle));
    // bottom already reaches top through middle, so this link would close a loop of three; the
    // next one is a loop of one.
    EXPECT_FALSE(top.setParent(&bottom));
    EXPECT_FALSE(top.setParent(&top));
    // Without the refusal both would recurse for ever.
    EXPECT_EQ("UnknownProduct", top.generate("Skerrow"));
    bottom.addTemplates("Skerrow", "%none%");
    EXPECT_EQ("UnknownProduct", bottom.generate("Skerrow"));
    // A null parent closes no loop and is accepted.
    EXPECT_TRUE(bottom.setParent(nullptr));
}

} // namespace
