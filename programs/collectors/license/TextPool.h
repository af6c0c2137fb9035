#pragma once

#include "programs/collectors/license/SharedText.h"

#include <string_view>
#include <unordered_map>

namespace Veltra {

// One SharedText per distinct text: the servers, vendors and versions that tens of
// thousands of checkouts repeat are each held once.
class TextPool {
public:
    const SharedText& get(std::string_view text);

private:
    // Keys view the texts of their own values.
    std::unordered_map<std::string_view, SharedText> texts_;
};

} // namespace Veltra
