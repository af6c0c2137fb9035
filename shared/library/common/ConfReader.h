#pragma once

#include "shared/library/common/DOMNode.h"
#include "shared/library/common/LogSink.h"
#include "shared/library/common/Monopoly.h"
#include "shared/library/common/SmartPointer.h"
#include "shared/library/common/TimeSpan.h"

#include <list>
#include <memory>
#include <string>

namespace Veltra {

class Tokenizer;

// Loads one configuration file of the nested format
//     name (Type) = value { sub-entries }
// into a tree and answers typed look-ups by dotted key ("a.b.c"). Values may
// refer to other entries with "${full.dotted.key}".
//
// A caller holding the reader in a SmartPointer checks isNull() itself and
// uses NO_READER as the result when it is null.
class ConfReader {
public:
    // Results of the getters; an out value is left unchanged unless OK.
    static constexpr int OK = 0;
    static constexpr int NO_VALUE = 1;      // the entry (or a referenced one) has an empty type
    static constexpr int NOT_FOUND = 2;     // no entry for the key (or for a referenced key)
    static constexpr int WRONG_TYPE = 3;    // the entry's type is not the requested one
    static constexpr int NOT_BOOL = 4;      // getBool: neither "true" nor "false"
    static constexpr int BAD_FILE_NAME = 5; // getFileName: '?' or '*', or a trailing separator
    static constexpr int BAD_REFERENCE = 6; // "${" without "}", or references that do not end
    static constexpr int NO_READER = 7;     // for callers whose SmartPointer is null
    static constexpr int BAD_VALUE = 8;     // getInteger / getTimeSpan: value not of that form

    // The logger module that the reader's messages belong to.
    static constexpr int LOG_MODULE = 1;
    // Entries nested deeper than this are a parse error.
    static constexpr int MAX_DEPTH = 64;

    // A reader that logs nothing.
    ConfReader();
    explicit ConfReader(const SmartPointer<LogSink>& sink);
    // Logs through a unit of the configuration module made by the program's
    // log centre (any class with a static createUnit(centre, module) returning
    // a new LogSink, such as LoggerCentre).
    template <class Centre>
    explicit ConfReader(const SmartPointer<Centre>& centre)
        : ConfReader(SmartPointer<LogSink>(Centre::createUnit(centre, LOG_MODULE))) {}
    virtual ~ConfReader();
    ConfReader(const ConfReader&) = delete;
    ConfReader& operator=(const ConfReader&) = delete;

    // Replaces the tree by the file's entries. Never throws: failures are
    // logged, and the entries read before an error stay.
    void buildFromFile(const std::string& fileName);
    // The same for a text already in memory; fileName only names it in messages.
    void buildFromText(const std::string& text, const std::string& fileName);

    int getString(const std::string& key, std::string& out, bool trim = true,
                  bool lower = false) const;
    int getBool(const std::string& key, bool& out) const;
    // Optional sign and decimal digits (blanks around them allowed); values
    // beyond the 32-bit range are clamped.
    int getInteger(const std::string& key, long& out) const;
    // Separators normalised, with a trailing separator.
    int getDirName(const std::string& key, std::string& out) const;
    int getFileName(const std::string& key, std::string& out) const;
    int getTimeSpan(const std::string& key, TimeSpan& out) const;
    // The value as written (references expanded), whatever the entry's type: what a
    // caller names when a typed getter refuses the value.
    int getText(const std::string& key, std::string& out) const;
    // Appends the names of the entry's children in file order (names is not
    // cleared); OK also without children, NOT_FOUND without the entry.
    int getSubObjects(const std::string& key, std::list<std::string>& names) const;

private:
    int getValue(const std::string& key, const std::string& type, std::string& value) const;
    int expandReferences(const std::string& key, std::string& value) const;
    const DOMNode* findNode(const std::string& key) const;

    void parseText(const std::string& text, const std::string& fileName);
    // unclosedLine: the line of the outermost "{" the text ended inside of.
    bool parseBlock(Tokenizer& tokenizer, DOMNode& parent, int depth, int& unclosedLine);
    void parseError(const char* what) const;

    bool wantsDebug(int level) const;
    void debug(int level, const std::string& text) const;
    void error(int number, const ParamStream& params) const;

    std::unique_ptr<DOMNode> root_;
    SmartPointer<LogSink> sink_;
    Monopoly lock_;
};

} // namespace Veltra
