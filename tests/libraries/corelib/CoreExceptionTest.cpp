/*
 * Checks how Exception stores its message, source tags, parameters and nested exceptions, and that
 * these survive copying. Wrapping puts a copy of the inner exception into the outer one, whose own
 * text is just the tag, so the tests walk down through getNested to reach the original message.
 * Derived classes differ from the base in a stored type name, which lets them be copied as plain
 * Exception objects without losing it.
 */
#include "libraries/corelib/source/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VeltraCorelib;
using namespace std::string_literals;

namespace {

// The shape every concrete exception takes: nested in its thrower, named after it.
class Thrower {
public:
    // Adds no data members, so copying one into a plain Exception loses nothing but the C++ type.
    class Thing_Failed : public Exception {
    public:
        Thing_Failed(const std::string& message, const std::string& tag, ParamStream params)
            : Exception(message, tag, params) {
            // The base constructor has already run and left its own name, so this must come after
            // it. Being stored text, the name still reads Thing_Failed when the object is copied
            // as an Exception.
            setTypeName("Thing_Failed");
        }
        Thing_Failed(const std::string& tag, const Exception& inner) : Exception(tag, inner) {
            setTypeName("Thing_Failed");
        }
    };
};

ParamStream numbers(int32_t first, int32_t second) {
    ParamStream params;
    params << first << second;
    return params;
}

// Reading moves the stream's position, so this works on a copy and leaves the caller's stream as
// it was. The loop ends at the first value that cannot be read as an int32_t.
std::vector<int32_t> readNumbers(const ParamStream& params) {
    ParamStream copy(params);
    std::vector<int32_t> values;
    int32_t value = 0;
    while (copy >> value) {
        values.push_back(value);
    }
    return values;
}

} // namespace

TEST(CoreExceptionTest, ConstructorsFillTheirFields) {
    const std::string message = "@unit.op.failed{Failed with % and %};";
    const std::string tag = Exception::makeSourceTag("src/Unit.cpp", 12);
    struct Case {
        std::string name;
        Exception exception;
        std::string message;
        std::wstring wideMessage;
        std::vector<std::string> appended;
        size_t parameters;
        size_t nested;
    };
    // The s suffix makes a std::wstring and so picks the wide constructor; narrow and wide text
    // are kept in separate fields. In the last row the tag is an appended text and the message
    // stays with the nested exception. The vector copies its elements from the list, so the checks
    // below see copies.
    const std::vector<Case> cases = {
        {"default", Exception(), "", L"", {}, 0, 0},
        {"message", Exception(message), message, L"", {}, 0, 0},
        {"wide", Exception(L"wide text"s), "", L"wide text", {}, 0, 0},
        {"message and parameters", Exception(message, numbers(1, 2)), message, L"", {}, 2, 0},
        {"wide and parameters", Exception(L"w"s, numbers(1, 2)), "", L"w", {}, 2, 0},
        {"tagged", Exception(message, tag, numbers(3, 4)), message, L"", {tag}, 2, 0},
        {"wrapping", Exception(tag, Exception(message)), "", L"", {tag}, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.exception.getTypeName(), "Exception") << c.name;
        EXPECT_EQ(c.exception.getMessage(), c.message) << c.name;
        EXPECT_EQ(c.exception.getWideMessage(), c.wideMessage) << c.name;
        EXPECT_EQ(c.exception.getAppendedTexts(), c.appended) << c.name;
        EXPECT_EQ(c.exception.getParameters().params().size(), c.parameters) << c.name;
        EXPECT_EQ(c.exception.getNested().size(), c.nested) << c.name;
    }
}

// Nested messages are not part of the full message: a wrapper returns its tag alone, and callers
// have to visit getNested for the rest.
TEST(CoreExceptionTest, FullMessageIsMessageThenAppendedTexts) {
    const std::string message = "@ims.hook.duplicate{Trying to set a hook identical to a hook "
                                "already set};";
    const std::string tag = Exception::makeSourceTag("Ims.cpp", 88);
    EXPECT_EQ(Exception(message, tag, ParamStream()).getFullMessage(), message + tag);
    EXPECT_EQ(Exception(tag, Exception(message)).getFullMessage(), tag);
    EXPECT_EQ(Exception().getFullMessage(), "");
}

TEST(CoreExceptionTest, SourceTagsUseTheBaseNameOfTheSourcePath) {
    // Both slash kinds separate directories whatever the platform, and the later one wins when
    // they are mixed. A path that ends in a slash has an empty base name. The tag starts with a
    // blank, so it can be appended straight to a message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"libraries/corelib/source/Ims.cpp", "Ims.cpp"},
        {"C:\\build\\corelib\\Ims.cpp", "Ims.cpp"},
        {"mixed\\dir/Ims.cpp", "Ims.cpp"},
        {"dir/sub\\Ims.cpp", "Ims.cpp"},
        {"Ims.cpp", "Ims.cpp"},
        {"dir/", ""},
    };
    for (const auto& [path, baseName] : cases) {
        EXPECT_EQ(Exception::makeSourceTag(path, 42),
                  " @logsrc{file=\"" + baseName + "\" line=42};")
            << path;
    }
}

TEST(CoreExceptionTest, NestedClassesKeepTheirTypeNameThroughCopies) {
    const std::string tag = Exception::makeSourceTag(__FILE__, __LINE__);
    try {
        throw Thrower::Thing_Failed("@thing.failed{Failed};", tag, numbers(7, 8));
    } catch (const Exception& caught) {
        EXPECT_EQ(caught.getTypeName(), "Thing_Failed");
        // The wrapper sees just an Exception reference, so the inner type name has to come from
        // the stored text.
        const Exception wrapper(Exception::makeSourceTag("Outer.cpp", 1), caught);
        ASSERT_EQ(wrapper.getNested().size(), 1u);
        EXPECT_EQ(wrapper.getNested()[0].getTypeName(), "Thing_Failed");
        EXPECT_EQ(readNumbers(wrapper.getNested()[0].getParameters()),
                  (std::vector<int32_t>{7, 8}));
    }
}

// Each source is destroyed before its copy is read. A copy that shared nested objects with its
// source would then read freed memory.
TEST(CoreExceptionTest, CopiesOfNestedTreesAreIndependent) {
    const Exception innermost("@inner{Inner %};", numbers(1, 2));
    const Exception middle(Exception::makeSourceTag("Middle.cpp", 2), innermost);
    auto outer =
        std::make_unique<Thrower::Thing_Failed>(Exception::makeSourceTag("Outer.cpp", 3), middle);

    // Copies a Thing_Failed into a plain Exception; the type name checked at the end has passed
    // through this step.
    auto copy = std::make_unique<Exception>(*outer);
    outer.reset();
    ASSERT_EQ(copy->getNested().size(), 1u);
    ASSERT_EQ(copy->getNested()[0].getNested().size(), 1u);
    // A second copy, taken from a copy, checks that the whole tree is duplicated again and not
    // just its top level.
    const Exception keep(*copy);
    copy.reset();

    EXPECT_EQ(keep.getTypeName(), "Thing_Failed");
    EXPECT_EQ(keep.getFullMessage(), " @logsrc{file=\"Outer.cpp\" line=3};");
    const Exception& deepest = keep.getNested()[0].getNested()[0];
    EXPECT_EQ(deepest.getMessage(), "@inner{Inner %};");
    EXPECT_EQ(readNumbers(deepest.getParameters()), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(innermost.getMessage(), "@inner{Inner %};");

    // Assignment is a separate path from copy construction and must bring over the nested levels
    // too.
    Exception assigned;
    assigned = keep;
    EXPECT_EQ(assigned.getNested()[0].getNested()[0].getMessage(), "@inner{Inner %};");
}

TEST(CoreExceptionTest, ParametersOfACopyReadFromTheStart) {
    ParamStream params = numbers(5, 6);
    int32_t first = 0;
    // Moves the read position past the 5. The exception must still hand out both numbers, so the
    // position is not inherited.
    ASSERT_TRUE(params >> first);
    const Exception exception("@x{% %}", params);
    EXPECT_EQ(readNumbers(exception.getParameters()), (std::vector<int32_t>{5, 6}));
}
