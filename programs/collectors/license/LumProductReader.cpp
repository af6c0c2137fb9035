/*
 * Reads one product section line by line into the LumFeatureInfo it was given, advancing the
 * caller's text position as it goes. read() handles product and vendor lines itself and passes the
 * others to readLine until the section's users have ended. A user is gathered in user_ over
 * several lines and reaches the product only through commitUser. That call is therefore made
 * wherever a user's lines can end: at the next user, the end marker, a vendor line, the next
 * product or the end of the text.
 */
#include "LumProductReader.h"

#include "LicenseInterface.h"
#include "StatusFields.h"

#include "shared/library/common/StringUtils.h"

#include <vector>

namespace Veltra {

namespace {

const char* const kColumnHeader =
    "*--------    ------      ----------------  ----------  ---------------*";
const char* const kUsersEnd = "*====================================*";
const char* const kUser = "*User:*";

bool matches(const std::string& pattern, const std::string& line) {
    return StringUtils::matchWildcard(pattern, line);
}

} // namespace

const char* const LumProductReader::PRODUCT_NAME = "*Product Name:*";
const char* const LumProductReader::VENDOR_NAME = "*Vendor Name:*";

LumProductReader::LumProductReader(const std::string& text, std::size_t& position,
                                   const std::string& specUser, LumFeatureInfo& product)
    : text_(text), position_(position), specUser_(specUser), product_(product) {}

bool LumProductReader::read(std::string& line, std::string& vendor) {
    while (LicenseInterface::getNextLine(text_, position_, line, false)) {
        if (matches(PRODUCT_NAME, line)) {
            commitUser();
            return true;
        }
        if (matches(VENDOR_NAME, line)) {
            commitUser();
            // A vendor line introduces the products after it, so from here on lines are skipped
            // until the next product line instead of being credited to this one.
            usersEnded_ = true;
            vendor = StatusFields::valueAfter(line, "Vendor Name:");
            continue;
        }
        if (!usersEnded_) {
            readLine(line);
        }
    }
    commitUser();
    return false;
}

// Version, type and counts are taken from their first matching line only. The flags decide this,
// not the values, so a version line with nothing after its label still counts as read.
void LumProductReader::readLine(const std::string& line) {
    if (matches(kUsersEnd, line)) {
        commitUser();
        usersEnded_ = true;
    } else if (!haveVersion_ && matches("*Product Version:*", line)) {
        product_.version = StatusFields::valueAfter(line, "Product Version:");
        haveVersion_ = true;
    } else if (!haveType_ && matches("*License Type:*", line)) {
        product_.licenseType = StatusFields::valueAfter(line, "License Type:");
        haveType_ = true;
    } else if (!haveCounts_ && matches(kColumnHeader, line)) {
        // Set even if readCounts finds no counts, so a second column header in the section is not
        // tried.
        haveCounts_ = true;
        readCounts();
    } else if (matches(kUser, line)) {
        startUser(line);
    } else if (user_ && !user_->haveGroup && matches("*Group:*", line)) {
        // A group name may hold single blanks; two blanks end it.
        user_->group = StatusFields::cutAt(StatusFields::valueAfter(line, "Group:"), "  ");
        user_->haveGroup = true;
    } else if (user_ && !user_->haveNode && matches("*Node:*", line)) {
        // A node ends at the first blank: "Node: alpha extra" gives "alpha".
        user_->node = StatusFields::cutAt(StatusFields::valueAfter(line, "Node:"), " ");
        user_->haveNode = true;
    }
}

// The first non-empty line after the column header holds total and in-use; a line
// that starts something else is left for the section.
void LumProductReader::readCounts() {
    const std::size_t before = position_;
    std::string line;
    if (!LicenseInterface::getNextLine(text_, position_, line, true)) {
        return;
    }
    if (matches(PRODUCT_NAME, line) || matches(VENDOR_NAME, line) || matches(kUsersEnd, line) ||
        matches(kUser, line)) {
        // Handing the line back lets read() see it again; a user line directly below the header
        // still opens a user, and the counts stay 0.
        position_ = before;
        return;
    }
    const std::vector<std::string> words = StatusFields::words(line);
    product_.total = StatusFields::number(StatusFields::wordAt(words, 0));
    product_.used = StatusFields::number(StatusFields::wordAt(words, 1));
}

void LumProductReader::startUser(const std::string& line) {
    // The previous user must be stored first, because emplace() below overwrites it.
    commitUser();
    const std::vector<std::string> words =
        StatusFields::words(StatusFields::valueAfter(line, "User:"));
    if (words.empty()) {
        return;
    }
    user_.emplace();
    user_->name = words[0];
    // "User: anna 3" gives the name "anna" and count 3; without a second word the count is 0.
    user_->count = StatusFields::number(StatusFields::wordAt(words, 1));
}

void LumProductReader::commitUser() {
    if (!user_) {
        return;
    }
    auto found = product_.users.find(user_->name);
    if (found == product_.users.end()) {
        LumUserEntry entry;
        entry.count = user_->count;
        entry.group = user_->group;
        entry.node = user_->node;
        product_.users.emplace(user_->name, entry);
    } else {
        // A user listed with 2 and then 3 ends up with 5, keeping the group and node of the first
        // entry.
        found->second.count = StatusFields::add(found->second.count, user_->count);
    }
    // Each listing adds its own count here, not the user's running sum, so repeated entries are
    // not counted twice.
    if (!specUser_.empty() && StringUtils::matchWildcardNoCase(specUser_, user_->name)) {
        product_.usedBySpecUser = StatusFields::add(product_.usedBySpecUser, user_->count);
    }
    // Clearing the pending user makes a further call without a new user do nothing.
    user_.reset();
}

} // namespace Veltra
