#pragma once

#include "programs/collectors/license/LicenseInterface.h"

#include <gtest/gtest.h>

#include <vector>

namespace LicenseTest {

// What the three count queries of an interface answer for one feature key.
struct CountCase {
    const char* feature;
    int total;
    int user;
    int free;
};

// Checks every case against an interface that has parsed its status text.
inline void expectCounts(Veltra::LicenseInterface& license, const std::vector<CountCase>& cases) {
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.feature);
        EXPECT_EQ(c.total, license.getTotalLicenses(c.feature));
        EXPECT_EQ(c.user, license.getUserLicenses(c.feature));
        EXPECT_EQ(c.free, license.getFreeLicenses(c.feature));
    }
}

} // namespace LicenseTest
