#include "ConfigException.h"

#include "CodeTable.h"

namespace Veltra {

namespace {

const CodeRow rows[] = {
    {ConfigException::CF_MEM, "CF_MEM", "Out of memory."},
    {ConfigException::CF_CONF, "CF_CONF", "Error in conf file."},
    {ConfigException::CF_CANNOT_UNCOMPRESS, "CF_CANNOT_UNCOMPRESS", "Unable to decompress buffer."},
};

constexpr CodeTable table(rows);

} // namespace

std::string ConfigException::getMessage() const {
    return formatMessage("Configuration", codeText(getCode()));
}

int ConfigException::getModule() const {
    return 1;
}

const char* ConfigException::codeName(int code) {
    return table.name(code);
}

const char* ConfigException::codeText(int code) {
    return table.text(code);
}

} // namespace Veltra
