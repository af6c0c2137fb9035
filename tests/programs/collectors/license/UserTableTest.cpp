#include "programs/collectors/license/TextStore.h"
#include "programs/collectors/license/UserTable.h"

#include <gtest/gtest.h>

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

} // namespace
