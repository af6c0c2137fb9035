/*
 * Builds exceptions from a narrow or wide message, parameters, appended texts and nested copies,
 * and joins the narrow parts into one readable text. Each constructor here starts with the type
 * name "Exception", which a derived class then replaces through setTypeName().
 */
#include "Exception.h"

#include "StringTools.h"

namespace VeltraCorelib {

Exception::Exception() : typeName_("Exception") {}

Exception::Exception(const std::string& message) : typeName_("Exception"), message_(message) {}

Exception::Exception(const std::wstring& message) : typeName_("Exception"), wideMessage_(message) {}

Exception::Exception(const std::string& message, ParamStream parameters)
    : typeName_("Exception"), message_(message), parameters_(parameters) {}

Exception::Exception(const std::wstring& message, ParamStream parameters)
    : typeName_("Exception"), wideMessage_(message), parameters_(parameters) {}

Exception::Exception(const std::string& message, const std::string& sourceTag,
                     ParamStream parameters)
    : typeName_("Exception"), message_(message),
      parameters_(parameters), appendedTexts_{sourceTag} {}

// The copy drops any derived class of the inner exception, but its type name survives because it
// is a stored string.
Exception::Exception(const std::string& text, const Exception& inner)
    : typeName_("Exception"), appendedTexts_{text}, nested_{inner} {}

Exception::Exception(const Exception& other) = default;

Exception& Exception::operator=(const Exception& other) = default;

Exception::~Exception() = default;

// The wide message, parameters and nested exceptions stay out, so an exception built from a
// std::wstring gives an empty text.
std::string Exception::getFullMessage() const {
    std::string full = message_;
    for (const std::string& text : appendedTexts_) {
        full += text;
    }
    return full;
}

// The leading space parts the tag from the message, since getFullMessage() adds no separator. For
// "core\Ims.cpp" and 12 the tag names "Ims.cpp" and line=12.
std::string Exception::makeSourceTag(const std::string& sourceFile, int32_t line) {
    const size_t separator = sourceFile.find_last_of("/\\");
    const std::string baseName =
        separator == std::string::npos ? sourceFile : sourceFile.substr(separator + 1);
    return " @logsrc{file=\"" + baseName + "\" line=" + StringTools::toString(line) + "};";
}

} // namespace VeltraCorelib
