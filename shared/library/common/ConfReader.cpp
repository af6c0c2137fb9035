/*
 * Parses nested configuration text into a DOMNode tree and answers typed look-ups on it. Both
 * build functions end in parseText, which replaces root_ and lets parseBlock fill it recursively
 * from the tokenizer. The typed getters share getValue, which finds the node, checks its type and
 * expands references before the getter converts the text. Only the build functions take lock_; the
 * getters read root_ without it, so a build must be finished before look-ups start. Problems go to
 * sink_, if there is one, and getters also report them by result code.
 */
#include "shared/library/common/ConfReader.h"

#include "shared/library/common/ConfigException.h"
#include "shared/library/common/FileException.h"
#include "shared/library/common/FilePlain.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/MonopolyHold.h"
#include "shared/library/common/StringUtils.h"
#include "shared/library/common/TimeException.h"
#include "shared/library/common/Tokenizer.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace Veltra {

namespace {

// Catalogue numbers of the configuration module.
const int MSG_CANNOT_READ = 1;
const int MSG_PARSE_ERROR = 2;
const int MSG_OPEN_REFERENCE = 3;
const int MSG_STRAY_CLOSE = 4;
const int MSG_ENDLESS_REFERENCE = 5;
const int MSG_UNCLOSED = 6;
const int MSG_UNCLOSED_BLOCK = 7;
const int MSG_CANNOT_LOCK = 15;

// References inside values: enough for any real chain, small enough to stop
// one that refers back to itself.
const int MAX_EXPANSIONS = 100;
// Bounds the memory used when long texts are inserted again and again. It is tested only while a
// reference is left to expand, so a longer value without references still passes.
const std::size_t MAX_VALUE_LENGTH = 1 << 20;
const std::int64_t READ_CHUNK = 1 << 16;

// Compared exactly, case included, with the type stored in the node.
const char* const TYPE_STRING = "String";
const char* const TYPE_BOOL = "Bool";
const char* const TYPE_INTEGER = "Integer";
const char* const TYPE_DIR_NAME = "DirName";
const char* const TYPE_FILE_NAME = "FileName";
const char* const TYPE_TIME_SPAN = "TimeSpan";

// "\\" gives one backslash, "\"" and "\'" the quote; any other backslash is
// kept with the character after it, so "C:\temp" stays as written.
std::string unescape(const std::string& value) {
    std::string result;
    result.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char ch = value[at];
        // The '\0' stands in after the last character, so a backslash at the very end is kept.
        const char next = at + 1 < value.size() ? value[at + 1] : '\0';
        if (ch == '\\' && (next == '\\' || next == '"' || next == '\'')) {
            result += next;
            // Steps over the escaped character. Otherwise the second backslash of a pair would be
            // taken as the start of another escape.
            ++at;
            continue;
        }
        result += ch;
    }
    return result;
}

// Takes a copy because trimming changes it. out is written only on success.
bool parseLong(std::string text, long& out) {
    StringUtils::trim(text);
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    // Checked before converting, because strtoll would stop quietly at the first bad character. A
    // sign without digits, an empty text and "12x" are all refused.
    if (at == text.size() || text.find_first_not_of("0123456789", at) != std::string::npos) {
        return false;
    }
    // strtoll saturates when the number is too large for it, so the clamping below still gives the
    // right end of the range: "99999999999" becomes 2147483647.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) {
        value = INT_MAX;
    }
    if (value < INT_MIN) {
        value = INT_MIN;
    }
    out = static_cast<long>(value);
    return true;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

ConfReader::ConfReader() = default;

ConfReader::ConfReader(const SmartPointer<LogSink>& sink) : sink_(sink) {
    debug(1, "ConfReader: Created.");
}

ConfReader::~ConfReader() {
    root_.reset();
    try {
        debug(1, "ConfReader: Destroyed.");
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

// The old tree is replaced only in parseText. When the lock is not held or the file cannot be
// read, the earlier entries therefore stay available.
void ConfReader::buildFromFile(const std::string& fileName) {
    if (wantsDebug(2)) {
        debug(2, "ConfReader: Building DOM tree from file " + quoted(fileName) + "...");
    }
    MonopolyHold lock(lock_);
    if (!lock.held()) {
        error(MSG_CANNOT_LOCK, ParamStream());
        return;
    }
    std::string text;
    try {
        FilePlain file(fileName);
        file.open(FileBase::ACCESS_READ);
        // To the end, not to the size the file reports: a pipe or a /proc file
        // reports none.
        std::string chunk;
        while (file.read(chunk, READ_CHUNK) > 0) {
            text += chunk;
        }
        file.close();
    } catch (FileException& failure) {
        failure.addTrace(__FILE__, __LINE__);
        error(MSG_CANNOT_READ, ParamStream() << fileName << failure.describe());
        return;
    } catch (...) {
        error(MSG_CANNOT_READ, ParamStream() << fileName << "Unknown");
        return;
    }
    // Still under the lock, which is held until this function returns.
    parseText(text, fileName);
}

void ConfReader::buildFromText(const std::string& text, const std::string& fileName) {
    MonopolyHold lock(lock_);
    if (!lock.held()) {
        error(MSG_CANNOT_LOCK, ParamStream());
        return;
    }
    parseText(text, fileName);
}

// The caller must hold lock_. Nodes are attached to root_ as they are parsed, which is why the
// entries before an error survive the exception handlers below.
void ConfReader::parseText(const std::string& text, const std::string& fileName) {
    Tokenizer tokenizer(text);
    try {
        root_.reset();
        root_ = std::make_unique<DOMNode>("Root");
        int unclosedBlockLine = 0;
        // The root has no "{" of its own, so a block closed at depth 0 means one "}" too many.
        if (parseBlock(tokenizer, *root_, 0, unclosedBlockLine)) {
            // A "}" where an entry name was expected ends the file early.
            error(MSG_STRAY_CLOSE, ParamStream() << fileName << tokenizer.getLine());
            return;
        }
        // Tested before the unclosed block: an open quote or comment swallows the rest of the
        // text, closing braces included, so the blocks around it look unclosed too. Reporting the
        // quote or comment names the cause.
        if (tokenizer.getUnclosedLine() != 0) {
            // What was read before it stays, as after a stray "}".
            error(MSG_UNCLOSED, ParamStream() << fileName << tokenizer.getUnclosedLine());
            return;
        }
        if (unclosedBlockLine != 0) {
            // Every entry after that "{" was read into its block and is kept there.
            error(MSG_UNCLOSED_BLOCK, ParamStream() << fileName << unclosedBlockLine);
            return;
        }
        debug(2, "ConfReader: DOM tree built.");
    } catch (ConfigException& failure) {
        failure.addTrace(__FILE__, __LINE__);
        error(MSG_PARSE_ERROR, ParamStream() << fileName << failure.describe());
        if (wantsDebug(1)) {
            debug(1, "ConfReader: " + failure.getMessage() + ", line " +
                         StringUtils::toString(tokenizer.getLine()) + ".");
        }
    } catch (...) {
        error(MSG_CANNOT_READ, ParamStream() << fileName << "Unknown");
        if (wantsDebug(1)) {
            debug(1, "ConfReader: Unknown error while building DOM tree from file " +
                         quoted(fileName) + ".");
        }
    }
}

// One block of entries below parent; true when a "}" closed it, false when
// the text ended first (the entries read so far stay).
bool ConfReader::parseBlock(Tokenizer& tokenizer, DOMNode& parent, int depth, int& unclosedLine) {
    Token token;
    std::unique_ptr<DOMNode> node;
    int state = 0;
    while (tokenizer.nextMeaningful(token)) {
        const std::string& text = token.text;
        switch (state) {
        case 0:
            if (text == "}") {
                return true;
            }
            node = std::make_unique<DOMNode>(text);
            state = 1;
            break;
        case 1:
            if (text != "(") {
                parseError("Missing '('.");
            }
            state = 2;
            break;
        case 2:
            // "()" leaves the type empty and skips state 3, as the closing parenthesis is already
            // consumed. The "=" and a value token are still required, but getValue will answer
            // NO_VALUE for this entry.
            if (text == ")") {
                state = 4;
                break;
            }
            node->setType(text);
            state = 3;
            break;
        case 3:
            if (text != ")") {
                parseError("Missing ')'.");
            }
            state = 4;
            break;
        case 4:
            if (text != "=") {
                parseError("Missing '='.");
            }
            state = 5;
            break;
        case 5: {
            std::string value = text;
            // The outer quotes must go first. Once unescape has dropped the backslashes, an
            // escaped quote inside the value looks like any other.
            StringUtils::unquote(value);
            node->setValue(value.empty() ? value : unescape(value));
            state = 6;
            break;
        }
        default:
            if (text != "{") {
                parseError("Missing '{'.");
            }
            // Keeps the recursion bounded. Top-level entries are read at depth 0, so 64 levels are
            // accepted and the "{" of an entry on the 65th throws.
            if (depth >= MAX_DEPTH) {
                throw ConfigException(ConfigException::CF_CONF,
                                      "Entries nested deeper than " +
                                          StringUtils::toString(MAX_DEPTH) + " levels",
                                      __FILE__, __LINE__);
            }
            // Saved before the recursion, which moves the tokenizer on.
            const int openLine = tokenizer.getLine();
            // The parent owns the node from here on, and node is empty until state 0 makes the
            // next one.
            DOMNode& child = parent.appendChild(std::move(node));
            if (!parseBlock(tokenizer, child, depth + 1, unclosedLine)) {
                unclosedLine = openLine;
                return false;
            }
            state = 0;
            break;
        }
    }
    return false;
}

// Does not return: the state machine relies on the throw to stop at the bad token. The wording
// goes to the debug log, while the exception carries an empty text and is caught in parseText.
void ConfReader::parseError(const char* what) const {
    debug(1, std::string("ConfReader: ") + what);
    throw ConfigException(ConfigException::CF_CONF, std::string(), __FILE__, __LINE__);
}

// Works on a local copy so that out keeps its old content on failure. Trimming and lower-casing
// come after the references are expanded and so cover inserted text too.
int ConfReader::getString(const std::string& key, std::string& out, bool trim, bool lower) const {
    std::string value;
    const int result = getValue(key, TYPE_STRING, value);
    if (result != OK) {
        return result;
    }
    if (trim) {
        StringUtils::trim(value);
    }
    if (lower) {
        StringUtils::toLower(value);
    }
    out = value;
    return OK;
}

int ConfReader::getBool(const std::string& key, bool& out) const {
    std::string value;
    const int result = getValue(key, TYPE_BOOL, value);
    if (result != OK) {
        return result;
    }
    // Case does not matter, but blanks do: "TRUE" is accepted and " true" gives NOT_BOOL.
    StringUtils::toLower(value);
    if (value != "true" && value != "false") {
        return NOT_BOOL;
    }
    out = value == "true";
    return OK;
}

int ConfReader::getInteger(const std::string& key, long& out) const {
    std::string value;
    const int result = getValue(key, TYPE_INTEGER, value);
    if (result != OK) {
        return result;
    }
    if (!parseLong(value, out)) {
        if (wantsDebug(1)) {
            debug(1, "ConfReader: Value " + quoted(value) + " of " + quoted(key) +
                         " is not a number.");
        }
        return BAD_VALUE;
    }
    return OK;
}

int ConfReader::getDirName(const std::string& key, std::string& out) const {
    std::string value;
    const int result = getValue(key, TYPE_DIR_NAME, value);
    if (result != OK) {
        return result;
    }
    StringUtils::trim(value);
    out = value;
    return OK;
}

int ConfReader::getFileName(const std::string& key, std::string& out) const {
    std::string value;
    const int result = getValue(key, TYPE_FILE_NAME, value);
    if (result != OK) {
        return result;
    }
    if (!FileUtils::isValidFileName(value)) {
        return BAD_FILE_NAME;
    }
    StringUtils::trim(value);
    out = value;
    return OK;
}

int ConfReader::getTimeSpan(const std::string& key, TimeSpan& out) const {
    std::string value;
    const int result = getValue(key, TYPE_TIME_SPAN, value);
    if (result != OK) {
        return result;
    }
    try {
        // If parse throws, the assignment is not reached and out keeps its value.
        out = TimeSpan(TimeSpan::parse(value));
    } catch (const TimeException& failure) {
        if (wantsDebug(1)) {
            debug(1, "ConfReader: Value " + quoted(value) + " of " + quoted(key) +
                         " is not a time span: " + failure.getMessage());
        }
        return BAD_VALUE;
    }
    return OK;
}

// The empty type turns off both the type check and the path handling in getValue. An entry whose
// own type is empty still gives NO_VALUE.
int ConfReader::getText(const std::string& key, std::string& out) const {
    return getValue(key, std::string(), out);
}

int ConfReader::getSubObjects(const std::string& key, std::list<std::string>& names) const {
    if (wantsDebug(5)) {
        debug(5, "ConfReader: Getting sub-objects of " + quoted(key) + ".");
    }
    // The entry's type is not looked at, so entries written with "()" can serve as plain groups.
    // An empty key gives NOT_FOUND, so the top-level names cannot be listed this way.
    const DOMNode* node = findNode(key);
    if (node == nullptr) {
        debug(5, "ConfReader: None found.");
        return NOT_FOUND;
    }
    for (const auto& child : node->getChildren()) {
        names.push_back(child->getName());
    }
    if (wantsDebug(5)) {
        debug(5, "ConfReader: Found " + StringUtils::toString(static_cast<long>(names.size())) +
                     " sub-objects.");
    }
    return OK;
}

// Common path of the typed getters. value is assigned only at the end, after every check has
// passed.
int ConfReader::getValue(const std::string& key, const std::string& type,
                         std::string& value) const {
    if (wantsDebug(5)) {
        debug(5, "ConfReader: Getting " + type + " " + key + "...");
    }
    const DOMNode* node = findNode(key);
    if (node == nullptr) {
        debug(5, "ConfReader: Not found.");
        return NOT_FOUND;
    }
    // Comes before the comparison of types, so that an entry without a type gives NO_VALUE and not
    // WRONG_TYPE.
    if (node->getType().empty()) {
        debug(5, "ConfReader: Found, but has no value.");
        return NO_VALUE;
    }
    if (!type.empty() && node->getType() != type) {
        if (wantsDebug(1)) {
            debug(1, "ConfReader: Found, but type is " + quoted(node->getType()) + ", not " +
                         quoted(type) + ".");
        }
        return WRONG_TYPE;
    }
    std::string text = node->getValue();
    if (wantsDebug(5)) {
        debug(5, "ConfReader: Got raw value " + quoted(text) + ".");
    }
    // Must precede the path handling, so that separators brought in by references are normalised
    // as well.
    const int result = expandReferences(key, text);
    if (result != OK) {
        return result;
    }
    // An empty directory value stays empty and gets no separator.
    if (type == TYPE_DIR_NAME && !text.empty()) {
        text = FileUtils::ensureTrailingSeparator(FileUtils::normalizePath(text));
    } else if (type == TYPE_FILE_NAME) {
        text = FileUtils::normalizePath(text);
    }
    if (wantsDebug(5)) {
        debug(5, "ConfReader: Got final value " + quoted(text) + ".");
    }
    value = text;
    return OK;
}

// Replaces each "${key}" by that entry's value, searching again from the start
// after each replacement, so references inside inserted text expand too.
int ConfReader::expandReferences(const std::string& key, std::string& value) const {
    for (int expansions = 0;; ++expansions) {
        const std::size_t start = value.find("${");
        if (start == std::string::npos) {
            return OK;
        }
        // Reached only when another "${" was found, so a value that needs exactly 100 replacements
        // succeeds and the 101st is refused.
        if (expansions == MAX_EXPANSIONS || value.size() > MAX_VALUE_LENGTH) {
            error(MSG_ENDLESS_REFERENCE, ParamStream() << key);
            return BAD_REFERENCE;
        }
        const std::size_t end = value.find('}', start + 2);
        if (end == std::string::npos) {
            error(MSG_OPEN_REFERENCE, ParamStream() << key);
            return BAD_REFERENCE;
        }
        // For "${base}logs" start is 0 and end is 6: the key is the 4 characters from index 2,
        // "base", and the replacement below covers 7 characters, braces included.
        const std::string reference = value.substr(start + 2, end - start - 2);
        const DOMNode* node = findNode(reference);
        if (node == nullptr) {
            debug(5, "ConfReader: Found, but reference inside value was not.");
            return NOT_FOUND;
        }
        if (node->getType().empty()) {
            debug(5, "ConfReader: Found, but reference inside value didn't have a value.");
            return NO_VALUE;
        }
        // The raw value is inserted; references inside it are found by the next rounds of the
        // loop.
        std::string inserted = node->getValue();
        // Lets a value continue right after a directory reference: with base as the DirName
        // "/opt", "${base}logs" becomes "/opt/logs".
        if (node->getType() == TYPE_DIR_NAME) {
            inserted = FileUtils::ensureTrailingSeparator(inserted);
        }
        if (wantsDebug(5)) {
            debug(5, "ConfReader: Reference " + quoted(reference) + " = " + quoted(inserted) + ".");
        }
        value.replace(start, end - start + 1, inserted);
    }
}

// Walks down one level per dotted part and gives null as soon as a part has no child of that name.
// As every dot separates, an entry with a dot in its name cannot be reached.
const DOMNode* ConfReader::findNode(const std::string& key) const {
    if (!root_ || key.empty()) {
        return nullptr;
    }
    const DOMNode* node = root_.get();
    std::size_t start = 0;
    while (node != nullptr) {
        const std::size_t dot = key.find('.', start);
        // For "a.b" the first round takes "a" and the second starts at 2. There dot is npos, and
        // substr cuts the huge length down to what is left, "b".
        node = node->findChild(key.substr(start, dot - start));
        if (dot == std::string::npos) {
            return node;
        }
        start = dot + 1;
    }
    return nullptr;
}

// Callers ask this before joining a message, so that look-ups don't build strings nobody will log.
// False without a sink.
bool ConfReader::wantsDebug(int level) const {
    return !sink_.isNull() && sink_->wantsDebug(level);
}

void ConfReader::debug(int level, const std::string& text) const {
    if (wantsDebug(level)) {
        sink_->debug(level, text);
    }
}

// Unlike debug, this has no level check; without a sink the error is dropped.
void ConfReader::error(int number, const ParamStream& params) const {
    if (!sink_.isNull()) {
        sink_->log(LogSink::SEVERITY_ERROR, number, params);
    }
}

} // namespace Veltra
