/*
 * Builds one block in memory and digests it along the way, so that little is left to do once the
 * data file is locked. The constructor renders both headers and feeds the expected one to the
 * digest; added text then fills fixed-size pieces, fed in order as they fill up. finish completes
 * the digest and hands out header, body and seal line as views in writing order.
 */
#include "UsageBlock.h"

#include "programs/collectors/license/UsageHeader.h"
#include "programs/collectors/skerrow/UsageHeaderWriter.h"

#include <algorithm>
#include <charconv>
#include <new>

namespace Veltra {

UsageBlock::UsageBlock(const UsageHeader& header, bool newFileExpected)
    : sealed_(header.logVersion > 1), newFileHeader_(headerText(header, true)),
      existingFileHeader_(headerText(header, false)), digest_(true),
      digestNewFile_(newFileExpected) {
    addPiece();
    feed(getHeader(digestNewFile_));
}

std::string UsageBlock::headerText(const UsageHeader& header, bool newFile) {
    std::vector<std::string> lines;
    UsageHeaderWriter::writeHeader(header, newFile, lines);
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

void UsageBlock::add(std::int64_t number) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    add(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

// Fills the current piece and goes on in new ones; the full pieces are fed to the
// digest at once.
void UsageBlock::addAcross(std::string_view text, bool field) {
    while (!text.empty()) {
        Piece& piece = body_.back();
        const std::size_t part = std::min(text.size(), piece.region.size() - piece.used);
        copy(piece.region.data() + piece.used, text.substr(0, part), field);
        piece.used += part;
        text.remove_prefix(part);
        if (!text.empty()) {
            // The current piece is full here, so it can be counted as fed; this must come before
            // addPiece, whose empty piece would otherwise be counted too. With 10 bytes free, a
            // text of 25 leaves 10 here and 15 in the next piece.
            feedPieces(body_.size());
            addPiece();
        }
    }
}

void UsageBlock::addPiece() {
    Piece piece;
    piece.region = VeltraPlatform::BulkRegion(PIECE_BYTES);
    if (piece.region.data() == nullptr) {
        throw std::bad_alloc();
    }
    body_.push_back(std::move(piece));
}

const std::string& UsageBlock::getHeader(bool newFile) const {
    return newFile ? newFileHeader_ : existingFileHeader_;
}

std::string UsageBlock::getBody() const {
    std::string body;
    for (const Piece& piece : body_) {
        body += piece.text();
    }
    return body;
}

bool UsageBlock::seal(bool newFile, std::string& line) {
    line.clear();
    if (!sealed_) {
        return true;
    }
    digestFor(newFile);
    // Counts the last, partly filled piece as fed, so text added to it later would be missing from
    // the digest.
    feedPieces(body_.size());
    line = digest_.finalize(true);
    if (line.empty()) {
        return false;
    }
    line += '\n';
    return true;
}

bool UsageBlock::finish(bool newFile, std::vector<std::string_view>& pieces) {
    if (!seal(newFile, sealLine_)) {
        return false;
    }
    pieces.clear();
    // The views point into this block's own strings and pieces, so the block must outlive the
    // write.
    pieces.push_back(getHeader(newFile));
    for (const Piece& piece : body_) {
        pieces.push_back(piece.text());
    }
    pieces.push_back(sealLine_);
    return true;
}

// The digest is fed the lines of the block with the header chosen; fed for the
// other one, it starts again.
void UsageBlock::digestFor(bool newFile) {
    if (newFile == digestNewFile_) {
        return;
    }
    digest_.reset();
    digestNewFile_ = newFile;
    // The pieces themselves stay; a zero count makes the next feedPieces go through them again,
    // after the other header.
    fedPieces_ = 0;
    feed(getHeader(newFile));
}

void UsageBlock::feedPieces(std::size_t count) {
    for (; fedPieces_ < count; ++fedPieces_) {
        feed(body_[fedPieces_].text());
    }
}

void UsageBlock::feed(std::string_view text) {
    if (sealed_ && !text.empty()) {
        digest_.update(text);
    }
}

} // namespace Veltra
