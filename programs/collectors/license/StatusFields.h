#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Veltra {

// Small field readers and feature-table helpers shared by the status parsers and
// the count queries of the license interfaces.
class StatusFields {
public:
    // The blank- or TAB-separated words of a line; runs of separators count as one.
    static std::vector<std::string> words(const std::string& line);
    // The word at index, or "" when the line is shorter.
    static std::string wordAt(const std::vector<std::string>& words, std::size_t index);
    // A leading decimal number (as atol reads it), clamped to 32 bits.
    static std::int32_t number(const std::string& text);
    // a + b, clamped to 32 bits.
    static std::int32_t add(std::int32_t a, std::int32_t b);
    // a - b, clamped to 32 bits.
    static std::int32_t subtract(std::int32_t a, std::int32_t b);
    // The text after the first occurrence of label, without leading blanks; "" when
    // the line does not hold the label.
    static std::string valueAfter(const std::string& line, const std::string& label);
    // The text before the first occurrence of stop (all of it when there is none).
    static std::string cutAt(const std::string& text, const std::string& stop);

    // Stores a feature (total, used, usedBySpecUser and users with a count) under
    // key. A key met twice (one product of two vendors, or versions keyed by name
    // alone) adds up rather than dropping either.
    template <class Feature>
    static void store(std::map<std::string, Feature>& table, const std::string& key,
                      Feature& feature) {
        const auto found = table.find(key);
        if (found == table.end()) {
            table.emplace(key, std::move(feature));
            return;
        }
        Feature& stored = found->second;
        stored.total = add(stored.total, feature.total);
        stored.used = add(stored.used, feature.used);
        stored.usedBySpecUser = add(stored.usedBySpecUser, feature.usedBySpecUser);
        for (const auto& [name, entry] : feature.users) {
            const auto [user, added] = stored.users.emplace(name, entry);
            if (!added) {
                user->second.count = add(user->second.count, entry.count);
            }
        }
    }

    // The count of the feature stored under key; -1 when there is none.
    template <class Table, class Feature>
    static int countOf(const Table& table, const std::string& key, std::int32_t Feature::*count) {
        const auto found = table.find(key);
        return found == table.end() ? -1 : found->second.*count;
    }
};

} // namespace Veltra
