/*
 * A hit costs one lookup; a miss builds the SharedText first, because the key must view its
 * characters.
 */
#include "TextPool.h"

namespace Veltra {

const SharedText& TextPool::get(std::string_view text) {
    const auto found = texts_.find(text);
    if (found != texts_.end()) {
        return found->second;
    }
    SharedText shared(text);
    const std::string_view key = shared.str();
    return texts_.emplace(key, std::move(shared)).first->second;
}

} // namespace Veltra
