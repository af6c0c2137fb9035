#include "LicenseFile.h"

#include "libraries/platform/source/SmallFile.h"

#include <cerrno>

namespace Veltra {

LicenseFile::Result LicenseFile::read(const std::string& path, std::string& text,
                                      std::string& reason) {
    const int error = VeltraPlatform::SmallFile::read(path, MAX_SIZE, text, reason);
    if (error == 0) {
        return READ;
    }
    // A directory is a list entry of its own (its *.lic files), not a planted object.
    return error == EFBIG || error == EINVAL ? REFUSED : UNREADABLE;
}

} // namespace Veltra
