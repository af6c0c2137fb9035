#pragma once

#include "libraries/corelib/source/ParamStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VeltraCorelib {

// The exception base of the core library and the license-data classes: a catalogue
// message ("@id{default text}"), its parameters, appended texts (source tags) and
// nested exceptions held by value. Copies are deep.
//
// Concrete exceptions are small classes nested in the class that throws them; they
// call a base constructor and then setTypeName() with their own short name.
class Exception {
public:
    Exception();
    explicit Exception(const std::string& message);
    explicit Exception(const std::wstring& message);
    Exception(const std::string& message, ParamStream parameters);
    Exception(const std::wstring& message, ParamStream parameters);
    // The source tag becomes the first appended text.
    Exception(const std::string& message, const std::string& sourceTag, ParamStream parameters);
    // Wrapping form: the text is appended (the message stays empty) and a copy of the
    // inner exception becomes the first nested one.
    Exception(const std::string& text, const Exception& inner);
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);
    virtual ~Exception();

    // The message followed directly by every appended text.
    std::string getFullMessage() const;
    // " @logsrc{file=\"<base name>\" line=<line>};" where the base name is the part
    // after the last '/' or '\\' of the source path.
    static std::string makeSourceTag(const std::string& sourceFile, int32_t line);

    const std::string& getTypeName() const { return typeName_; }
    const std::string& getMessage() const { return message_; }
    const std::wstring& getWideMessage() const { return wideMessage_; }
    const ParamStream& getParameters() const { return parameters_; }
    const std::vector<std::string>& getAppendedTexts() const { return appendedTexts_; }
    const std::vector<Exception>& getNested() const { return nested_; }

protected:
    void setTypeName(const std::string& typeName) { typeName_ = typeName; }

private:
    std::string typeName_;
    std::string message_;
    std::wstring wideMessage_;
    ParamStream parameters_;
    std::vector<std::string> appendedTexts_;
    std::vector<Exception> nested_;
};

} // namespace VeltraCorelib

// Declares a concrete exception nested in the class that throws it: the (message, source
// tag, parameters) constructor, and its own name as the type name.
#define VELTRA_NESTED_EXCEPTION(Name)                                                              \
    class Name : public ::VeltraCorelib::Exception {                                               \
    public:                                                                                        \
        Name(const std::string& message, const std::string& sourceTag,                             \
             ::VeltraCorelib::ParamStream parameters)                                              \
            : Exception(message, sourceTag, parameters) {                                          \
            setTypeName(#Name);                                                                    \
        }                                                                                          \
        Name(const Name& other) = default;                                                         \
    };
