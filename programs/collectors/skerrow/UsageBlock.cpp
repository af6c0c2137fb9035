#include "UsageBlock.h"

#include "programs/collectors/license/UsageHeader.h"
#include "programs/collectors/skerrow/UsageHeaderWriter.h"

#include <vector>

namespace Veltra {

namespace {

const std::string LINE_FEED = "\n";

} // namespace

UsageBlock::UsageBlock(const UsageHeader& header) : sealed_(header.logVersion > 1) {
    addHeader(header, true, sealed_, newFile_);
    addHeader(header, false, sealed_, existingFile_);
}

void UsageBlock::addHeader(const UsageHeader& header, bool newFile, bool sealed, Variant& variant) {
    std::vector<std::string> lines;
    UsageHeaderWriter::writeHeader(header, newFile, lines);
    for (const std::string& line : lines) {
        variant.header += line;
        variant.header += '\n';
        if (sealed) {
            feed(variant.digest, line);
        }
    }
}

void UsageBlock::feed(Digest& digest, const std::string& line) {
    // Line and line feed, fed apart: the digest sees the same bytes without a copy.
    digest.update(line);
    digest.update(LINE_FEED);
}

void UsageBlock::addLine(const std::string& line) {
    body_ += line;
    body_ += '\n';
    if (sealed_) {
        feed(newFile_.digest, line);
        feed(existingFile_.digest, line);
    }
}

const std::string& UsageBlock::getHeader(bool newFile) const {
    return newFile ? newFile_.header : existingFile_.header;
}

bool UsageBlock::seal(bool newFile, std::string& line) {
    line.clear();
    if (!sealed_) {
        return true;
    }
    line = (newFile ? newFile_ : existingFile_).digest.finalize(true);
    if (line.empty()) {
        return false;
    }
    line += '\n';
    return true;
}

} // namespace Veltra
