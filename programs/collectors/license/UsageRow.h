#pragma once

#include "programs/collectors/license/UsageRecord.h"

#include <cstdint>
#include <string_view>

namespace Veltra {

// One usage row with the fields of a UsageRecord, its texts viewed where the
// interface keeps them: valid until the interface parses a status text again.
// Rows are handed out one at a time, so no list of them is ever made.
struct UsageRow {
    std::string_view customer;
    std::string_view server;
    std::string_view vendor;
    std::string_view feature;
    std::string_view version;
    std::string_view user;
    std::string_view host;
    std::int32_t startTime = 0;
    std::int32_t total = 0;
    std::int32_t ppu = 0;
    std::int32_t used = 0;
    std::int32_t queued = 0;
    std::int32_t handle = 0;

    static UsageRow of(const UsageRecord& record);
    UsageRecord toRecord() const;
};

} // namespace Veltra
