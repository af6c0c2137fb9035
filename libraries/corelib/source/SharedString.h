#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VeltraCorelib {

// A handle on a text interned in one of the two process-wide string pools. Copies
// share the pooled text; the last handle released frees it.
class SharedString {
public:
    SharedString() = default;
    explicit SharedString(const std::string& text);
    explicit SharedString(const std::wstring& text);
    SharedString(const SharedString& other);
    SharedString& operator=(const SharedString& other);
    ~SharedString();

    void assign(const std::string& text);
    void assign(const std::wstring& text);
    // Drops the handle's reference; the handle then holds nothing.
    void reset();

    bool isWide() const { return wide_; }
    int32_t index() const { return index_; }
    size_t length() const { return length_; }
    // The pooled text; empty when the handle holds none of that width.
    std::string str() const;
    std::wstring wstr() const;

private:
    template <typename Text> friend class SharedStringPool;

    bool wide_ = false;
    int32_t index_ = -1;
    size_t length_ = 0;
};

} // namespace VeltraCorelib
