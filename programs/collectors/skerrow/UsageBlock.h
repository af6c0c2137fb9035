#pragma once

#include "programs/collectors/skerrow/Digest.h"

#include <string>

namespace Veltra {

class UsageHeader;

// One block of a usage data file, made ready before the file is locked: its header
// lines as a new file needs them and as a file with blocks needs them, its body
// ("FEATURES:" to "@END"), and for each of the two the seal's digest, fed while the
// lines are added. Under the lock only the choice between the two and the seal
// remain. The log version of the header decides the lines and whether there is a seal.
class UsageBlock {
public:
    explicit UsageBlock(const UsageHeader& header);
    UsageBlock(const UsageBlock&) = delete;
    UsageBlock& operator=(const UsageBlock&) = delete;

    // Adds a body line and its line feed.
    void addLine(const std::string& line);

    const std::string& getHeader(bool newFile) const;
    const std::string& getBody() const { return body_; }
    // The seal line with its line feed for the block with the chosen header; empty
    // when the log version has no seal. False when a seal is due and cannot be made.
    bool seal(bool newFile, std::string& line);

private:
    struct Variant {
        Variant() : digest(true) {}
        std::string header;
        Digest digest;
    };

    static void addHeader(const UsageHeader& header, bool newFile, bool sealed, Variant& variant);
    static void feed(Digest& digest, const std::string& line);

    bool sealed_;
    Variant newFile_;
    Variant existingFile_;
    std::string body_;
};

} // namespace Veltra
