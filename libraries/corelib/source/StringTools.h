#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VeltraCorelib {

// String helpers of the core library. Operations without a named result work in
// place on the string passed. Nothing here throws or logs.
namespace StringTools {

// Blank, CR, LF, TAB, VT, BS and FF, in this order.
const std::string& whitespace();

// Remove the longest leading (trailing) run of trim-set characters, or with
// useSet false of characters whose unsigned byte code is 0 to 32.
void trimLeft(std::string& text, bool useSet = true);
void trimRight(std::string& text, bool useSet = true);
void trim(std::string& text, bool useSet = true);

void toLower(std::string& text);
std::string toLowerCopy(const std::string& text);
// Sign (-1, 0, 1) of the comparison of the lower-cased texts.
int compareNoCase(const std::string& a, const std::string& b);

void replaceChar(std::string& text, char from, char to);
// Replaces every occurrence, resuming after the inserted text; an empty search
// text leaves the text unchanged.
void replaceAll(std::string& text, const std::string& what, const std::string& with);
// Reverses the characters of [start, start + count) clipped to the text.
void reverse(std::string& text, size_t start, size_t count);
void padLeft(std::string& text, size_t width, char fill);

// Returns the part before the first separator and erases it and the separator from
// the text; with no separator returns the whole text and empties it.
std::string splitFirst(std::string& text, char separator);
// The same with a separator string; an empty separator returns "" and keeps the text.
std::string splitFirstString(std::string& text, const std::string& separator);
// Returns the part after the last separator and erases the separator and that part;
// with no separator returns the whole text and empties it.
std::string splitLast(std::string& text, char separator);

// 0 when the text from position begins with prefix; -1 when the position is at or
// past the end, the text ends first, or at the first smaller (signed) byte; else 1.
int compareAt(const std::string& text, size_t position, const std::string& prefix);

// Pieces between separators, in order; with skipEmpty, empty pieces are left out.
// Once maximumParts - 1 pieces stand, the rest of the text is the last piece
// (maximumParts 0 means no limit); an empty rest is not added.
std::vector<std::string> split(const std::string& text, const std::string& separator,
                               size_t maximumParts = 0, bool skipEmpty = false);

// Every `character` becomes escapeChar + replacement, every escapeChar becomes two.
std::string escape(const std::string& text, char character, char replacement, char escapeChar);
std::wstring escape(const std::wstring& text, wchar_t character, wchar_t replacement,
                    wchar_t escapeChar);
// The reverse; an escape character followed by anything else, or at the very end,
// stays as it is.
std::string unescape(const std::string& text, char replacement, char character, char escapeChar);
std::wstring unescape(const std::wstring& text, wchar_t replacement, wchar_t character,
                      wchar_t escapeChar);

// "1" for true, else "0".
std::string toString(bool value);
std::string toString(int32_t value);
std::string toString(uint32_t value);
std::string toString(int64_t value);
std::string toString(uint64_t value);
std::string toString(long long value);
std::string toString(unsigned long long value);
// "0" for zero; fixed with 14 fraction digits (trailing zeros and a bare point
// removed) for 1e-15 <= |x| <= 1e15; otherwise the exponent form "%.15e".
std::string toString(double value);

// True when the text is non-empty and not "0".
bool toBool(const std::string& text);
// strtol / strtoul base 10, clamped to the 32-bit range.
int32_t toInt32(const std::string& text);
uint32_t toUInt32(const std::string& text);
// Optional "-", then the longest run of digits, wrapping on overflow; 0 without digits.
int64_t toInt64(const std::string& text);
uint64_t toUInt64(const std::string& text);
// atof; an overflow to infinity gives the largest finite double.
double toDouble(const std::string& text);

// Two upper-case hex digits per byte, high nibble first.
std::string toHex(const std::string& bytes);

// Whole-text match of text[start..] against a pattern of '?' (one character),
// '*' (any run) and literal bytes; case matters. Callers pass start 0 and an
// unlimited count; a count of 0 never matches a non-empty text.
bool matchWildcard(const std::string& text, const std::string& pattern, size_t start = 0,
                   size_t count = std::string::npos);

} // namespace StringTools
} // namespace VeltraCorelib
