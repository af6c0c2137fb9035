/*
 * Converts between a file's bytes and the UTF-8 text of its object tree. declared() picks the
 * encoding, decode() checks and converts the bytes, and encode() goes back, writing what the
 * encoding lacks as references. UTF-8 is read through decodeAt(), which advances the caller's
 * position only on success. A second group handles tabs, line feeds and carriage returns that were
 * written as references: each is held as a one-byte mark, which writeMarks() turns back into a
 * reference and unmarked() into the plain character. Nothing here keeps state between calls.
 */
#include "programs/utilities/brackwen/XmlEncoding.h"

#include "shared/library/common/StringUtils.h"

#include <algorithm>
#include <cstdio>

namespace Veltra {

const std::string XmlEncoding::UTF8_MARK = "\xEF\xBB\xBF";

namespace {

const char* const WHITE_SPACE = " \t\r\n";
const unsigned LATIN1_LAST = 0xFF;
const unsigned ASCII_LAST = 0x7F;

bool isUtf8(const std::string& bytes) {
    std::size_t at = 0;
    unsigned codePoint = 0;
    while (at < bytes.size()) {
        if (!XmlEncoding::decodeAt(bytes, at, codePoint)) {
            return false;
        }
    }
    return true;
}

// Splits the code point into six-bit groups behind a lead byte that gives the length: U+00E9
// becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. The value is not checked, so callers pass
// only code points up to U+10FFFF.
void appendUtf8(std::string& text, unsigned codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string lineOf(const std::string& bytes, std::size_t at) {
    return "line " + std::to_string(1 + std::count(bytes.begin(),
                                                   bytes.begin() + static_cast<long>(at), '\n'));
}

std::string hexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::string codePointName(unsigned codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", codePoint);
    return text;
}

bool notAllowed(const std::string& bytes, std::size_t at, unsigned codePoint, std::string& error) {
    error = lineOf(bytes, at) + ": the character " + codePointName(codePoint) +
            " is not allowed in XML";
    return false;
}

bool decodeUtf8(const std::string& bytes, std::string& text, std::string& error) {
    for (std::size_t at = 0; at < bytes.size();) {
        // decodeAt() moves `at` past an accepted sequence, so the start is kept for the message
        // about a character that decodes but is not allowed.
        const std::size_t start = at;
        unsigned codePoint = 0;
        if (!XmlEncoding::decodeAt(bytes, at, codePoint)) {
            error = lineOf(bytes, start) + ": the byte " +
                    hexByte(static_cast<unsigned char>(bytes[start])) + " is not valid UTF-8";
            return false;
        }
        if (!XmlEncoding::isXmlChar(codePoint)) {
            return notAllowed(bytes, start, codePoint, error);
        }
    }
    text = bytes;
    return true;
}

// In both encodings a byte's value is its code point, so Latin-1 E9 is appended as U+00E9. Only
// US-ASCII can fail the range test, as no byte exceeds 0xFF. The result goes to text at the end,
// which leaves it untouched on failure.
bool decodeSingleByte(const std::string& bytes, unsigned last, std::string& text,
                      std::string& error) {
    std::string decoded;
    decoded.reserve(bytes.size() + bytes.size() / 8);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        if (byte > last) {
            error = lineOf(bytes, at) + ": the byte " + hexByte(byte) + " is not US-ASCII";
            return false;
        }
        if (!XmlEncoding::isXmlChar(byte)) {
            return notAllowed(bytes, at, byte, error);
        }
        appendUtf8(decoded, byte);
    }
    text.swap(decoded);
    return true;
}

XmlEncoding::Kind kindOf(std::string name, bool& known) {
    StringUtils::toLower(name);
    known = true;
    if (name == "utf-8" || name == "utf8") {
        return XmlEncoding::UTF8;
    }
    if (name == "iso-8859-1" || name == "iso_8859-1" || name == "iso8859-1" || name == "latin1" ||
        name == "latin-1" || name == "l1") {
        return XmlEncoding::LATIN1;
    }
    if (name == "us-ascii" || name == "ascii") {
        return XmlEncoding::ASCII;
    }
    known = false;
    return XmlEncoding::UTF8;
}

} // namespace

// A declaration that is malformed is left to the checks of the whole text.
bool XmlEncoding::declared(const std::string& bytes, Kind& kind, std::string& error) {
    kind = UTF8;
    // Begins after the five characters of "<?xml". The version has to be read first, because each
    // call continues where the last one ended and names are not searched for.
    std::size_t at = 5;
    std::string value;
    if (bytes.compare(0, at, "<?xml") != 0 || !readPseudoAttribute(bytes, at, "version", value) ||
        !readPseudoAttribute(bytes, at, "encoding", value)) {
        return true;
    }
    bool known = false;
    kind = kindOf(value, known);
    if (!known) {
        error = "line 1: the encoding \"" + value + "\" is not supported";
    }
    return known;
}

bool XmlEncoding::decode(const std::string& bytes, Kind kind, std::string& text,
                         std::string& error) {
    switch (kind) {
    case LATIN1:
        return decodeSingleByte(bytes, LATIN1_LAST, text, error);
    case ASCII:
        return decodeSingleByte(bytes, ASCII_LAST, text, error);
    default:
        return decodeUtf8(bytes, text, error);
    }
}

std::string XmlEncoding::encode(const std::string& text, Kind kind) {
    if (kind == UTF8) {
        return text;
    }
    const unsigned last = kind == LATIN1 ? LATIN1_LAST : ASCII_LAST;
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        unsigned codePoint = 0;
        if (!decodeAt(text, at, codePoint)) {
            // The tree holds valid UTF-8 only; a stray byte is not written at all.
            ++at;
            continue;
        }
        // For instance U+20AC becomes "&#8364;" in Latin-1, and U+00E9 becomes "&#233;" in
        // US-ASCII but the single byte E9 in Latin-1.
        if (codePoint <= last) {
            bytes += static_cast<char>(codePoint);
        } else {
            bytes += reference(codePoint);
        }
    }
    return bytes;
}

// One choice covers the whole value: C3 A9 is valid and gives U+00E9, while C3 A9 FF is not, so
// its three bytes become three Latin-1 characters.
std::string XmlEncoding::cleanValue(const std::string& bytes) {
    const bool utf8 = isUtf8(bytes);
    std::string clean;
    clean.reserve(bytes.size());
    unsigned codePoint = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        if (utf8) {
            // Cannot fail, since isUtf8() has decoded the same bytes; otherwise `at` would stay
            // put and the loop would not end.
            decodeAt(bytes, at, codePoint);
        } else {
            codePoint = static_cast<unsigned char>(bytes[at++]);
        }
        if (isXmlChar(codePoint)) {
            appendUtf8(clean, codePoint);
        }
    }
    return clean;
}

bool XmlEncoding::isXmlChar(unsigned codePoint) {
    if (codePoint < 0x20) {
        return codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
    }
    return (codePoint <= 0xD7FF) || (codePoint >= 0xE000 && codePoint <= 0xFFFD) ||
           (codePoint >= 0x10000 && codePoint <= 0x10FFFF);
}

// `at` must lie inside the text. E2 82 AC runs as 2, then 2 << 6 | 2 = 0x82, then 0x82 << 6 | 0x2C
// = 0x20AC. On failure `at` stays where it was, but codePoint may hold a partial value.
bool XmlEncoding::decodeAt(const std::string& text, std::size_t& at, unsigned& codePoint) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        codePoint = lead;
        ++at;
        return true;
    }
    std::size_t length = 0;
    unsigned minimum = 0;
    // C0 and C1 could only begin overlong forms and F5 upwards only values past U+10FFFF, so they
    // are refused as lead bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return false;
    }
    if (text.size() - at < length) {
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The minimum catches longer forms than needed: E0 80 80 gives 0, below 0x800.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return false;
    }
    at += length;
    return true;
}

// White space before the name is required, so start == at refuses. On false neither `at` nor value
// has changed, so a caller can try the next optional name at the same place.
bool XmlEncoding::readPseudoAttribute(const std::string& text, std::size_t& at,
                                      const std::string& name, std::string& value) {
    const std::size_t start = std::min(text.find_first_not_of(WHITE_SPACE, at), text.size());
    if (start == at || text.compare(start, name.size(), name) != 0) {
        return false;
    }
    std::size_t next = text.find_first_not_of(WHITE_SPACE, start + name.size());
    if (next == std::string::npos || text[next] != '=') {
        return false;
    }
    next = text.find_first_not_of(WHITE_SPACE, next + 1);
    if (next == std::string::npos || (text[next] != '"' && text[next] != '\'')) {
        return false;
    }
    const std::size_t close = text.find(text[next], next + 1);
    if (close == std::string::npos) {
        return false;
    }
    value = text.substr(next + 1, close - next - 1);
    at = close + 1;
    return true;
}

std::string XmlEncoding::reference(unsigned codePoint) {
    return "&#" + std::to_string(codePoint) + ";";
}

namespace {

// The two arrays are paired by index, and the marks must stay consecutive: 0x03 - 0x01 = 2 picks
// the carriage return. isXmlChar() refuses the mark bytes, so decoded text cannot contain them by
// itself.
const char MARKS[] = "\x01\x02\x03";
const char MARKED[] = "\t\n\r";

} // namespace

char XmlEncoding::referenceMark(unsigned codePoint) {
    for (std::size_t index = 0; index < 3; ++index) {
        if (codePoint == static_cast<unsigned char>(MARKED[index])) {
            return MARKS[index];
        }
    }
    return '\0';
}

std::string XmlEncoding::unmarked(const char* text) {
    std::string plain(text == nullptr ? "" : text);
    for (std::size_t at = plain.find_first_of(MARKS); at != std::string::npos;
         at = plain.find_first_of(MARKS, at + 1)) {
        plain[at] = MARKED[plain[at] - MARKS[0]];
    }
    return plain;
}

// A raw carriage return would come back as a line feed when the file is read again; tabs and line
// feeds stay raw here.
std::string XmlEncoding::markedValue(const std::string& text) {
    std::string marked = text;
    for (std::size_t at = marked.find('\r'); at != std::string::npos;
         at = marked.find('\r', at + 1)) {
        marked[at] = referenceMark('\r');
    }
    return marked;
}

void XmlEncoding::writeMarks(std::string& text) {
    std::size_t at = text.find_first_of(MARKS);
    if (at == std::string::npos) {
        return;
    }
    std::string written;
    written.reserve(text.size() + 64);
    std::size_t from = 0;
    // Copies the stretch up to each mark, then its reference: "a", 0x03, "b" becomes "a&#13;b".
    // Building a second string avoids shifting the rest of the text for each mark.
    for (; at != std::string::npos; at = text.find_first_of(MARKS, from)) {
        written.append(text, from, at - from);
        written += reference(static_cast<unsigned char>(MARKED[text[at] - MARKS[0]]));
        from = at + 1;
    }
    written.append(text, from, std::string::npos);
    text.swap(written);
}

} // namespace Veltra
