#include "programs/utilities/brackwen/XmlPrescan.h"

#include "programs/utilities/brackwen/XmlEncoding.h"

#include <algorithm>

namespace Veltra {

namespace {

const char* const WHITE_SPACE = " \t\r\n";
// Beyond any character: keeps a long run of digits from overflowing.
const unsigned long REFERENCE_LIMIT = 0x110000;

bool isPredefinedEntity(const std::string& name) {
    return name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
}

// The code point of the digits of a character reference; REFERENCE_LIMIT for
// none, a digit of the wrong base or a value beyond every character.
unsigned long referenceValue(const std::string& digits, int base) {
    unsigned long value = 0;
    for (char ch : digits) {
        int digit = -1;
        if (ch >= '0' && ch <= '9') {
            digit = ch - '0';
        } else if (base == 16 && ch >= 'a' && ch <= 'f') {
            digit = ch - 'a' + 10;
        } else if (base == 16 && ch >= 'A' && ch <= 'F') {
            digit = ch - 'A' + 10;
        }
        if (digit < 0) {
            return REFERENCE_LIMIT;
        }
        value = std::min(value * base + static_cast<unsigned long>(digit), REFERENCE_LIMIT);
    }
    return digits.empty() ? REFERENCE_LIMIT : value;
}

} // namespace

XmlPrescan::XmlPrescan(const std::string& text) : text_(text) {
    prepared_.reserve(text.size() + text.size() / 16);
    lines_.push_back(1);
}

bool XmlPrescan::run() {
    while (pos_ < text_.size()) {
        const bool accepted = text_[pos_] == '<' ? markup() : characters();
        if (!accepted) {
            return false;
        }
    }
    if (!rootSeen_) {
        return fail("there is no root element");
    }
    if (depth_ > 0) {
        return fail("an element is not closed");
    }
    spacing_.push_back(gap_);
    return true;
}

int XmlPrescan::originalLine(int preparedLine) const {
    if (preparedLine < 1) {
        return 1;
    }
    const std::size_t index = static_cast<std::size_t>(preparedLine) - 1;
    return index < lines_.size() ? lines_[index] : lines_.back();
}

bool XmlPrescan::markup() {
    afterTag_ = false;
    if (startsWith("<!--")) {
        return comment();
    }
    if (startsWith("<![CDATA[")) {
        return characterData();
    }
    if (startsWith("<?")) {
        return instruction();
    }
    if (startsWith("<!DOCTYPE")) {
        return documentType();
    }
    if (startsWith("<!")) {
        return fail("markup beginning with \"<!\" is not understood");
    }
    if (startsWith("</")) {
        return endTag();
    }
    return startTag();
}

bool XmlPrescan::characters() {
    const std::size_t end = std::min(text_.find('<', pos_), text_.size());
    const bool space = text_.find_first_not_of(WHITE_SPACE, pos_) >= end;
    if (depth_ == 0) {
        if (!space) {
            return fail("there is text outside the root element");
        }
        // The parser skips it; it is written back from the spacing.
        gap_.append(text_, pos_, end - pos_);
        copy(end);
        return true;
    }
    if (space) {
        const char* const first = text_.data() + pos_;
        const char* const last = text_.data() + end;
        const char* const marked = std::find_if(first, last, [](char ch) { return ch != '\n'; });
        copyText(end, marked < last ? pos_ + static_cast<std::size_t>(marked - first) : pos_);
        return true;
    }
    for (std::size_t at = findBefore("&", pos_, end); at < end; at = findBefore("&", at + 1, end)) {
        if (!reference(at)) {
            return false;
        }
    }
    const std::size_t close = findBefore("]]>", pos_, end);
    if (close < end) {
        copy(close);
        return fail("\"]]>\" is not allowed in text");
    }
    copyText(end, std::string::npos);
    return true;
}

bool XmlPrescan::comment() {
    markTopLevelNode();
    const std::size_t dashes = text_.find("--", pos_ + 4);
    if (dashes == std::string::npos) {
        return fail("a comment is not closed");
    }
    if (dashes + 2 >= text_.size() || text_[dashes + 2] != '>') {
        copy(dashes);
        return fail("\"--\" is not allowed inside a comment");
    }
    copy(dashes + 3);
    return true;
}

bool XmlPrescan::characterData() {
    if (depth_ == 0) {
        return fail("character data is outside the root element");
    }
    const std::size_t end = text_.find("]]>", pos_);
    if (end == std::string::npos) {
        return fail("a CDATA section is not closed");
    }
    copy(end + 3);
    return true;
}

bool XmlPrescan::instruction() {
    markTopLevelNode();
    const std::size_t end = text_.find("?>", pos_ + 2);
    if (end == std::string::npos) {
        return fail("a processing instruction is not closed");
    }
    copy(end + 2);
    return true;
}

bool XmlPrescan::documentType() {
    if (depth_ > 0 || rootSeen_) {
        return fail("a DOCTYPE is only allowed before the root element");
    }
    markTopLevelNode();
    for (std::size_t at = pos_ + 9; at < text_.size(); ++at) {
        const char ch = text_[at];
        if (ch == '"' || ch == '\'') {
            at = text_.find(ch, at + 1);
            if (at == std::string::npos) {
                break;
            }
        } else if (ch == '[') {
            return fail("a DOCTYPE with an internal subset (entity declarations) is not "
                        "supported");
        } else if (ch == '>') {
            copy(at + 1);
            return true;
        }
    }
    return fail("a DOCTYPE is not closed");
}

bool XmlPrescan::endTag() {
    const std::size_t end = text_.find('>', pos_);
    if (end == std::string::npos) {
        return fail("an end tag is not closed");
    }
    if (depth_ == 0) {
        return fail("an end tag has no start tag");
    }
    --depth_;
    copy(end + 1);
    afterTag_ = true;
    return true;
}

bool XmlPrescan::startTag() {
    if (depth_ == 0 && rootSeen_) {
        return fail("there is more than one root element");
    }
    markTopLevelNode();
    char quote = '\0';
    for (std::size_t at = pos_ + 1; at < text_.size(); ++at) {
        const char ch = text_[at];
        if (quote != '\0') {
            if (ch == quote) {
                quote = '\0';
            } else if (ch == '<') {
                copy(at);
                return fail("'<' is not allowed in an attribute value");
            } else if (ch == '&' && !reference(at)) {
                return false;
            }
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '>') {
            rootSeen_ = true;
            depth_ += text_[at - 1] == '/' ? 0 : 1;
            copy(at + 1);
            afterTag_ = true;
            return true;
        }
    }
    return fail("a start tag is not closed");
}

// Checks the reference that begins with the '&' at `at`.
bool XmlPrescan::reference(std::size_t at) {
    const std::size_t end = text_.find_first_of(";<&\"' \t\r\n", at + 1);
    if (end == std::string::npos || text_[end] != ';' || end == at + 1) {
        copy(at);
        return fail("'&' does not begin a reference");
    }
    const std::string name = text_.substr(at + 1, end - at - 1);
    if (name[0] != '#') {
        if (isPredefinedEntity(name)) {
            return true;
        }
        copy(at);
        return fail("the entity \"&" + name +
                    ";\" is not declared (entity declarations are not supported)");
    }
    const bool hex = name.size() > 1 && name[1] == 'x';
    const unsigned long value = referenceValue(name.substr(hex ? 2 : 1), hex ? 16 : 10);
    if (value >= REFERENCE_LIMIT || !XmlEncoding::isXmlChar(static_cast<unsigned>(value))) {
        copy(at);
        return fail("the character reference \"&" + name + ";\" is not allowed in XML");
    }
    return true;
}

// Outside the root element each node gets the white space read before it.
void XmlPrescan::markTopLevelNode() {
    if (depth_ == 0) {
        spacing_.push_back(gap_);
        gap_.clear();
    }
}

// Searches only up to `end`, so that each part of the text is looked at once.
std::size_t XmlPrescan::findBefore(const char* text, std::size_t from, std::size_t end) const {
    const char* const first = text_.data() + from;
    const char* const last = text_.data() + end;
    return static_cast<std::size_t>(
        std::search(first, last, text, text + std::char_traits<char>::length(text)) - text_.data());
}

bool XmlPrescan::startsWith(const char* text) const {
    return text_.compare(pos_, std::char_traits<char>::length(text), text) == 0;
}

void XmlPrescan::copy(std::size_t end) {
    for (; pos_ < end; ++pos_) {
        const char ch = text_[pos_];
        prepared_ += ch;
        if (ch == '\n') {
            lines_.push_back(++line_);
        }
    }
}

// Carriage returns, and the marked character, go as references: the parser would
// turn a carriage return into a line feed and skip a text of white space only.
void XmlPrescan::copyText(std::size_t end, std::size_t marked) {
    while (pos_ < end) {
        std::size_t special = findBefore("\r", pos_, end);
        if (marked >= pos_ && marked < special) {
            special = marked;
        }
        copy(special);
        if (pos_ == end) {
            return;
        }
        const char ch = text_[pos_++];
        if (ch == '\n') {
            keepLineBreak();
        }
        prepared_ += XmlEncoding::reference(static_cast<unsigned char>(ch));
    }
}

// A line feed that goes as a reference still counts as a line for the parser's
// messages: it is moved into the tag before it ("<a\n>", "<a\n/>"), where the
// parser reads it as the white space it is.
void XmlPrescan::keepLineBreak() {
    ++line_;
    if (!afterTag_) {
        return;
    }
    const bool empty = prepared_.size() >= 2 && prepared_[prepared_.size() - 2] == '/';
    prepared_.insert(prepared_.size() - (empty ? 2 : 1), 1, '\n');
    lines_.push_back(line_);
}

bool XmlPrescan::fail(const std::string& reason) {
    error_ = "line " + std::to_string(line_) + ": " + reason;
    return false;
}

} // namespace Veltra
