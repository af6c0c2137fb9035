/*
 * Converts log records to and from one flat string of separated fields. toText writes the fields
 * in a fixed order and fromText reads them back by position, so both have to change together with
 * the Field enum. isDebugText looks only at the kind, which sits at a fixed offset, and so spares
 * its callers a full parse.
 */
#include "shared/library/logger/LogRecord.h"

#include "shared/library/common/StringUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Veltra {

namespace {

const char* const MARK = "Veltra";
const char* const KIND_DEBUG_NAME = "DEBUG";
const char* const KIND_LOG_NAME = "LOG";

enum Field { F_MARK, F_KIND, F_PROGRAM, F_MODULE, F_TIME, F_LEVEL, F_TEXT, F_THREAD, F_NUMBER };

// A field that is absent or does not start with a number gives 0, so a shortened record still
// parses once its mark and kind are right.
long numberAt(const std::vector<std::string>& fields, std::size_t index) {
    return index < fields.size() ? std::atol(fields[index].c_str()) : 0;
}

} // namespace

std::string LogRecord::toText() const {
    // A separator inside the text would shift every later field.
    std::string safeText = text;
    std::replace(safeText.begin(), safeText.end(), FIELD_SEPARATOR, ' ');
    const std::string fs(1, FIELD_SEPARATOR);
    std::string result = MARK + fs;
    result += (kind == KIND_LOG ? KIND_LOG_NAME : KIND_DEBUG_NAME) + fs;
    result += StringUtils::toString(programId) + fs;
    result += StringUtils::toString(moduleId) + fs;
    result += StringUtils::toString(time.getSeconds()) + fs;
    result += StringUtils::toString(level) + fs;
    result += safeText + fs;
    result += StringUtils::toString(threadId) + fs;
    // The number comes last because only LOG records have it; the other fields then keep the same
    // positions for both kinds.
    if (kind == KIND_LOG) {
        result += StringUtils::toString(number) + fs;
    }
    return result;
}

bool LogRecord::fromText(const std::string& text, LogRecord& record) {
    std::vector<std::string> fields;
    StringUtils::split(text, std::string(1, FIELD_SEPARATOR), fields);
    if (fields.size() < 2 || fields[F_MARK] != MARK) {
        return false;
    }
    const bool isLog = fields[F_KIND] == KIND_LOG_NAME;
    if (!isLog && fields[F_KIND] != KIND_DEBUG_NAME) {
        return false;
    }
    record.kind = isLog ? KIND_LOG : KIND_DEBUG;
    record.programId = static_cast<int>(numberAt(fields, F_PROGRAM));
    record.moduleId = static_cast<int>(numberAt(fields, F_MODULE));
    record.time.setSeconds(static_cast<int>(numberAt(fields, F_TIME)));
    record.level = static_cast<int>(numberAt(fields, F_LEVEL));
    record.text = F_TEXT < fields.size() ? fields[F_TEXT] : std::string();
    record.threadId = static_cast<unsigned long>(numberAt(fields, F_THREAD));
    record.number = isLog ? numberAt(fields, F_NUMBER) : NO_NUMBER;
    return true;
}

bool LogRecord::isDebugText(const std::string& text) {
    // The mark has 6 characters and one separator follows it, so the kind starts at index 7.
    return StringUtils::matchAt(text, KIND_DEBUG_NAME, std::strlen(MARK) + 1);
}

} // namespace Veltra
