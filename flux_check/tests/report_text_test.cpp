/*
 * Checks the report text helpers. fold wraps words under an indent at a given width. render_report
 * lists the configuration lines, then each finding with its level, place and text, then a closing
 * count line. Findings::status follows the worst level recorded so far.
 */
#include "report_text.h"

#include <gtest/gtest.h>

using namespace flux_check;

namespace {

TEST(Fold, WordsFillLinesUnderTheIndent) {
    EXPECT_EQ(fold("one two three", 4, 10), "    one\n    two\n    three\n");
    EXPECT_EQ(fold("a b c", 2, 10), "  a b c\n");
    // A word longer than the width is never broken: it gets a line of its own, and the next word
    // starts a new line.
    EXPECT_EQ(fold("averyveryverylongword x", 2, 10), "  averyveryverylongword\n  x\n");
    EXPECT_EQ(fold("first\nsecond", 1, 40), " first\n second\n");
    // Empty text gives no lines at all, not even a bare indent.
    EXPECT_EQ(fold("", 3, 10), "");
}

TEST(RenderReport, RecordsFindingsAndTheClosingLine) {
    Findings f;
    f.fail("raw.dat line 2", "Nothing can be read.");
    f.warn("ConfigTAVRIN.Dat record 33", "The rates disagree.");
    f.note("raw.dat", "One interval.");
    EXPECT_EQ(render_report({"record 33  sample rate (Hz)  64.0"}, f),
              "ConfigTAVRIN.Dat as scrubber and TAVRIN will read it:\n"
              "  record 33  sample rate (Hz)  64.0\n"
              "\n"
              "  failure  raw.dat line 2\n"
              "           Nothing can be read.\n"
              "  warning  ConfigTAVRIN.Dat record 33\n"
              "           The rates disagree.\n"
              "  note     raw.dat\n"
              "           One interval.\n"
              "\n"
              "flux_check: 1 failure, 1 warning, 1 note: status 2 (a run would fail or give nothing)\n");
    // With no record lines and no findings, only the closing line is written, and the zero counts
    // take the plural.
    EXPECT_EQ(render_report({}, Findings{}), "flux_check: 0 failures, 0 warnings, 0 notes: status 0 (nothing to warn about)\n");
}

TEST(FindingsStatus, FollowsTheWorstFinding) {
    Findings f;
    EXPECT_EQ(f.status(), 0);
    f.note("a", "b");
    EXPECT_EQ(f.status(), 0);
    f.warn("a", "b");
    EXPECT_EQ(f.status(), 1);
    f.fail("a", "b");
    f.note("a", "b");
    // A note after a failure does not lower the status: it stays at 2.
    EXPECT_EQ(f.status(), 2);
}

}  // namespace
