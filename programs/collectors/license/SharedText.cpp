/*
 * Holds the out-of-line operations of a reference-counted text, where a null block stands for the
 * empty text and needs no allocation.
 */
#include "SharedText.h"

#include <ostream>
#include <utility>

namespace Veltra {

SharedText::SharedText(std::string_view text) : block_(text.empty() ? nullptr : new Block(text)) {}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    // On self-assignment, release() would drop the very block that is to be taken over.
    if (this != &other) {
        release();
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

const std::string& SharedText::none() {
    static const std::string empty;
    return empty;
}

void SharedText::assign(std::string_view text) {
    if (str() != text) {
        *this = SharedText(text);
    }
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.str();
}

} // namespace Veltra
