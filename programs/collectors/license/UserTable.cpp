#include "UserTable.h"

#include <algorithm>
#include <cstring>

namespace Veltra {

namespace {

// Up to this many entries a lookup scans them.
const std::size_t SCANNED = 8;

bool keyLess(const UserTable::Entry& left, const UserTable::Entry& right) {
    return left.first < right.first;
}

} // namespace

UserTable::const_iterator UserTable::find(std::string_view key) const {
    return entries_.begin() + static_cast<std::ptrdiff_t>(lookup(key));
}

void UserTable::sort() {
    if (!sorted_) {
        std::sort(entries_.begin(), entries_.end(), keyLess);
        sorted_ = true;
    }
    slots_.clear();
}

// The entries are ordered by their positions, then moved once each. Most keys
// differ in their first eight bytes, which compare as one number.
UserTable UserTable::takeSorted(TextStore* store) {
    order_.resize(entries_.size());
    for (std::uint32_t at = 0; at < order_.size(); ++at) {
        order_[at] = SortKey{prefixOf(entries_[at].first), at};
    }
    if (!sorted_) {
        std::sort(order_.begin(), order_.end(), [this](const SortKey& left, const SortKey& right) {
            if (left.prefix != right.prefix) {
                return left.prefix < right.prefix;
            }
            return entries_[left.at].first < entries_[right.at].first;
        });
    }
    UserTable sorted;
    sorted.entries_ = Entries(StoreAllocator<Entry>(store));
    sorted.entries_.reserve(entries_.size());
    for (const SortKey& key : order_) {
        sorted.entries_.push_back(std::move(entries_[key.at]));
    }
    clear();
    return sorted;
}

void UserTable::clear() {
    entries_.clear();
    slots_.clear();
    sorted_ = true;
}

// The first eight bytes of key, the first the highest, shorter keys filled with
// zeros: prefixes that differ order their keys as the keys compare.
std::uint64_t UserTable::prefixOf(std::string_view key) {
    std::uint64_t prefix = 0;
    const std::size_t size = std::min<std::size_t>(key.size(), sizeof prefix);
    for (std::size_t at = 0; at < size; ++at) {
        prefix |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[at]))
                  << (8 * (sizeof prefix - 1 - at));
    }
    return prefix;
}

// Eight bytes a step, inline: keys are short, and the table hashes one for each
// checkout line of a large feature.
std::size_t UserTable::hashOf(std::string_view key) {
    constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15;
    std::uint64_t hash = key.size() * MULTIPLIER;
    const char* at = key.data();
    std::size_t left = key.size();
    for (; left >= sizeof(std::uint64_t);
         at += sizeof(std::uint64_t), left -= sizeof(std::uint64_t)) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, at, sizeof chunk);
        hash = (hash ^ chunk) * MULTIPLIER;
        hash ^= hash >> 29;
    }
    std::uint64_t tail = 0;
    for (std::size_t byte = 0; byte < left; ++byte) {
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[byte])) << (8 * byte);
    }
    hash = (hash ^ tail) * MULTIPLIER;
    // The slot is taken from the low bits, which the products above fill from below only.
    return static_cast<std::size_t>(hash ^ hash >> 32);
}

// The position of the entry of key; size() when there is none. Only a table with
// an index hashes the key.
std::size_t UserTable::lookup(std::string_view key) const {
    if (sorted_) {
        const auto at = std::lower_bound(
            entries_.begin(), entries_.end(), key,
            [](const Entry& entry, std::string_view wanted) { return entry.first < wanted; });
        return at != entries_.end() && at->first == key
                   ? static_cast<std::size_t>(at - entries_.begin())
                   : entries_.size();
    }
    if (slots_.empty()) {
        for (std::size_t at = 0; at < entries_.size(); ++at) {
            if (entries_[at].first == key) {
                return at;
            }
        }
        return entries_.size();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hashOf(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t taken = slots_[slot];
        if (taken == 0) {
            return entries_.size();
        }
        if (entries_[taken - 1].first == key) {
            return taken - 1;
        }
    }
}

UserUsage& UserTable::insert(std::string_view key) {
    sorted_ = sorted_ && (entries_.empty() || entries_.back().first < key);
    entries_.emplace_back(key, UserUsage());
    if (!sorted_ && entries_.size() > SCANNED) {
        // At most half the slots are taken.
        if (slots_.size() < 2 * entries_.size()) {
            rebuildIndex();
        } else {
            index(static_cast<std::uint32_t>(entries_.size() - 1), hashOf(key));
        }
    }
    return entries_.back().second;
}

void UserTable::rebuildIndex() {
    std::size_t slots = 4 * SCANNED;
    while (slots < 4 * entries_.size()) {
        slots *= 2;
    }
    slots_.assign(slots, 0);
    for (std::size_t at = 0; at < entries_.size(); ++at) {
        index(static_cast<std::uint32_t>(at), hashOf(entries_[at].first));
    }
}

void UserTable::index(std::uint32_t position, std::size_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    slots_[slot] = position + 1;
}

} // namespace Veltra
