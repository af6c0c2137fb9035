#include "ConfigException.h"

namespace Veltra {

namespace {

struct Row {
    int code;
    const char* name;
    const char* text;
};

const Row rows[] = {
    {ConfigException::CF_MEM, "CF_MEM", "Out of memory."},
    {ConfigException::CF_CONF, "CF_CONF", "Error in conf file."},
    {ConfigException::CF_CANNOT_UNCOMPRESS, "CF_CANNOT_UNCOMPRESS", "Unable to decompress buffer."},
};

const Row* findRow(int code) {
    for (const Row& row : rows) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::string ConfigException::getMessage() const {
    return formatMessage("Configuration", codeText(getCode()));
}

int ConfigException::getModule() const {
    return 1;
}

const char* ConfigException::codeName(int code) {
    const Row* row = findRow(code);
    return row != nullptr ? row->name : nullptr;
}

const char* ConfigException::codeText(int code) {
    const Row* row = findRow(code);
    return row != nullptr ? row->text : nullptr;
}

} // namespace Veltra
