/*
 * Tests the HTML report page and the mean-with-error helper. A synthetic cospectra input is
 * rendered, and substrings of the page are counted to check three things: the switch from one
 * curve per interval to median bands between 300 and 301 intervals, the escaped tilt-correction
 * header row, and that non-finite values drop out of mean_and_error.
 */
#include "report_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace flux_report;

namespace {

// Counts non-overlapping matches, because each search resumes just past the previous match: "aaaa"
// holds "aa" twice, not three times.
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

ReportInput with_cospectra(std::size_t intervals) {
    ReportInput in;
    in.sample_rate_hz = 64.0;
    in.interval_seconds = 900;
    in.running_window_seconds = 2;
    constexpr int ROWS = 100;
    // Frequencies fall geometrically from 32 by a factor of 0.9 per row, so row 1 is 28.8 and row
    // 99 is about 0.001.
    for (int m = 0; m < ROWS; ++m) in.cospectra.frequencies.push_back(32.0 * std::pow(0.9, m));
    for (std::size_t k = 0; k < intervals; ++k) {
        in.cospectra.interval_times.push_back(0.125 + 0.25 * k);
        std::vector<double> column;
        // A slope from 0 down to -19.8, plus an offset of 0 to 4 that shifts with the interval so
        // the columns differ: for k=1 and m=0 the offset is (7+0)%5 = 2.
        for (int m = 0; m < ROWS; ++m) column.push_back(-20.0 * m / ROWS + static_cast<double>((k * 7 + m) % 5));
        in.cospectra.fluxes.push_back(column);
    }
    return in;
}

}  // namespace

// Up to 300 intervals get one cospectrum curve each; more would swell the
// page, so their spread is drawn as bands around the median instead.
TEST(RenderReport, CospectraCurvesGiveWayToBandsForManyIntervals) {
    std::string few = render_report(with_cospectra(300));
    EXPECT_EQ(count_of(few, "<path class=\"curve cospectrum\""), 300u);
    EXPECT_EQ(count_of(few, "cospectrum-outer\" d="), 0u);
    EXPECT_EQ(count_of(few, "<path class=\"curve cospectrum-median\""), 1u);

    std::string many = render_report(with_cospectra(301));
    EXPECT_EQ(count_of(many, "<path class=\"curve cospectrum\""), 0u);
    EXPECT_EQ(count_of(many, "<path class=\"band cospectrum-outer\""), 1u);
    EXPECT_EQ(count_of(many, "<path class=\"band cospectrum-inner\""), 1u);
    EXPECT_EQ(count_of(many, "<path class=\"curve cospectrum-median\""), 1u);
    EXPECT_NE(many.find("301 intervals"), std::string::npos);
    // The band page must come out under a tenth of the curve page's size, so the switch really
    // does shrink the output.
    EXPECT_LT(many.size(), few.size() / 10);
}

TEST(MeanAndError, SkipsNonFiniteValues) {
    // Only 1, 3 and 5 count. Their sample deviation is sqrt((4+0+4)/2) = 2, so the error is
    // 2/sqrt(3).
    MeanAndError m = mean_and_error({1.0, NAN, 3.0, INFINITY, 5.0});
    EXPECT_EQ(m.n, 3);
    EXPECT_DOUBLE_EQ(m.mean, 3.0);
    EXPECT_DOUBLE_EQ(m.standard_error, 2.0 / std::sqrt(3.0));
    EXPECT_EQ(mean_and_error({NAN}).n, 0);
    // One finite value leaves no spread to divide by n-1 = 0, so the error must be NaN.
    EXPECT_TRUE(std::isnan(mean_and_error({4.0}).standard_error));
}

// A run on a turned series says how it was turned in the header; a run
// without rotation.dat has no such row.
TEST(RenderReport, HeaderShowsTheTiltCorrectionWhenThereIsOne) {
    ReportInput in = with_cospectra(2);
    EXPECT_EQ(render_report(in).find("Tilt correction"), std::string::npos);
    // The trailing angle brackets check that the text is HTML-escaped in the header cell.
    in.rotation = "ROTATION planar-fit; PLANE B0(CM/S) 0.001 B1 -0.087 B2 0.0 PITCH(DEG) 5.0 ROLL(DEG) 0.0 <x>";
    const std::string page = render_report(in);
    EXPECT_NE(page.find("<th>Tilt correction (rotation.dat)</th><td>ROTATION planar-fit; PLANE B0(CM/S) 0.001 B1 "
                        "-0.087 B2 0.0 PITCH(DEG) 5.0 ROLL(DEG) 0.0 &lt;x&gt;</td>"),
              std::string::npos);
}
