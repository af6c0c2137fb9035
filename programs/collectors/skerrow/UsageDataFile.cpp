#include "UsageDataFile.h"

#include "programs/collectors/skerrow/ProductNameGenerator.h"
#include "shared/library/common/DateTime.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Veltra {

namespace {

std::string datePart(const DateTime& start) {
    const DateFields fields = start.getFields();
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d", fields.year, fields.month, fields.day,
                  fields.hour);
    return text;
}

} // namespace

std::string UsageDataFile::makeName(const std::string& workingDir, const std::string& prefix,
                                    const std::string& productName, const std::string& sourceName,
                                    const DateTime& start, const std::string& suffix) {
    return workingDir + prefix + "-" + ProductNameGenerator::toFileNamePart(productName) + "-" +
           sourceName + "-" + datePart(start) + "." + suffix;
}

UsageDataFile::UsageDataFile(const std::string& path) : path_(path) {}

UsageDataFile::~UsageDataFile() = default;

bool UsageDataFile::open() {
    errorText_.clear();
    int error = file_.open(path_);
    if (error != 0) {
        return fail("cannot open", error);
    }
    error = file_.lock(LOCK_ATTEMPTS, LOCK_WAIT_MILLISECONDS);
    if (error != 0) {
        file_.close();
        return fail("cannot lock", error);
    }
    std::int64_t size = 0;
    error = file_.size(size);
    if (error != 0) {
        file_.close();
        return fail("cannot measure", error);
    }
    isNew_ = size == 0;
    return true;
}

bool UsageDataFile::append(const std::string& block) {
    const int error = file_.append(block);
    return error == 0 || fail("cannot write", error);
}

bool UsageDataFile::close() {
    const int error = file_.close();
    return error == 0 || fail("cannot close", error);
}

bool UsageDataFile::fail(const char* what, int error) {
    errorText_ = std::string(what) + " \"" + path_ + "\": " + std::strerror(error);
    return false;
}

} // namespace Veltra
