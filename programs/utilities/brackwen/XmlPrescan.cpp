/*
 * Checks a UTF-8 XML text for well-formedness before the parser sees it and builds the prepared
 * text the parser is to read. run() walks the text from pos_: each construct has a handler that
 * looks ahead, then moves pos_ over it with copy() or copyText(), or refuses it through fail().
 * Copying also keeps line_ and lines_, which lead a prepared line back to the original one. White
 * space outside the root element is collected in spacing_, because the parser drops it. References
 * to tabs, line feeds and carriage returns are queued in marks_ and replaced during the copy.
 */
#include "programs/utilities/brackwen/XmlPrescan.h"

#include "programs/utilities/brackwen/XmlEncoding.h"
#include "shared/library/common/StringUtils.h"

#include <algorithm>
#include <cctype>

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
        // Once the limit is reached each further digit leaves it there, and 0x110000 * 16 + 15
        // still fits in 32 bits.
        value = std::min(value * base + static_cast<unsigned long>(digit), REFERENCE_LIMIT);
    }
    return digits.empty() ? REFERENCE_LIMIT : value;
}

bool isNameStartChar(unsigned c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(unsigned c) {
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The end of the XML Name that begins at `at`; `at` when none begins there.
std::size_t nameEnd(const std::string& text, std::size_t at) {
    std::size_t end = at;
    for (std::size_t next = at; next < text.size();) {
        unsigned codePoint = 0;
        // While end == at no character has been accepted, so the stricter test applies to the
        // first one only: "a-1" is a name, "-a" is not.
        if (!XmlEncoding::decodeAt(text, next, codePoint) ||
            !(end == at ? isNameStartChar(codePoint) : isNameChar(codePoint))) {
            break;
        }
        end = next;
    }
    return end;
}

bool isName(const std::string& text) {
    return !text.empty() && nameEnd(text, 0) == text.size();
}

// Gives text.size() instead of npos, so callers can compare the result and go on from it even at
// the end of the text.
std::size_t skipSpace(const std::string& text, std::size_t at) {
    return std::min(text.find_first_not_of(WHITE_SPACE, at), text.size());
}

// The position after the quoted literal that begins at `at`; npos when none does.
std::size_t literalEnd(const std::string& text, std::size_t at) {
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) {
        return std::string::npos;
    }
    const std::size_t close = text.find(text[at], at + 1);
    return close == std::string::npos ? close : close + 1;
}

bool isEncodingName(const std::string& name) {
    return !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) != 0 &&
           std::all_of(name.begin(), name.end(), [](char ch) {
               return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '.' || ch == '_' ||
                      ch == '-';
           });
}

// The content of "<?xml ...?>": a version 1.x, then an optional encoding and an
// optional standalone, in this order.
bool isDeclaration(const std::string& content) {
    // content begins with "xml", so reading starts at 3. An absent encoding or standalone leaves
    // `at` in place for the next try; one out of order remains unread and fails the final test.
    std::size_t at = 3;
    std::string value;
    if (!XmlEncoding::readPseudoAttribute(content, at, "version", value) || value.size() < 3 ||
        value.compare(0, 2, "1.") != 0 ||
        value.find_first_not_of("0123456789", 2) != std::string::npos) {
        return false;
    }
    if (XmlEncoding::readPseudoAttribute(content, at, "encoding", value) &&
        !isEncodingName(value)) {
        return false;
    }
    if (XmlEncoding::readPseudoAttribute(content, at, "standalone", value) && value != "yes" &&
        value != "no") {
        return false;
    }
    return content.find_first_not_of(WHITE_SPACE, at) == std::string::npos;
}

} // namespace

XmlPrescan::XmlPrescan(const std::string& text) : text_(text) {
    prepared_.reserve(text.size() + text.size() / 16);
    // lines_[n - 1] is the original line of prepared line n; each line feed added to prepared_ has
    // to add an entry.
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
    // The gap after the last node: spacing_ ends up with one entry more than there are top-level
    // nodes.
    spacing_.push_back(gap_);
    return true;
}

// Prepared lines below 1 give 1 and lines past the end give the last known one, so any parser line
// number can be passed.
int XmlPrescan::originalLine(int preparedLine) const {
    if (preparedLine < 1) {
        return 1;
    }
    const std::size_t index = static_cast<std::size_t>(preparedLine) - 1;
    return index < lines_.size() ? lines_[index] : lines_.back();
}

bool XmlPrescan::markup() {
    afterTag_ = false;
    // The order matters: the longer openings beginning with "<!" are tested before the bare "<!",
    // which would refuse them.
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
        // Picks the first character that is not a line feed, which keeps the line feeds before it
        // as real lines: "\n  " becomes "\n&#32; ". Text of line feeds alone has its first one
        // replaced.
        const char* const marked = std::find_if(first, last, [](char ch) { return ch != '\n'; });
        copyText(end, marked < last ? pos_ + static_cast<std::size_t>(marked - first) : pos_);
        return true;
    }
    // References are checked before the text is copied, because reference() queues the marks that
    // copyText() then puts in.
    for (std::size_t at = findBefore("&", pos_, end); at < end; at = findBefore("&", at + 1, end)) {
        if (!reference(at)) {
            return false;
        }
    }
    const std::size_t close = findBefore("]]>", pos_, end);
    if (close < end) {
        // Copying up to the refused characters first brings line_ to them, so that fail() reports
        // that line and not the one where the text began.
        copy(close);
        return fail("\"]]>\" is not allowed in text");
    }
    copyText(end, std::string::npos);
    return true;
}

bool XmlPrescan::comment() {
    markTopLevelNode();
    // The first "--" has to be the one that closes, so "<!-- a --->" is refused as well.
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
    const std::string content = text_.substr(pos_ + 2, end - pos_ - 2);
    const std::size_t targetEnd = std::min(content.find_first_of(WHITE_SPACE), content.size());
    const std::string target = content.substr(0, targetEnd);
    if (target == "xml") {
        // pos_ must be 0, so a byte-order mark has to be taken off before the scan.
        if (pos_ != 0 || !isDeclaration(content)) {
            return fail("the XML declaration is malformed or not at the start of the file");
        }
    } else if (!isName(target) || StringUtils::lowerCopy(target) == "xml") {
        return fail("a processing instruction has no proper target");
    }
    copy(end + 2);
    return true;
}

// "<!DOCTYPE" name, then "SYSTEM" literal or "PUBLIC" literal literal.
bool XmlPrescan::documentType() {
    if (depth_ > 0 || rootSeen_) {
        return fail("a DOCTYPE is only allowed before the root element");
    }
    markTopLevelNode();
    const std::size_t name = skipSpace(text_, pos_ + 9);
    std::size_t at = nameEnd(text_, name);
    if (name == pos_ + 9 || at == name) {
        return fail("a DOCTYPE has no proper name");
    }
    const std::size_t keyword = skipSpace(text_, at);
    const int literals = text_.compare(keyword, 6, "SYSTEM") == 0   ? 1
                         : text_.compare(keyword, 6, "PUBLIC") == 0 ? 2
                                                                    : 0;
    at = literals > 0 && keyword > at ? keyword + 6 : at;
    // Each literal needs white space before it; npos marks the first failure, ends the loop and
    // falls through to the refusal below. `<!DOCTYPE a SYSTEM "b">` takes one round.
    for (int literal = 0; literal < literals && at != std::string::npos; ++literal) {
        const std::size_t start = skipSpace(text_, at);
        at = start > at ? literalEnd(text_, start) : std::string::npos;
    }
    at = at == std::string::npos ? at : skipSpace(text_, at);
    // Refused because reference() knows only the five predefined entities and nothing here reads
    // declarations.
    if (at < text_.size() && text_[at] == '[') {
        return fail("a DOCTYPE with an internal subset (entity declarations) is not "
                    "supported");
    }
    if (at >= text_.size() || text_[at] != '>') {
        return fail("a DOCTYPE is malformed or not closed");
    }
    copy(at + 1);
    return true;
}

bool XmlPrescan::endTag() {
    const std::size_t name = nameEnd(text_, pos_ + 2);
    const std::size_t end = skipSpace(text_, name);
    if (name == pos_ + 2 || end >= text_.size() || text_[end] != '>') {
        return fail("an end tag is malformed or not closed");
    }
    if (depth_ == 0) {
        return fail("an end tag has no start tag");
    }
    // Only the number of open elements is tracked here; the name is not compared with that of the
    // start tag.
    --depth_;
    copy(end + 1);
    afterTag_ = true;
    return true;
}

// A name, then attributes: white space, a name, '=' and a quoted value each.
bool XmlPrescan::startTag() {
    if (depth_ == 0 && rootSeen_) {
        return fail("there is more than one root element");
    }
    markTopLevelNode();
    std::size_t at = nameEnd(text_, pos_ + 1);
    if (at == pos_ + 1) {
        return fail("an element has no proper name");
    }
    for (;;) {
        const std::size_t next = skipSpace(text_, at);
        if (next >= text_.size()) {
            return fail("a start tag is not closed");
        }
        if (text_[next] == '>' || text_.compare(next, 2, "/>") == 0) {
            const bool empty = text_[next] == '/';
            // An empty root such as "<a/>" counts as seen but leaves depth_ at 0, so what follows
            // is outside the root.
            rootSeen_ = true;
            depth_ += empty ? 0 : 1;
            copy(next + (empty ? 2 : 1));
            afterTag_ = true;
            return true;
        }
        // No white space since the name or the last attribute, as in `a="1"b="2"`; the closing
        // forms, which need none, were tested above.
        if (next == at) {
            return fail("a start tag is malformed");
        }
        at = attribute(next);
        if (at == std::string::npos) {
            return false;
        }
    }
}

// Checks the attribute at `at`; the position after it, npos when it is refused.
std::size_t XmlPrescan::attribute(std::size_t at) {
    const std::size_t name = nameEnd(text_, at);
    const std::size_t equals = skipSpace(text_, name);
    const std::size_t value = skipSpace(text_, equals + 1);
    const std::size_t end = literalEnd(text_, value);
    // One test suffices for the steps above, as skipSpace() and literalEnd() accept positions at
    // or past the end and pass the failure on.
    if (name == at || equals >= text_.size() || text_[equals] != '=' || end == std::string::npos) {
        fail("an attribute is malformed");
        return std::string::npos;
    }
    for (std::size_t ch = value + 1; ch + 1 < end; ++ch) {
        if (text_[ch] == '<') {
            copy(ch);
            fail("'<' is not allowed in an attribute value");
            return std::string::npos;
        }
        if (text_[ch] == '&' && !reference(ch)) {
            return std::string::npos;
        }
    }
    return end;
}

// Checks the reference that begins with the '&' at `at`.
bool XmlPrescan::reference(std::size_t at) {
    // The stop characters keep a bare '&' from running on to a distant ';': "a & b;" stops at the
    // blank and is refused.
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
    // No digits, as in "&#;" or "&#x;", also give the limit. The range is tested before narrowing
    // to unsigned.
    const unsigned long value = referenceValue(name.substr(hex ? 2 : 1), hex ? 16 : 10);
    if (value >= REFERENCE_LIMIT || !XmlEncoding::isXmlChar(static_cast<unsigned>(value))) {
        copy(at);
        return fail("the character reference \"&" + name + ";\" is not allowed in XML");
    }
    const char mark = XmlEncoding::referenceMark(static_cast<unsigned>(value));
    if (mark != '\0') {
        // Marks are queued in the order of the text, which copy() relies on. "&#13;" at 10 gives
        // begin 10 and end 15.
        marks_.push_back({at, end + 1, mark});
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
        // A marked reference yields one byte. pos_ goes to its last character, and the loop's
        // ++pos_ steps past it: from 10 to 14, then 15. It contains no line feed, so line_ stays
        // right.
        if (nextMark_ < marks_.size() && pos_ == marks_[nextMark_].begin) {
            prepared_ += marks_[nextMark_].mark;
            pos_ = marks_[nextMark_++].end - 1;
            continue;
        }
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
        // npos for `marked` never wins here, and once pos_ has passed the marked character it is
        // not chosen again. "a\r\nb" becomes "a&#13;\nb".
        if (marked >= pos_ && marked < special) {
            special = marked;
        }
        copy(special);
        if (pos_ == end) {
            return;
        }
        const char ch = text_[pos_++];
        // Only the marked character can be a line feed, and then it is the first of the text, so
        // prepared_ still ends with the markup before it.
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
    // After markup other than a tag no line is added to prepared_, so lines_ gets no entry and
    // only line_ advances.
    if (!afterTag_) {
        return;
    }
    // Neither a name nor a quoted value ends in '/', so one before the '>' means an empty element.
    // "<a>\n</a>" becomes "<a\n>&#10;</a>".
    const bool empty = prepared_.size() >= 2 && prepared_[prepared_.size() - 2] == '/';
    prepared_.insert(prepared_.size() - (empty ? 2 : 1), 1, '\n');
    lines_.push_back(line_);
}

// The result is always false, so a handler can return it; the line is that of pos_, wherever the
// copying has got to.
bool XmlPrescan::fail(const std::string& reason) {
    error_ = "line " + std::to_string(line_) + ": " + reason;
    return false;
}

} // namespace Veltra
