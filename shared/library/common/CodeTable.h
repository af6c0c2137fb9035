#pragma once

#include <cstddef>

namespace Veltra {

// One row of an exception family's code table: the code, its name and its text.
struct CodeRow {
    int code;
    const char* name;
    const char* text;
};

// Looks codes up in a fixed table of rows (the rows must outlive the table).
class CodeTable {
public:
    template <std::size_t N>
    constexpr explicit CodeTable(const CodeRow (&rows)[N]) : rows_(rows), count_(N) {}

    // Null when the table has no row for the code.
    const char* name(int code) const;
    const char* text(int code) const;

private:
    const CodeRow* find(int code) const;

    const CodeRow* rows_;
    std::size_t count_;
};

// What tells one exception family from another: the label its messages start with,
// its module number and its table of codes.
struct CodeFamily {
    const char* label;
    int module;
    CodeTable table;
};

} // namespace Veltra
