/*
 * Runs the first zic it finds on a fixture source and sets the path last, so a missing tool or
 * failed compile leaves it empty.
 */
#include "tests/support/ZoneFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace VeltraTest {

namespace {

std::string findZic() {
    for (const char* candidate : {"/usr/sbin/zic", "/usr/bin/zic", "/sbin/zic", "/bin/zic"}) {
        if (access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

} // namespace

ZoneFixture::ZoneFixture(const std::string& source, const std::string& zone) {
    const std::string zic = findZic();
    if (zic.empty()) {
        return;
    }
    // With -d, zic writes below the temp directory, so Test/Pause becomes zones/Test/Pause there.
    const ProgramRun run =
        runProgram(zic, {"-d", dir_.file("zones"), fixturePath("zones/" + source)}, {}, dir_.path(),
                   dir_.file("zic.out"), dir_.file("zic.err"));
    // Exit code 0 is not enough: the source may define no zone of this name.
    if (run.exitCode != 0 || !fileExists(dir_.file("zones/" + zone))) {
        ADD_FAILURE() << "zic could not compile " << source << ": " << run.err;
        return;
    }
    path_ = dir_.file("zones/" + zone);
}

} // namespace VeltraTest
