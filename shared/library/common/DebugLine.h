#pragma once

#include "shared/library/common/LogSink.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace Veltra {

// One debug line joined from texts and numbers. Nothing is joined unless the sink
// wants the level, so callers on hot paths pass their parts unjoined.
class DebugLine {
public:
    template <class... Parts> static void write(LogSink* sink, int level, const Parts&... parts) {
        if (sink == nullptr || !sink->wantsDebug(level)) {
            return;
        }
        std::string text;
        (append(text, parts), ...);
        sink->debug(level, text);
    }

private:
    static void append(std::string& text, const std::string& part) { text += part; }
    static void append(std::string& text, std::string_view part) { text += part; }
    static void append(std::string& text, const char* part) { text += part; }
    template <class Number, std::enable_if_t<std::is_arithmetic_v<Number>, int> = 0>
    static void append(std::string& text, Number number) {
        text += std::to_string(number);
    }
};

} // namespace Veltra
