/*
 * Table tests for the fixed-field parsers, giving for each text whether it is accepted and the
 * value it yields.
 */
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace flux;

TEST(ParseFixedFields, RealFieldTable) {
    const struct { const char* text; int d; bool ok; double value; } cases[] = {
        {"15", 0, true, 15.0},          {"15.5", 0, true, 15.5},      {"1 5", 0, true, 15.0},
        {"1.5E2", 0, true, 150.0},      {"", 0, true, 0.0},           {"      ", 0, true, 0.0},
        {"1.5+2", 0, true, 150.0},      {"1.5d-1", 0, true, 0.15},    {"2q1", 0, true, 20.0},
        {"\t  7", 0, true, 7.0},        {"12345", 2, true, 123.45},   {"5", 3, true, 0.005},
        {"12.5", 3, true, 12.5},        {"-nan", 0, true, NAN},       {"Infinity", 0, true, INFINITY},
        {"15a", 0, false, 0},           {"15\t", 0, false, 0},        {"1.2.3", 0, false, 0},
        {"1e999", 0, false, 0},         {"abc", 0, false, 0},         {"1e-400", 0, true, 0.0},
        {"+", 0, false, 0},
    };
    for (const auto& c : cases) {
        double v = -1.0;
        EXPECT_EQ(parse_real_field(c.text, c.d, v), c.ok) << "'" << c.text << "'";
        // NaN never compares equal, so it is checked with isnan instead.
        if (c.ok && !std::isnan(c.value)) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        if (c.ok && std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v)) << c.text;
        }
    }
    float f = 0;
    ASSERT_TRUE(parse_single_field("0.1", 0, f));
    // The single-precision parser must give exactly the float nearest 0.1.
    EXPECT_EQ(f, 0.1f);
}

TEST(ParseFixedFields, IntegerFieldTable) {
    const struct { const char* text; bool ok; std::int32_t value; } cases[] = {
        {"   42  ", true, 42}, {"", true, 0}, {"- 4 2", true, -42}, {"7.", false, 0}, {"1e3", false, 0},
        {"\t1", false, 0}, {"2147483647", true, 2147483647}, {"2147483648", false, 0},
        {"-2147483648", true, -2147483647 - 1}, {"x", false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t v = -1;
        EXPECT_EQ(parse_integer_field(c.text, v), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}
