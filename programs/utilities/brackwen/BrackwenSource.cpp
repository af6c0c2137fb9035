/*
 * Turns the text of one source file into a multimap of entries and answers lookups on it. addText
 * cuts the bytes into lines and hands them to addLine, which filters and splits each one and
 * stores the pair through addValue. The constructor records the same path twice, as path_ and as
 * file_, and opens nothing; the caller supplies the text.
 */
#include "programs/utilities/brackwen/BrackwenSource.h"

#include "programs/utilities/brackwen/XmlEncoding.h"
#include "shared/library/common/StringUtils.h"

#include <algorithm>
#include <tuple>

namespace Veltra {

BrackwenSource::BrackwenSource(const std::string& type, const std::string& path)
    : type_(type), path_(path), file_(path) {}

bool BrackwenSource::addLine(const std::string& line) {
    std::string text = line;
    StringUtils::trim(text);
    if (text.empty() || text[0] == '#') {
        return false;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    std::string key = text.substr(0, equals);
    // "a=b=c" gives the key "a" and the value "b=c". "a=" is stored too, with an empty value,
    // since the check below looks at the key alone.
    std::string value = text.substr(equals + 1);
    StringUtils::trim(key);
    StringUtils::trim(value);
    if (key.empty()) {
        return false;
    }
    addValue(key, value);
    return true;
}

void BrackwenSource::addText(const std::string& text) {
    const std::string& mark = XmlEncoding::UTF8_MARK;
    std::size_t start = text.compare(0, mark.size(), mark) == 0 ? mark.size() : 0;
    while (start < text.size()) {
        // The last line may lack a line feed: find then gives npos, min cuts it to the size, and
        // start moves past the end, which stops the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Carriage returns are dropped wherever they stand, as sources were always read.
        std::string line = text.substr(start, end - start);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        addLine(line);
        start = end + 1;
    }
}

std::string BrackwenSource::getValue(const std::string& key) const {
    const Entries::const_iterator found = entries_.find(key);
    return found == entries_.end() ? std::string() : found->second;
}

void BrackwenSource::setValue(const std::string& key, const std::string& value) {
    const Entries::iterator found = entries_.find(key);
    if (found == entries_.end()) {
        addValue(key, value);
        return;
    }
    found->second = value;
}

void BrackwenSource::addValue(const std::string& key, const std::string& value) {
    // emplace puts a pair behind those with an equal key, which is what keeps file order.
    entries_.emplace(key, value);
}

std::string BrackwenSource::getFilterVendor() const {
    std::string vendor = getValue("vendor");
    StringUtils::trim(vendor);
    StringUtils::toLower(vendor);
    return vendor;
}

bool BrackwenSource::operator<(const BrackwenSource& other) const {
    return std::tie(type_, path_) < std::tie(other.type_, other.path_);
}

} // namespace Veltra
