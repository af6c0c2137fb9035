/*
 * Keeps the process-wide log version in one function-local static, starting at DEFAULT, which
 * get(), set(), setFromText() and reset() share without a lock.
 */
#include "LogVersion.h"

#include <climits>
#include <cstdlib>

namespace Veltra {

namespace {

std::int32_t& current() {
    static std::int32_t version = LogVersion::DEFAULT;
    return version;
}

} // namespace

const char* const LogVersion::ENVIRONMENT_NAME = "vuderazerizore_logversion";

std::int32_t LogVersion::get() {
    return current();
}

void LogVersion::set(std::int32_t version) {
    current() = version;
}

void LogVersion::setFromText(const char* text) {
    if (text == nullptr) {
        current() = 0;
        return;
    }
    // strtol rather than atoi: atoi of an out-of-range text is undefined.
    const long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, 3000000000 gets through strtol and becomes INT_MAX here; a plain
    // cast would not keep its size or sign.
    current() = static_cast<std::int32_t>(value > INT_MAX   ? INT_MAX
                                          : value < INT_MIN ? INT_MIN
                                                            : value);
}

void LogVersion::reset() {
    current() = DEFAULT;
}

} // namespace Veltra
