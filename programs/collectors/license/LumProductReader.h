#pragma once

#include "programs/collectors/license/LumFeatureInfo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Veltra {

// A user line of a LUM product with its following Group: and Node: lines.
struct LumPendingUser {
    std::string name;
    std::int32_t count = 0;
    std::string group;
    std::string node;
    bool haveGroup = false;
    bool haveNode = false;
};

// Reads one product section of a LUM status text: from after its "Product Name:"
// line up to the next product (or the end). Version, license type, counts and users
// are looked for only inside the section, so that a product without users or
// counts never takes those of the next one.
class LumProductReader {
public:
    static const char* const PRODUCT_NAME;
    static const char* const VENDOR_NAME;

    // The text and the spec user must outlive the reader; position moves on.
    LumProductReader(const std::string& text, std::size_t& position, const std::string& specUser,
                     LumFeatureInfo& product);

    // True when it stopped at the next "Product Name:" line (then in line); vendor
    // follows any "Vendor Name:" line passed on the way.
    bool read(std::string& line, std::string& vendor);

private:
    void readLine(const std::string& line);
    void readCounts();
    void startUser(const std::string& line);
    void commitUser();

    const std::string& text_;
    std::size_t& position_;
    const std::string& specUser_;
    LumFeatureInfo& product_;
    std::optional<LumPendingUser> user_;
    bool haveVersion_ = false;
    bool haveType_ = false;
    bool haveCounts_ = false;
    bool usersEnded_ = false;
};

} // namespace Veltra
