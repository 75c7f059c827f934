// How each program's end is judged, and the chain in a folder driven by a
// fake runner: the order of the steps, the stop at the first failure, the
// pause's answer, and the tilt correction asked for but missing.
#include "step_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flux_input_switch.h"
#include "folder_chain.h"

using namespace flux_batch;

namespace {

// Two failure blocks, one note and a closing status line. The case below expects the verdict line
// to join the first failure's name with its wrapped text: "nothere.dat: the raw series ... stops
// at once." The note and the second failure are left out.
constexpr const char* CHECK_FAILURE_REPORT =
    "ConfigTAVRIN.Dat as scrubber and TAVRIN will read it:\n"
    "  record  4  raw series           \"nothere.dat\"\n"
    "\n"
    "  note     ConfigTAVRIN.Dat record 34\n"
    "           0 or less switches the start time off.\n"
    "  failure  nothere.dat\n"
    "           the raw series (record 4) cannot be read: no such file; scrubber\n"
    "           stops at once.\n"
    "  failure  clean.dat\n"
    "           another failure.\n"
    "\n"
    "flux_check: 2 failures, 0 warnings, 1 note: status 2 (a run would fail or give nothing)\n";

// Builds a run that was started, with the given exit status and console text. Every other field
// keeps its default, so no signal and no start failure.
StepRun ran(int status, std::string console) {
    StepRun r;
    r.status = status;
    r.console = std::move(console);
    return r;
}

// Each row pairs a step and its run with the expected level and line. A fine end always expects an
// empty line. A check warning keeps the closing status line, and a check failure with failure
// blocks uses the first block. Any other failing end keeps the last non-blank console line, or
// "TAVRIN status 3" when the console is empty. A report warning keeps its last line, which is the
// report's path.
TEST(StepVerdict, EachProgramsStatusesAndLines) {
    struct Case {
        Step step;
        StepRun run;
        Verdict::Level level;
        std::string line;
    };
    // A program that never started: only the start failure text is set, and the verdict line
    // quotes it after "did not start: ".
    StepRun not_started;
    not_started.started = false;
    not_started.start_failure = "/bin/TAVRIN: Permission denied";
    // Status 0 but ended by signal 9. The case below expects a failure, so the signal decides the
    // verdict, not the status.
    StepRun killed = ran(0, "");
    killed.signal = 9;
    const std::vector<Case> cases = {
        {Step::check, ran(0, "flux_check: 0 failures, 0 warnings, 2 notes: status 0\n"), Verdict::Level::fine, ""},
        {Step::check, ran(1, "  warning  raw.dat line 9\n\nflux_check: 0 failures, 1 warning, 0 notes: status 1\n"),
         Verdict::Level::warning, "flux_check: 0 failures, 1 warning, 0 notes: status 1"},
        {Step::check, ran(2, CHECK_FAILURE_REPORT), Verdict::Level::failure,
         "flux_check: nothere.dat: the raw series (record 4) cannot be read: no such file; scrubber stops at once."},
        {Step::check, ran(2, "flux_check: unknown argument\n"), Verdict::Level::failure,
         "flux_check: unknown argument"},
        {Step::clean, ran(0, " ITERATION =    1\r\n"), Verdict::Level::fine, ""},
        {Step::clean, ran(0, " Warning - did not reach end of file!\r\n"), Verdict::Level::warning,
         "scrubber read only the first 7,000,000 samples; cut the series with flux_split"},
        {Step::clean, ran(29, "scrubber: severe (29): file not found, unit 1, file /d/raw.dat\r\n\r\n"),
         Verdict::Level::failure, "scrubber: severe (29): file not found, unit 1, file /d/raw.dat"},
        {Step::flux, ran(78, "TAVRIN: invalid configuration\n"), Verdict::Level::failure,
         "TAVRIN: invalid configuration"},
        {Step::flux, ran(3, ""), Verdict::Level::failure, "TAVRIN status 3"},
        {Step::flux, not_started, Verdict::Level::failure,
         "TAVRIN did not start: /bin/TAVRIN: Permission denied"},
        {Step::rotate, killed, Verdict::Level::failure, "flux_rotate ended by signal 9"},
        {Step::report, ran(1, "flux_report: cumflux.out is cut short\n/d/flux_report.html\n"),
         Verdict::Level::warning, "/d/flux_report.html"},
        {Step::report, ran(2, "flux_report: the report is the results table; nothing written\n"),
         Verdict::Level::failure, "flux_report: the report is the results table; nothing written"},
    };
    // On a mismatch, the streamed text names the program and its console so the failing row can be
    // found.
    for (const Case& c : cases) {
        const Verdict v = judge_step(c.step, c.run);
        EXPECT_EQ(v.level, c.level) << program_of(c.step) << " " << c.run.console;
        EXPECT_EQ(v.line, c.line) << program_of(c.step);
    }
}

// Records every start and answers from a table of statuses by program.
struct FakeRunner {
    // Looked up with count first, so a program with no entry answers 0 and the map does not grow.
    std::map<std::string, int> status;  // by program path; missing: 0
    std::vector<std::string> started;
    // What scrubber was given on its input. The chain test expects "\n", which answers scrubber's
    // pause.
    std::string clean_input;
    std::vector<std::string> switched;  // the series TAVRIN was made to read
    // Returned by every switch. It stays empty unless a case sets it, and the rotate cases expect
    // a non-empty value to become the folder's failure text.
    std::string switch_failure;

    // The lambda captures this, so the FakeRunner must outlive every chain run that uses it. It
    // records the series and answers with switch_failure.
    InputSwitch switcher() {
        return [this](const std::string& series) {
            switched.push_back(series);
            return switch_failure;
        };
    }

    // Each start is recorded as "program arguments in folder". The console is always "<program>
    // said something", so a judged step's warning or failure line is that text.
    StepRunner runner() {
        return [this](const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const std::string& input) {
            std::string call = program;
            for (const std::string& a : arguments) call += " " + a;
            started.push_back(call + " in " + folder);
            if (program == "/bin/scrubber") clean_input = input;
            return ran(status.count(program) ? status[program] : 0, program + " said something\n");
        };
    }
};

// Folder "site1", with each step's program at "/bin/" plus its name. Without the rotate program
// its path is blank, which the chain reports as flux_rotate not found and skips.
FolderPlan plan(bool with_rotate_program) {
    FolderPlan p;
    p.folder = "site1";
    for (Step s : ALL_STEPS) p.programs[s] = std::string("/bin/") + program_of(s);
    if (!with_rotate_program) p.programs[Step::rotate] = "";
    return p;
}

// flux_check's status 1 turns the folder's result into warnings, with the check's last console
// line as the warning. flux_rotate is not asked for, so only four programs start. The log shows
// each step as "$ name", then its console, then "(name: status)".
TEST(FolderChain, RunsEveryStepInOrderAndAnswersThePause) {
    FakeRunner fake;
    fake.status["/bin/flux_check"] = 1;
    const FolderResult r = run_folder_chain(plan(true), fake.runner(), fake.switcher());
    EXPECT_EQ(fake.started, (std::vector<std::string>{"/bin/flux_check in site1", "/bin/scrubber in site1",
                                                      "/bin/TAVRIN in site1", "/bin/flux_report in site1"}));
    // scrubber's input is one line end, the answer to its pause.
    EXPECT_EQ(fake.clean_input, "\n");
    EXPECT_EQ(r.status, FolderResult::Status::warnings);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"/bin/flux_check said something"});
    EXPECT_EQ(r.steps.at(Step::rotate).state, "not asked");
    EXPECT_EQ(r.steps.at(Step::flux).state, "0");
    EXPECT_NE(r.log.find("$ flux_check\n/bin/flux_check said something\n(flux_check: 1)\n$ scrubber\n"),
              std::string::npos);
}

// scrubber's status 29 stops the chain after two starts. Its last console line becomes the
// failure, and every later step reads "not run".
TEST(FolderChain, AFailureStopsTheFolderThere) {
    FakeRunner fake;
    fake.status["/bin/scrubber"] = 29;
    const FolderResult r = run_folder_chain(plan(true), fake.runner(), fake.switcher());
    EXPECT_EQ(fake.started.size(), 2u);
    EXPECT_EQ(r.status, FolderResult::Status::failed);
    EXPECT_EQ(r.failure, "/bin/scrubber said something");
    EXPECT_EQ(r.steps.at(Step::clean).state, "29");
    EXPECT_EQ(r.steps.at(Step::flux).state, "not run");
    EXPECT_EQ(r.steps.at(Step::report).state, "not run");
}

// When asked for, flux_rotate starts third, between scrubber and TAVRIN. The switcher then points
// TAVRIN at its last argument. With a blank rotate path the chain starts four programs, leaves the
// switcher uncalled and adds one warning.
TEST(FolderChain, TheTiltCorrectionRunsWhenAskedAndIsSkippedWhenMissing) {
    FakeRunner fake;
    FolderPlan asked = plan(true);
    asked.rotate_asked = true;
    asked.rotate_arguments = {"--double-rotation", "rotated.dat"};
    const FolderResult r = run_folder_chain(asked, fake.runner(), fake.switcher());
    ASSERT_EQ(fake.started.size(), 5u);
    EXPECT_EQ(fake.started[1], "/bin/scrubber in site1");
    EXPECT_EQ(fake.started[2], "/bin/flux_rotate --double-rotation rotated.dat in site1");
    EXPECT_EQ(fake.switched, std::vector<std::string>{"rotated.dat"});
    EXPECT_EQ(r.status, FolderResult::Status::ok);

    FakeRunner without;
    FolderPlan missing = plan(false);
    missing.rotate_asked = true;
    missing.rotate_arguments = {"rotated.dat"};
    const FolderResult m = run_folder_chain(missing, without.runner(), without.switcher());
    EXPECT_EQ(without.started.size(), 4u);
    EXPECT_TRUE(without.switched.empty());
    EXPECT_EQ(m.status, FolderResult::Status::warnings);
    EXPECT_EQ(m.steps.at(Step::rotate).state, "skipped");
    ASSERT_EQ(m.warnings.size(), 1u);
    EXPECT_NE(m.warnings[0].find("flux_rotate was found neither beside flux_batch nor on PATH: skipped"),
              std::string::npos);
}

// Cases where the tilt correction cannot feed TAVRIN. With no arguments, or an option alone, no
// output series is named and flux_rotate never starts (two starts). A flux_rotate status of 78
// fails with its console line, and a failed switch fails with the switch's own text; both have
// three starts. TAVRIN never starts in any case.
TEST(FolderChain, ATiltCorrectionThatCannotFeedTavrinStopsTheFolder) {
    struct Case {
        std::vector<std::string> arguments;
        int rotate_status;
        std::string switch_failure, failure;
        std::size_t started;
    };
    for (const Case& c : std::vector<Case>{
             {{}, 0, "", "ROTATE names no output series for flux_rotate", 2},
             {{"--double-rotation"}, 0, "", "ROTATE names no output series for flux_rotate", 2},
             {{"rot.dat"}, 78, "", "/bin/flux_rotate said something", 3},
             {{"rot.dat"}, 0, "record 29 not pointed at rot.dat", "record 29 not pointed at rot.dat", 3}}) {
        FakeRunner fake;
        fake.status["/bin/flux_rotate"] = c.rotate_status;
        fake.switch_failure = c.switch_failure;
        FolderPlan p = plan(true);
        p.rotate_asked = true;
        p.rotate_arguments = c.arguments;
        const FolderResult r = run_folder_chain(p, fake.runner(), fake.switcher());
        EXPECT_EQ(r.status, FolderResult::Status::failed);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(fake.started.size(), c.started) << c.failure;
        EXPECT_EQ(r.steps.at(Step::flux).state, "not run");
    }
}

// Trailing blanks and CRs are dropped and blank lines skipped from the end. A text of only blanks
// gives an empty line.
TEST(StepVerdict, LastLineSkipsBlankLinesAndLineEnds) {
    EXPECT_EQ(last_line("a\r\nlast one  \r\n \r\n\n"), "last one");
    EXPECT_EQ(last_line("only"), "only");
    EXPECT_EQ(last_line("\n \n"), "");
}

}  // namespace

namespace {

// Thirty-nine CR LF records with a clean.dat field in record 29. Only the 20-column field is
// replaced, padded with blanks, and the rest of the line, including its note, is kept.
TEST(FluxInputSwitch, RecordTwentyNineNamesTheSeriesAndNothingElseChanges) {
    std::string text;
    for (int k = 1; k <= 39; ++k)
        text += k == 29 ? "Flux input file        clean.dat           ! note\r\n" : "record " + std::to_string(k) + "\r\n";
    const auto changed = with_flux_input(text, "rot.dat");
    ASSERT_TRUE(changed.has_value());
    std::string expected = text;
    expected.replace(expected.find("clean.dat  "), 11, "rot.dat    ");
    EXPECT_EQ(*changed, expected);
    // A short record is padded to its field.
    const auto padded = with_flux_input(std::string(28, '\n') + "short\n", "rot.dat");
    ASSERT_TRUE(padded.has_value());
    // "short" is five characters, so 18 blanks reach the field at column 24, and "rot.dat" plus 13
    // blanks fills its 20 columns. The next lines refuse a 21-character name, an empty name and a
    // text with fewer than 29 records.
    EXPECT_EQ(*padded, std::string(28, '\n') + "short" + std::string(18, ' ') + "rot.dat" + std::string(13, ' ') + "\n");
    EXPECT_FALSE(with_flux_input(text, "twenty_one_chars.dat1").has_value());
    EXPECT_FALSE(with_flux_input(text, "").has_value());
    EXPECT_FALSE(with_flux_input(std::string(20, '\n'), "rot.dat").has_value());
}

}  // namespace
