#pragma once

#include <cstdint>

namespace Veltra {

// The dialect of the usage data files the poller writes, process-wide. Above 1:
// the "LogVersion=" line and the seal; above 2: the ppu field and "CustomerID=";
// above 3: the "Client." lines.
class LogVersion {
public:
    static constexpr std::int32_t DEFAULT = 4;
    // The environment variable that sets it before the command line does.
    static const char* const ENVIRONMENT_NAME;

    static std::int32_t get();
    static void set(std::int32_t version);
    // Decimal text read like atoi: leading blanks, a sign and digits; anything
    // else gives 0. Values beyond 32 bits are clamped.
    static void setFromText(const char* text);
    // Test seam: back to DEFAULT.
    static void reset();
};

} // namespace Veltra
