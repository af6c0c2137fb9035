#include "DataFileName.h"

#include "programs/collectors/skerrow/DataFileText.h"
#include "shared/library/common/DateTime.h"

#include <cstdint>
#include <cstdio>

namespace Veltra {

namespace {

const char HASH_MARK = '~';
const std::size_t HASH_DIGITS = 16;

std::string datePart(const DateTime& start) {
    const DateFields fields = start.getFields();
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d", fields.year, fields.month, fields.day,
                  fields.hour);
    return text;
}

// FNV-1a: the same name gives the same digits on every machine and in every run.
std::string hashDigits(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char digits[HASH_DIGITS + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// Backs off to the start of a UTF-8 sequence, so a cut never splits a character.
std::size_t characterStart(const std::string& text, std::size_t at) {
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

} // namespace

std::string DataFileName::make(const std::string& prefix, const std::string& productName,
                               const std::string& sourceName, const DateTime& start,
                               const std::string& suffix, bool& shortened) {
    const std::string tail = "-" + datePart(start) + "." + DataFileText::fileNamePart(suffix);
    const std::string name = DataFileText::fileNamePart(prefix) + "-" +
                             DataFileText::fileNamePart(productName) + "-" +
                             DataFileText::fileNamePart(sourceName) + tail;
    shortened = name.size() > NAME_LIMIT;
    return shortened ? shorten(name, tail.size()) : name;
}

std::string DataFileName::shorten(const std::string& name, std::size_t tailBytes) {
    if (name.size() <= NAME_LIMIT) {
        return name;
    }
    const std::size_t mark = 1 + HASH_DIGITS;
    if (tailBytes > NAME_LIMIT - mark) {
        // Only a suffix of absurd length gets here: the hash alone keeps names apart.
        tailBytes = 0;
    }
    const std::size_t front = characterStart(name, NAME_LIMIT - mark - tailBytes);
    return name.substr(0, front) + HASH_MARK + hashDigits(name) +
           name.substr(name.size() - tailBytes);
}

} // namespace Veltra
