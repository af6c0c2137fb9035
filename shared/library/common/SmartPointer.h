#pragma once

#include <new>

namespace Veltra {

// Reference-counted owning handle with its own count block. The count is
// positive while the object lives (number of holders); after destroy() through
// one holder it is negative (minus the number of remaining holders), and those
// holders see the object as gone. Not thread-safe.
template <class T> class SmartPointer {
public:
    SmartPointer() = default;

    SmartPointer(T* object) {
        if (object == nullptr) {
            return;
        }
        count_ = new (std::nothrow) int(1);
        if (count_ == nullptr) {
            delete object;
            return;
        }
        object_ = object;
    }

    SmartPointer(const SmartPointer& other) { share(other); }

    SmartPointer& operator=(const SmartPointer& other) {
        if (this == &other) {
            return *this;
        }
        // Take the new share before dropping the old one: dropping may delete
        // the object that owns `other`.
        SmartPointer keep(other);
        detach();
        object_ = keep.object_;
        count_ = keep.count_;
        keep.object_ = nullptr;
        keep.count_ = nullptr;
        return *this;
    }

    virtual ~SmartPointer() { detach(); }

    virtual bool isNull() const { return object_ == nullptr || count_ == nullptr || *count_ < 1; }

    virtual void release() { detach(); }

    virtual void destroy() {
        if (count_ == nullptr) {
            return;
        }
        if (*count_ <= 1) {
            detach();
            return;
        }
        const int holders = *count_;
        T* object = object_;
        *count_ = 1 - holders;
        object_ = nullptr;
        count_ = nullptr;
        deleteObject(object);
    }

    virtual bool operator==(const SmartPointer& other) const { return object_ == other.object_; }

    bool operator!=(const SmartPointer& other) const { return !(*this == other); }

    // A handle whose object was destroyed through another holder yields null.
    T* get() const { return isNull() ? nullptr : object_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

private:
    void share(const SmartPointer& other) {
        object_ = other.object_;
        count_ = other.count_;
        if (count_ == nullptr) {
            return;
        }
        if (*count_ >= 0) {
            ++*count_;
        } else {
            --*count_;
        }
    }

    void detach() {
        T* object = object_;
        int* count = count_;
        object_ = nullptr;
        count_ = nullptr;
        if (count == nullptr) {
            return;
        }
        if (*count >= 0) {
            if (--*count > 0) {
                return;
            }
            delete count;
            deleteObject(object);
            return;
        }
        if (++*count == 0) {
            delete count;
        }
    }

    static void deleteObject(T* object) {
        try {
            delete object;
        } catch (...) {
            // A held object's destructor must not take its holders down with it.
        }
    }

    T* object_ = nullptr;
    int* count_ = nullptr;
};

} // namespace Veltra
