/*
 * Converts between a row of views and a record that owns its strings, copying field by field.
 */
#include "UsageRow.h"

namespace Veltra {

// The views point into the strings of record, so it must outlive the row unchanged; a temporary
// would leave them dangling.
UsageRow UsageRow::of(const UsageRecord& record) {
    UsageRow row;
    row.customer = record.customer;
    row.server = record.server;
    row.vendor = record.vendor;
    row.feature = record.feature;
    row.version = record.version;
    row.user = record.user;
    row.host = record.host;
    row.startTime = record.startTime;
    row.total = record.total;
    row.ppu = record.ppu;
    row.used = record.used;
    row.queued = record.queued;
    row.handle = record.handle;
    return row;
}

// Copies the texts, so the record stays valid after the viewed ones are gone; spare stays empty.
UsageRecord UsageRow::toRecord() const {
    UsageRecord record;
    record.customer = customer;
    record.server = server;
    record.vendor = vendor;
    record.feature = feature;
    record.version = version;
    record.user = user;
    record.host = host;
    record.startTime = startTime;
    record.total = total;
    record.ppu = ppu;
    record.used = used;
    record.queued = queued;
    record.handle = handle;
    return record;
}

} // namespace Veltra
