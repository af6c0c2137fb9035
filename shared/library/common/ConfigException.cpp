/*
 * Supplies the texts for configuration errors: each code has one row, and family() hands out the
 * table with its label and module number.
 */
#include "ConfigException.h"

namespace Veltra {

namespace {

const CodeRow rows[] = {
    {ConfigException::CF_MEM, "CF_MEM", "Out of memory."},
    {ConfigException::CF_CONF, "CF_CONF", "Error in conf file."},
    {ConfigException::CF_CANNOT_UNCOMPRESS, "CF_CANNOT_UNCOMPRESS", "Unable to decompress buffer."},
};

constexpr CodeFamily codes{"Configuration", 1, CodeTable(rows)};

} // namespace

const CodeFamily& ConfigException::family() {
    return codes;
}

} // namespace Veltra
