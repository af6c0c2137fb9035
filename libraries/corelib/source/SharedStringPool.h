#pragma once

#include "libraries/corelib/source/SharedString.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VeltraCorelib {

// A process-wide pool of reference-counted texts; one for narrow and one for wide
// text. Handles (SharedString) name a slot by index.
template <typename Text> class SharedStringPool {
public:
    static SharedStringPool& instance();

    // Releases what the handle held, then points it at the text's slot.
    void intern(SharedString& handle, const Text& text);
    // The text of the handle's slot; empty for no slot or a handle of the other pool.
    Text get(const SharedString& handle) const;
    // Drops one reference; the slot is freed at zero. The handle then holds nothing.
    void release(SharedString& handle);
    // One more reference on the handle's slot (a copied handle).
    void addReference(const SharedString& handle);

    // Slots in use (not free), for checks.
    size_t usedSlots() const;

private:
    struct Slot {
        std::unique_ptr<Text> text;
        uint32_t count = 0;
    };

    SharedStringPool() = default;
    bool owns(const SharedString& handle) const;

    static constexpr bool wide = sizeof(typename Text::value_type) > 1;

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::map<Text, int32_t> indexByText_;
    std::deque<int32_t> freeSlots_;
};

using NarrowStringPool = SharedStringPool<std::string>;
using WideStringPool = SharedStringPool<std::wstring>;

} // namespace VeltraCorelib
