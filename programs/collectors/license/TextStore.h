#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace Veltra {

// Texts kept for a feature table: copied once into large blocks, never moved, and
// freed together. A table of tens of thousands of checkouts keeps its user names,
// hosts and displays here instead of in as many heap strings.
class TextStore {
public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // A copy of text that stays valid until clear().
    std::string_view keep(std::string_view text);
    // The parts copied one after the other, as one text.
    std::string_view keep(std::string_view first, char separator, std::string_view second);
    void clear();

private:
    char* room(std::size_t size);

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

} // namespace Veltra
