/*
 * Finds a code's row by scanning the table from the front, so the first of duplicate rows wins,
 * and hands out that row's own strings uncopied.
 */
#include "CodeTable.h"

namespace Veltra {

const CodeRow* CodeTable::find(int code) const {
    for (std::size_t i = 0; i < count_; ++i) {
        if (rows_[i].code == code) {
            return &rows_[i];
        }
    }
    return nullptr;
}

const char* CodeTable::name(int code) const {
    const CodeRow* row = find(code);
    return row != nullptr ? row->name : nullptr;
}

const char* CodeTable::text(int code) const {
    const CodeRow* row = find(code);
    return row != nullptr ? row->text : nullptr;
}

} // namespace Veltra
