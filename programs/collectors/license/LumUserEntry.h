#pragma once

#include <cstdint>
#include <string>

namespace Veltra {

// What one user holds of a LUM product.
struct LumUserEntry {
    std::int32_t count = 0;
    std::string group;
    std::string node;
};

} // namespace Veltra
