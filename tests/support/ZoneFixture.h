#pragma once

#include "tests/support/TestSupport.h"

#include <string>

namespace VeltraTest {

// A zone of tests/fixtures/zones compiled with zic into a temp directory, for
// TZ=<path()>. Tests skip when zic is not installed (ready() false); a fixture
// zic cannot compile fails the test.
class ZoneFixture {
public:
    // source: the fixture file ("pause.zi"); zone: the zone it defines ("Test/Pause").
    ZoneFixture(const std::string& source, const std::string& zone);

    bool ready() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    TempDir dir_;
    std::string path_;
};

} // namespace VeltraTest
