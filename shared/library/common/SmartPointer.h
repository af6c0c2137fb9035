#pragma once

namespace Veltra {

// The count block of every SmartPointer. Kept out of line so that the compiler
// does not follow one handle's free of the block into another handle's use of it
// (a false use-after-free warning); the count's meaning is described below.
class SmartPointerCount {
public:
    // A block for one holder; null when out of memory.
    static int* create();
    // One more holder of the block (null: nothing).
    static void share(int* count);
    // One holder leaves. True when it was the last holder of a live object, which
    // the caller then deletes; the block goes with its last holder.
    static bool leave(int* count);
    // One holder destroys the object for all: true when the caller must delete it.
    // The remaining holders see the object as gone.
    static bool destroy(int* count);
};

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
        count_ = SmartPointerCount::create();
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
        T* object = object_;
        int* count = count_;
        object_ = nullptr;
        count_ = nullptr;
        if (SmartPointerCount::destroy(count)) {
            deleteObject(object);
        }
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
        SmartPointerCount::share(count_);
    }

    void detach() {
        T* object = object_;
        int* count = count_;
        object_ = nullptr;
        count_ = nullptr;
        if (SmartPointerCount::leave(count)) {
            deleteObject(object);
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
