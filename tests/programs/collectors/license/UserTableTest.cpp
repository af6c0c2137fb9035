#include "programs/collectors/license/TextStore.h"
#include "programs/collectors/license/UserTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using Veltra::TextStore;
using Veltra::UserTable;

namespace {

const std::string kSep(1, '\xA3');

// Keys met by lookups while the table grows (a scan, then a hash probe past a few
// entries) and after sorting (a binary search), in the order a map of strings holds
// them, where the separator byte sorts after every ASCII letter.
TEST(UserTable, EntriesAreFoundWhileGrowingAndAfterSortingInMapOrder) {
    std::vector<std::string> keys = {"ab" + kSep + "x", "a" + kSep + "y", "abc" + kSep + "z",
                                     "A" + kSep + "q", "a" + kSep + "a", "zed" + kSep + "h"};
    for (int i = 0; i < 40; ++i) {
        keys.push_back("user" + std::to_string((i * 7) % 40) + kSep + "host" + std::to_string(i));
    }
    TextStore store;
    UserTable table;
    std::map<std::string, int> reference;
    int kept = 0;
    const auto keep = [&](std::string_view key) {
        ++kept;
        return store.keep(key);
    };
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            bool added = false;
            table.obtain(keys[i], keep, added).used += static_cast<int>(i);
            EXPECT_EQ(added, round == 0) << keys[i];
            reference[keys[i]] += static_cast<int>(i);
            ASSERT_NE(table.find(keys[i]), table.end()) << keys[i];
        }
    }
    EXPECT_EQ(kept, static_cast<int>(keys.size()));
    EXPECT_EQ(table.find("missing" + kSep + "key"), table.end());
    table.sort();
    ASSERT_EQ(table.size(), reference.size());
    auto expected = reference.begin();
    for (const auto& [key, usage] : table) {
        EXPECT_EQ(std::string(key), expected->first);
        EXPECT_EQ(usage.used, expected->second);
        EXPECT_EQ(table.find(expected->first)->first, key);
        ++expected;
    }
    EXPECT_EQ(table.find("user1"), table.end());
}

TEST(UserTable, AKeyAddedAfterSortingIsFoundAndSortedIn) {
    TextStore store;
    UserTable table;
    const auto keep = [&store](std::string_view key) { return store.keep(key); };
    bool added = false;
    for (const char* key : {"b", "d", "a"}) {
        table.obtain(key, keep, added);
    }
    table.sort();
    table.obtain("c", keep, added);
    EXPECT_TRUE(added);
    EXPECT_NE(table.find("c"), table.end());
    table.sort();
    std::string order;
    for (const auto& entry : table) {
        order += entry.first;
    }
    EXPECT_EQ(order, "abcd");
}

// Kept texts stay where they are however many follow, large ones included.
TEST(TextStore, KeptTextsStayValid) {
    TextStore store;
    std::vector<std::string_view> views;
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) {
        texts.push_back(std::string(static_cast<std::size_t>(i % 50), 'a' + i % 26) +
                        std::to_string(i));
        views.push_back(store.keep(texts.back()));
    }
    texts.push_back(std::string(100000, 'L'));
    views.push_back(store.keep(texts.back()));
    views.push_back(store.keep("user", '\xA3', "host"));
    texts.push_back("user" + kSep + "host");
    EXPECT_TRUE(store.keep("").empty());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(views[i], texts[i]);
    }
}

// The sorted table placed in a store holds what the growing one held, in key
// order; it grows on in the store, and the growing table is left empty for the
// next feature.
TEST(UserTable, ATableTakenSortedIntoAStoreKeepsItsEntriesAndGrowsOn) {
    TextStore store;
    UserTable gathering;
    const auto keep = [&store](std::string_view key) { return store.keep(key); };
    bool added = false;
    for (int i = 40; i > 0; --i) {
        gathering.obtain("user" + std::to_string(i) + kSep + "h", keep, added).used = i;
    }
    UserTable sorted = gathering.takeSorted(&store);
    EXPECT_TRUE(gathering.empty());
    gathering.obtain("next" + kSep + "h", keep, added);
    EXPECT_TRUE(added);
    ASSERT_EQ(sorted.size(), 40u);
    for (int i = 0; i < 100; ++i) {
        sorted.obtain("more" + std::to_string(i) + kSep + "h", keep, added).used = -1;
    }
    sorted.sort();
    std::string last;
    int total = 0;
    for (const auto& [key, usage] : sorted) {
        EXPECT_LT(last, std::string(key));
        last = std::string(key);
        total += usage.used;
    }
    EXPECT_EQ(sorted.size(), 140u);
    EXPECT_EQ(total, 40 * 41 / 2 - 100);
    EXPECT_EQ(sorted.find("user7" + kSep + "h")->second.used, 7);
}

// takeSorted tells keys apart by their first eight bytes where it can: keys that
// share them, a key that is the start of another (also where the other goes on
// with a zero byte), and bytes above 0x7F must still come out in map order.
TEST(UserTable, ATableTakenSortedIsInMapOrderWhateverItsKeysShare) {
    const std::string zero(1, '\0');
    const std::vector<std::vector<std::string>> cases = {
        {"abcdefgh" + kSep + "b", "abcdefgh" + kSep + "a", "abcdefgh", "abcdefg"},
        {"ab" + zero + "c", "ab", "ab" + zero, "a" + zero + zero + zero + zero + zero + zero + "z"},
        {"\xFF" + kSep + "h", "z" + kSep + "h", kSep + "h", "\x80user" + kSep + "h"},
        {"user10000" + kSep + "h", "user1000" + kSep + "h", "user1" + kSep + "h",
         "user10001" + kSep + "h", "user0" + kSep + "h"},
    };
    for (const std::vector<std::string>& keys : cases) {
        TextStore store;
        UserTable gathering;
        const auto keep = [&store](std::string_view key) { return store.keep(key); };
        std::map<std::string, int> reference;
        bool added = false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            gathering.obtain(keys[i], keep, added).used = static_cast<int>(i);
            reference[keys[i]] = static_cast<int>(i);
        }
        const UserTable sorted = gathering.takeSorted(&store);
        ASSERT_EQ(sorted.size(), reference.size());
        auto expected = reference.begin();
        for (const auto& [key, usage] : sorted) {
            EXPECT_EQ(std::string(key), expected->first);
            EXPECT_EQ(usage.used, expected->second);
            ++expected;
        }
    }
}

// Room keeps its alignment among texts of any length, and a text larger than a
// region of the store is kept whole.
TEST(TextStore, RoomIsAlignedAndTextsLargerThanARegionAreKept) {
    TextStore store;
    const std::string large(3u << 20, 'L');
    std::vector<std::pair<std::string_view, std::string>> kept;
    for (int i = 0; i < 200; ++i) {
        const std::string text(static_cast<std::size_t>(i % 13 + 1),
                               static_cast<char>('a' + i % 26));
        kept.emplace_back(store.keep(text), text);
        void* room = store.room(24, 8);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(room) % 8, 0u);
        static_cast<char*>(room)[23] = 'r';
        if (i == 100) {
            kept.emplace_back(store.keep(large), large);
        }
    }
    for (const auto& [view, text] : kept) {
        EXPECT_EQ(view, text);
    }
}

} // namespace
