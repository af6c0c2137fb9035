/*
 * Stores each distinct text once in a numbered slot with a reference count, and finds it again
 * through a map from text to index. Interning fills a handle, copies of it add to the count, and
 * the last release frees the slot. One mutex per pool guards slots, map and free list.
 */
#include "SharedStringPool.h"

namespace VeltraCorelib {

template <typename Text> SharedStringPool<Text>& SharedStringPool<Text>::instance() {
    // Never destroyed: handles in static objects may be released after main ends.
    static SharedStringPool* pool = new SharedStringPool();
    return *pool;
}

// Callers hold mutex_. A handle of the other width, or one with index -1, is refused before its
// index is used.
template <typename Text> bool SharedStringPool<Text>::owns(const SharedString& handle) const {
    return handle.index_ >= 0 && handle.wide_ == wide &&
           static_cast<size_t>(handle.index_) < slots_.size() &&
           slots_[static_cast<size_t>(handle.index_)].text != nullptr;
}

template <typename Text>
void SharedStringPool<Text>::intern(SharedString& handle, const Text& text) {
    // Done before locking, because reset may call release, which locks this same non-recursive
    // mutex.
    handle.reset();
    std::lock_guard<std::mutex> guard(mutex_);
    handle.wide_ = wide;
    handle.length_ = text.size();
    const auto found = indexByText_.find(text);
    if (found != indexByText_.end()) {
        handle.index_ = found->second;
        ++slots_[static_cast<size_t>(found->second)].count;
        return;
    }
    int32_t index = 0;
    if (freeSlots_.empty()) {
        index = static_cast<int32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        // A freed index is reused before slots_ grows: with "a" in 0 and "b" in 1, releasing "a"
        // lets the next new text take 0.
        index = freeSlots_.front();
        freeSlots_.pop_front();
    }
    Slot& slot = slots_[static_cast<size_t>(index)];
    slot.text = std::make_unique<Text>(text);
    slot.count = 1;
    indexByText_.emplace(text, index);
    handle.index_ = index;
}

template <typename Text> Text SharedStringPool<Text>::get(const SharedString& handle) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!owns(handle)) {
        return Text();
    }
    return *slots_[static_cast<size_t>(handle.index_)].text;
}

template <typename Text> void SharedStringPool<Text>::release(SharedString& handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (owns(handle)) {
        Slot& slot = slots_[static_cast<size_t>(handle.index_)];
        if (--slot.count == 0) {
            // The map entry goes first, since the text in the slot is the key that finds it.
            indexByText_.erase(*slot.text);
            slot.text.reset();
            freeSlots_.push_back(handle.index_);
        }
    }
    handle.index_ = -1;
    handle.length_ = 0;
}

template <typename Text> void SharedStringPool<Text>::addReference(const SharedString& handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (owns(handle)) {
        ++slots_[static_cast<size_t>(handle.index_)].count;
    }
}

template <typename Text> size_t SharedStringPool<Text>::usedSlots() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return slots_.size() - freeSlots_.size();
}

// The template bodies are here, so these two instantiations are what other files link to.
template class SharedStringPool<std::string>;
template class SharedStringPool<std::wstring>;

} // namespace VeltraCorelib
