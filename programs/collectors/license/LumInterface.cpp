/*
 * Turns the product listing of the LUM status tool into a feature table and answers license counts
 * from it. getUsage runs the tool and hands its output to parseStatus, which skips to the first
 * product line and then lets a LumProductReader consume one section per turn. Text position,
 * current line and vendor are carried from section to section, so a reader starts where the one
 * before it stopped. The count queries and getCompleteUsage run no command; they read the table
 * that parseStatus filled.
 */
#include "LumInterface.h"

#include "LumProductReader.h"
#include "StatusFields.h"

#include "shared/library/common/DateTime.h"
#include "shared/library/common/StringUtils.h"

namespace Veltra {

namespace {

bool matches(const std::string& pattern, const std::string& line) {
    return StringUtils::matchWildcard(pattern, line);
}

// "ADM-10079: ...": a message of the tool, printed in place of the listing when it
// reaches no server.
bool isToolMessage(const std::string& line) {
    const std::string prefix = "ADM-";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // At least one digit must stand between prefix and colon: "ADM-10079: ..." gives end 9, where
    // the colon is, while "ADM-:" gives end 4 and is refused.
    const std::size_t end = line.find_first_not_of("0123456789", prefix.size());
    return end != std::string::npos && end > prefix.size() && line[end] == ':';
}

// Skips to the first "Product Name:" line; vendor follows the "Vendor Name:" lines
// before it, message takes the first tool message.
bool firstProduct(const std::string& text, std::size_t& position, std::string& line,
                  std::string& vendor, std::string& message) {
    while (LicenseInterface::getNextLine(text, position, line, false)) {
        if (matches(LumProductReader::PRODUCT_NAME, line)) {
            return true;
        }
        if (matches(LumProductReader::VENDOR_NAME, line)) {
            vendor = StatusFields::valueAfter(line, "Vendor Name:");
        } else if (message.empty() && isToolMessage(line)) {
            message = line;
        }
    }
    return false;
}

} // namespace

LumInterface::LumInterface() : LicenseInterface(TYPE_LUM) {}

LumInterface::~LumInterface() = default;

bool LumInterface::getUsage(const std::vector<std::string>& spec, bool* invalid, bool keyByName) {
    lastError_.clear();
    if (invalid != nullptr) {
        *invalid = false;
    }
    std::string output;
    if (!runStatusCommand("-s -lc", output)) {
        return false;
    }
    dumpOutput("StatusCommand for LUMInterface", output);
    parseStatus(output, spec, invalid, keyByName);
    return true;
}

void LumInterface::parseStatus(const std::string& text, const std::vector<std::string>& spec,
                               bool* invalid, bool keyByName) {
    features_.clear();
    pollTime_ = DateTime().getSeconds();
    if (invalid != nullptr) {
        *invalid = false;
    }
    // A spec with fewer than three fields leaves the pattern empty, and then no user is counted in
    // usedBySpecUser.
    const std::string specUser = spec.size() > 2 ? spec[2] : std::string();
    std::size_t position = 0;
    std::string line;
    std::string vendor;
    std::string message;
    bool haveProduct = firstProduct(text, position, line, vendor, message);
    // A tool message means failure only when no product line follows; with a product present the
    // listing is parsed as usual.
    if (!haveProduct && !message.empty()) {
        statusToolError("LumInterface", message, invalid);
        return;
    }
    while (haveProduct) {
        LumFeatureInfo product;
        // Taken before read(), which may replace vendor with the one that belongs to the products
        // after this section.
        product.vendor = vendor;
        product.product = StatusFields::valueAfter(line, "Product Name:");
        haveProduct = LumProductReader(text, position, specUser, product).read(line, vendor);
        // Skipping is possible only here, after read() has moved past the section and set
        // haveProduct for the next turn.
        if (product.product.empty()) {
            continue;
        }
        if (isExcluded(product.vendor, product.product, std::string())) {
            debug(3, "LumInterface: Product \"", product.product, "\" is excluded");
            continue;
        }
        // With keyByName, versions 1 and 2 of "cad" share one entry and their counts add up;
        // without it they stay apart as "cad\1" and "cad\2". store may move from product, so this
        // is its last use.
        StatusFields::store(features_,
                            keyByName ? product.product : product.product + "\\" + product.version,
                            product);
    }
}

bool LumInterface::makeSpec(const std::string& line, std::vector<std::string>& spec) {
    return splitSpec("LumInterface", line, spec);
}

std::list<UsageRecord> LumInterface::getCompleteUsage() {
    debug(3, "LumInterface: Getting complete usage");
    std::list<UsageRecord> records;
    for (const auto& [key, product] : features_) {
        for (const auto& [user, entry] : product.users) {
            UsageRecord record;
            // This is the table key, so it includes the version when the table was not keyed by
            // name.
            record.feature = key;
            record.version = product.version;
            record.user = user;
            record.host = entry.node;
            record.total = product.total;
            record.used = entry.count;
            records.push_back(std::move(record));
        }
    }
    return records;
}

int LumInterface::getTotalLicenses(const std::string& feature) {
    return StatusFields::countOf(features_, feature, &LumFeatureInfo::total);
}

int LumInterface::getUserLicenses(const std::string& feature) {
    return StatusFields::countOf(features_, feature, &LumFeatureInfo::usedBySpecUser);
}

int LumInterface::getFreeLicenses(const std::string& feature) {
    const auto found = features_.find(feature);
    if (found == features_.end()) {
        return -1;
    }
    // A total of 10 with 4 in use gives 6.
    return StatusFields::subtract(found->second.total, found->second.used);
}

} // namespace Veltra
