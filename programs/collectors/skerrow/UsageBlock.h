#pragma once

#include "libraries/platform/source/BulkRegion.h"
#include "programs/collectors/skerrow/DataFileText.h"
#include "programs/collectors/skerrow/Digest.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Veltra {

class UsageHeader;

// One block of a usage data file, made ready before the file is locked: its header
// lines as a new file needs them and as a file with blocks needs them, and its body
// ("FEATURES:" to "@END"), kept in pieces of bulk memory so that a large body is
// never copied to grow or to be written. The seal's digest is fed while the body
// grows, for the header the file is expected to need; under the lock only the
// choice of header and the seal remain, and the body is digested again only when
// the file proved otherwise. The log version of the header decides the lines and
// whether there is a seal.
class UsageBlock {
public:
    // Bytes of a body piece.
    static constexpr std::size_t PIECE_BYTES = VeltraPlatform::BulkRegion::GRAIN;

    // newFileExpected: whether the file is expected to be new when it is written.
    explicit UsageBlock(const UsageHeader& header, bool newFileExpected = true);
    UsageBlock(const UsageBlock&) = delete;
    UsageBlock& operator=(const UsageBlock&) = delete;

    // Adds text (or a number in decimal) to the body line being made.
    void add(std::string_view text) { append(text, false); }
    void add(std::int64_t number);
    // Adds a field value to the body line being made, with ':' and every byte below
    // 0x20 written as '_': a value never adds a field or ends its line.
    void addField(std::string_view text) { append(text, true); }
    void addField(std::int64_t number) { add(number); }
    // Adds the fields to the body line being made, separated by ':' as the fields
    // of the block's lines are.
    template <class First, class... Rest> void addFields(const First& first, const Rest&... rest) {
        addField(first);
        ((add(":"), addField(rest)), ...);
    }
    // Ends the body line with its line feed.
    void endLine() { add(std::string_view("\n", 1)); }
    void addLine(std::string_view line) {
        add(line);
        endLine();
    }

    const std::string& getHeader(bool newFile) const;
    // The body in one text.
    std::string getBody() const;
    // The seal line with its line feed for the block with the chosen header; empty
    // when the log version has no seal. False when a seal is due and cannot be
    // made. No line may be added after it.
    bool seal(bool newFile, std::string& line);
    // The block with the chosen header as the pieces to write: the header, the
    // body and the seal line. False when a seal is due and cannot be made.
    bool finish(bool newFile, std::vector<std::string_view>& pieces);

private:
    // A part of the body, filled front to back; a line may go on in the next.
    struct Piece {
        VeltraPlatform::BulkRegion region;
        std::size_t used = 0;

        std::string_view text() const { return std::string_view(region.data(), used); }
    };

    static std::string headerText(const UsageHeader& header, bool newFile);
    // `field`: the text is a field value (see addField).
    void append(std::string_view text, bool field) {
        Piece& piece = body_.back();
        if (text.size() > piece.region.size() - piece.used) {
            addAcross(text, field);
            return;
        }
        copy(piece.region.data() + piece.used, text, field);
        piece.used += text.size();
    }
    static void copy(char* out, std::string_view text, bool field) {
        if (field) {
            DataFileText::copyField(out, text);
        } else {
            std::memcpy(out, text.data(), text.size());
        }
    }
    void addAcross(std::string_view text, bool field);
    void addPiece();
    void feed(std::string_view text);
    void feedPieces(std::size_t count);
    void digestFor(bool newFile);

    bool sealed_;
    std::string newFileHeader_;
    std::string existingFileHeader_;
    Digest digest_;
    // The header the digest was fed, and how many body pieces after it.
    bool digestNewFile_;
    std::size_t fedPieces_ = 0;
    std::vector<Piece> body_;
    std::string sealLine_;
};

} // namespace Veltra
