/*
 * Checks that each checked function ends the run with status 3 and names itself on standard error
 * for NaN or out-of-domain arguments, and returns the standard result at the domain's edges.
 */
#include "checked_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace flux;

TEST(CheckedMathDeath, DomainErrorsEndTheRunWithStatus3) {
    EXPECT_EXIT(checked_sqrt(-1.0), testing::ExitedWithCode(3), "run-time error M6201: MATH\n- sqrt: DOMAIN error");
    EXPECT_EXIT(checked_sqrt(NAN), testing::ExitedWithCode(3), "- sqrt: DOMAIN error");
    EXPECT_EXIT(checked_acos(1.5), testing::ExitedWithCode(3), "- acos: DOMAIN error");
    // A value just below -1 is already refused.
    EXPECT_EXIT(checked_acos(-1.0000001), testing::ExitedWithCode(3), "- acos: DOMAIN error");
    EXPECT_EXIT(checked_atan(NAN), testing::ExitedWithCode(3), "- atan: DOMAIN error");
}

TEST(CheckedMath, ValuesAtTheEdgesOfTheDomain) {
    EXPECT_EQ(checked_sqrt(-0.0), -0.0);
    // -0.0 compares equal to 0.0, so only signbit shows that the sign is kept.
    EXPECT_TRUE(std::signbit(checked_sqrt(-0.0)));
    EXPECT_EQ(checked_sqrt(2.25), 1.5);
    EXPECT_EQ(checked_acos(-1.0), std::acos(-1.0));
    EXPECT_EQ(checked_acos(1.0), 0.0);
    EXPECT_EQ(checked_atan(std::numeric_limits<double>::infinity()), std::acos(-1.0) / 2);
}
