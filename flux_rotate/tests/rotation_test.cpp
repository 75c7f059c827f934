// The rotations, the cleaned-series rows and the interval cut, on fixtures
// whose answer is known exactly: means seen by a tilted instrument give the
// tilt back, a level record is written back byte for byte, and the rows and
// intervals are those the flux program reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cleaned_rows.h"
#include "interval_cut.h"
#include "rotation.h"

namespace flux_rotate {
namespace {

constexpr double PI = 3.141592653589793;

// The mean current as an instrument with its x axis raised by pitch and its
// y axis lowered by roll sees it (the example generator's tilt).
Velocity seen_tilted(double pitch_deg, double roll_deg, const Velocity& e) {
    const double a = pitch_deg * PI / 180, b = roll_deg * PI / 180;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    return {ca * e.u + sa * e.w, sa * sb * e.u + cb * e.v - ca * sb * e.w, -sa * cb * e.u + sb * e.v + ca * cb * e.w};
}

// Mean currents of 2 to 6 cm/s turning through a tidal ellipse.
std::vector<Velocity> turning_means(double pitch, double roll, double w_offset = 0.0) {
    std::vector<Velocity> means;
    for (int k = 0; k < 12; ++k) {
        const double phase = 0.3 * k;
        Velocity m = seen_tilted(pitch, roll, {1.0 + 4.0 * std::cos(phase), 0.5 + 3.0 * std::sin(phase), 0.0});
        m.w += w_offset;
        means.push_back(m);
    }
    return means;
}

TEST(RotationTest, PlanarFitGivesThePlantedTiltBackAndLevelsTheMeans) {
    for (const auto& [pitch, roll] : {std::pair{5.0, 0.0}, {0.0, -5.0}, {4.0, 3.0}, {-7.5, 2.0}}) {
        const PlaneFit fit = fit_plane(turning_means(pitch, roll, 0.25));
        ASSERT_TRUE(fit.determined) << fit.why;
        EXPECT_NEAR(fit.pitch_deg, pitch, 1e-9);
        EXPECT_NEAR(fit.roll_deg, roll, 1e-9);
        EXPECT_NEAR(fit.b0, 0.25, 1e-12);
        for (const Velocity& m : turning_means(pitch, roll, 0.25))
            EXPECT_NEAR(rotate(fit.rotation, m).w, 0.0, 1e-12) << pitch << " " << roll;
    }
}

TEST(RotationTest, PlaneNeedsThreeMeansThatTurn) {
    EXPECT_FALSE(fit_plane({{1, 0, 0}, {2, 0, 0.1}}).determined);
    const PlaneFit one_way = fit_plane({{1, 1, 0.1}, {2, 2, 0.2}, {3, 3, 0.3}, {4, 4, 0.4}});
    EXPECT_FALSE(one_way.determined);
    EXPECT_NE(one_way.why.find("one way"), std::string::npos);
}

TEST(RotationTest, DoubleRotationTurnsTheMeanOntoX) {
    for (const Velocity& m : {Velocity{3, 4, 0.5}, Velocity{-2, 1, -0.3}, Velocity{0.5, -6, 0.0}}) {
        const IntervalTurn turn = double_rotation(m);
        const Velocity r = rotate(turn.rotation, m);
        EXPECT_NEAR(r.u, std::sqrt(m.u * m.u + m.v * m.v + m.w * m.w), 1e-12);
        EXPECT_NEAR(r.v, 0.0, 1e-12);
        EXPECT_NEAR(r.w, 0.0, 1e-12);
        EXPECT_NEAR(turn.yaw_deg, std::atan2(m.v, m.u) * 180 / PI, 1e-9);
    }
    // A mean flow that seems to go down along x: an instrument pitched up.
    EXPECT_NEAR(double_rotation(seen_tilted(5, 0, {4, 0, 0})).pitch_deg, 5.0, 1e-9);
}

// A cleaned record as scrubber writes it.
std::string record(double t, double x, double y, double z) {
    char r[128];
    std::snprintf(r, sizeof r, "%12.8f %10.6f %10.6f %10.6f %11.5f %11.5f %11.5f %11.5f", t, x, y, z, 250.12345, 243.5,
                  -1.25, 99999.99999);
    return r;
}

TEST(CleanedRowsTest, LevelRecordsAreWrittenBackByteForByte) {
    // Interval means that lie exactly in the level plane: no angle at all.
    std::vector<Velocity> means;
    for (int k = 0; k < 8; ++k) means.push_back({3.0 * std::cos(k), 2.0 * std::sin(k), 0.0});
    const PlaneFit fit = fit_plane(means);
    ASSERT_TRUE(fit.determined);
    EXPECT_LT(std::fabs(fit.pitch_deg), 0.01);
    EXPECT_LT(std::fabs(fit.roll_deg), 0.01);
    for (const std::string& in : {record(10.5, 5.123456, -2.000001, 0.436), record(999.99999999, -99.5, 0.0, -0.000001)}) {
        CleanedRow row;
        std::string why;
        ASSERT_TRUE(read_cleaned_row(in, row, why)) << why;
        char out[93];
        write_rotated_row(in, rotate(fit.rotation, row.velocity), out);
        EXPECT_EQ(std::string(out, 93), in);
    }
}

TEST(CleanedRowsTest, TurnedVelocitiesLeaveTimeAndOxygenBytesAlone) {
    const std::string in = record(10.25, 5.0, 0.0, 0.0);
    char out[93];
    write_rotated_row(in, {0.0, 5.0, -1.0 / 3.0}, out);
    const std::string s(out, 93);
    EXPECT_EQ(s.substr(0, 13), in.substr(0, 13));
    EXPECT_EQ(s.substr(13, 33), "  0.000000   5.000000  -0.333333 ");
    EXPECT_EQ(s.substr(45), in.substr(45));
    EXPECT_FALSE(fits_cleaned_fields({-100.0, 0, 0}));
    EXPECT_TRUE(fits_cleaned_fields({-99.999999, 999.999999, 0}));
}

TEST(CleanedRowsTest, RecordsNotOfTheCleanedLayoutAreNamed) {
    struct Case {
        std::string record, why;
    } cases[] = {
        {"10.5 1 2 3 250 240 0 0", "22 characters where the cleaned series has 93"},
        {record(10.5, 1, 2, 3) + " ", "94 characters"},
        {record(10.5, 1, 2, 3).replace(12, 1, ","), "no blank at column 13"},
        {record(10.5, 1, 2, 3).replace(24, 10, "**********"), "the Y field \"**********\" is not a number"},
        {record(10.5, 1, 2, 3).replace(35, 10, "       NaN"), "the Z field"},
        {record(10.5, 1, 2, 3).replace(13, 10, "          "), "the X field"},
    };
    for (const Case& c : cases) {
        CleanedRow row;
        std::string why;
        EXPECT_FALSE(read_cleaned_row(c.record, row, why)) << c.record;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    CleanedRow row;
    std::string why;
    ASSERT_TRUE(read_cleaned_row(record(10.5, -99.0, -99.0, -99.0), row, why));
    EXPECT_TRUE(row.missing);
}

TEST(IntervalCutTest, CutsAsTheFluxProgramCuts) {
    flux::FluxSettings s;
    s.flux_start_time_hours = 2.0;
    s.flux_end_time_hours = 0.0;
    IntervalCut cut(s, 3);
    std::vector<std::int64_t> got;
    for (double t : {1, 2, 3, 4, 5, 6, 7, 8}) got.push_back(cut.place(t));
    EXPECT_EQ(got, (std::vector<std::int64_t>{NO_INTERVAL, 0, 0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(cut.complete_intervals(), 2);

    s.flux_start_time_hours = 0.0;
    s.flux_end_time_hours = 3.5;
    IntervalCut ended(s, 2);
    got.clear();
    for (double t : {1, 2, 3, 4, 1}) got.push_back(ended.place(t));
    // A sample past the end time ends the cut: nothing after it is taken.
    EXPECT_EQ(got, (std::vector<std::int64_t>{0, 0, 1, NO_INTERVAL, NO_INTERVAL}));
    EXPECT_EQ(ended.complete_intervals(), 1);
}

}  // namespace
}  // namespace flux_rotate
