#pragma once

#include "programs/collectors/license/TextStore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace Veltra {

// Places a container's elements in a TextStore, which frees them all at once:
// giving one back does nothing. Without a store it is the plain heap allocator.
// The store must outlive the containers that use it.
template <class T> class StoreAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    StoreAllocator() noexcept = default;
    explicit StoreAllocator(TextStore* store) noexcept : store_(store) {}
    template <class U>
    StoreAllocator(const StoreAllocator<U>& other) noexcept : store_(other.store()) {}

    T* allocate(std::size_t count) {
        if (store_ == nullptr) {
            return std::allocator<T>().allocate(count);
        }
        if (count > SIZE_MAX / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(store_->room(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* elements, std::size_t count) noexcept {
        if (store_ == nullptr) {
            std::allocator<T>().deallocate(elements, count);
        }
    }
    TextStore* store() const noexcept { return store_; }

    friend bool operator==(const StoreAllocator& left, const StoreAllocator& right) noexcept {
        return left.store_ == right.store_;
    }
    friend bool operator!=(const StoreAllocator& left, const StoreAllocator& right) noexcept {
        return !(left == right);
    }

private:
    TextStore* store_ = nullptr;
};

} // namespace Veltra
