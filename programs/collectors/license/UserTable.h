#pragma once

#include "programs/collectors/license/StoreAllocator.h"
#include "programs/collectors/license/UserUsage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace Veltra {

// The users of a feature: entries keyed by user name, the byte 0xA3 and host, in
// key order (as a std::map of std::string would hold them) once sorted. The keys
// are views into a TextStore of the table's owner. While the parser adds users, a
// lookup is a scan of a few entries or a hash probe; afterwards it is a binary
// search. One flat array: no node and no key string per user.
class UserTable {
public:
    using Entry = std::pair<std::string_view, UserUsage>;
    using Entries = std::vector<Entry, StoreAllocator<Entry>>;
    using const_iterator = Entries::const_iterator;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    // end() when there is no entry of key.
    const_iterator find(std::string_view key) const;

    // The entry of key; a missing one is added, under the key keep(key) gives (a
    // view that lasts as long as the table), and `added` set.
    template <class Keep> UserUsage& obtain(std::string_view key, const Keep& keep, bool& added) {
        const std::size_t found = lookup(key);
        added = found == entries_.size();
        return added ? insert(keep(key)) : entries_[found].second;
    }
    // Puts the entries in key order.
    void sort();
    // Moves the entries out, in key order, into a table of exactly their number
    // placed in store (on the heap when null); this one keeps its room for the
    // next use.
    UserTable takeSorted(TextStore* store);
    // Leaves the room for the next entries.
    void clear();

private:
    // A key's place in the order, told apart by its first bytes where they differ.
    struct SortKey {
        std::uint64_t prefix;
        std::uint32_t at;
    };

    static std::size_t hashOf(std::string_view key);
    static std::uint64_t prefixOf(std::string_view key);
    std::size_t lookup(std::string_view key) const;
    UserUsage& insert(std::string_view key);
    void rebuildIndex();
    void index(std::uint32_t position, std::size_t hash);

    Entries entries_;
    // Open addressing over entry positions + 1 (0: free), kept while the table is
    // unsorted and larger than a scan serves.
    std::vector<std::uint32_t> slots_;
    // Positions in key order, while takeSorted works.
    std::vector<SortKey> order_;
    bool sorted_ = true;
};

} // namespace Veltra
