/*
 * Passes each handle operation to the narrow or wide pool, picked by the text type or the handle's
 * own width flag. The handle holds only that flag, a slot index and a length; the pools keep the
 * texts and their reference counts.
 */
#include "SharedString.h"

#include "SharedStringPool.h"

namespace VeltraCorelib {

SharedString::SharedString(const std::string& text) {
    assign(text);
}

SharedString::SharedString(const std::wstring& text) {
    assign(text);
}

SharedString::SharedString(const SharedString& other)
    : wide_(other.wide_), index_(other.index_), length_(other.length_) {
    if (wide_) {
        WideStringPool::instance().addReference(*this);
    } else {
        NarrowStringPool::instance().addReference(*this);
    }
}

SharedString& SharedString::operator=(const SharedString& other) {
    if (this == &other) {
        return *this;
    }
    // The old reference goes first, while wide_ and index_ still name its slot. If both handles
    // share a text, the other's reference keeps the count above zero, say from 2 to 1 and back to
    // 2.
    reset();
    wide_ = other.wide_;
    index_ = other.index_;
    length_ = other.length_;
    if (wide_) {
        WideStringPool::instance().addReference(*this);
    } else {
        NarrowStringPool::instance().addReference(*this);
    }
    return *this;
}

SharedString::~SharedString() {
    reset();
}

void SharedString::assign(const std::string& text) {
    NarrowStringPool::instance().intern(*this, text);
}

void SharedString::assign(const std::wstring& text) {
    WideStringPool::instance().intern(*this, text);
}

void SharedString::reset() {
    if (index_ < 0) {
        return;
    }
    if (wide_) {
        WideStringPool::instance().release(*this);
    } else {
        NarrowStringPool::instance().release(*this);
    }
}

std::string SharedString::str() const {
    return NarrowStringPool::instance().get(*this);
}

std::wstring SharedString::wstr() const {
    return WideStringPool::instance().get(*this);
}

} // namespace VeltraCorelib
