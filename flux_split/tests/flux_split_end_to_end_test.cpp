// The whole path of a record longer than scrubber's limit, in small: a
// generated series cut into parts of whole intervals, each cleaned by
// scrubber in its own folder, joined, and TAVRIN run once. The parts copy
// every byte; the joined series has every sample, in order, at the times of
// the series cleaned whole, and TAVRIN's intervals fall where they fall over
// the whole record. Then what is refused, and that a refusal writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "program_run.h"
#include "run_folder.h"

namespace fs = std::filesystem;

namespace {

using test_support::Console;
using test_support::ProgramRun;
using test_support::run_program;

// 5,000 samples at 16 Hz, intervals of 60 s (960 samples): parts of at most
// 2,500 samples hold two intervals each.
constexpr int SAMPLES = 5000;

// The same arguments, seed included, are used at every call, and the whole-series run below relies
// on that. ASSERT_EQ in a void helper returns only from the helper, so a failed generation shows
// up in the caller's later checks.
void generate(const std::string& folder) {
    fs::create_directories(folder);
    ASSERT_EQ(run_program(GENERATOR_PATH, folder,
                          {.arguments = {"--rate", "16", "--samples", std::to_string(SAMPLES), "--interval", "60",
                                         "--window", "2", "--seed", "11"}})
                  .status,
              0);
}

// The heading is the first line with its LF, and the body is the rest. On text without an LF, find
// gives npos and npos + 1 wraps to 0, so the heading is empty and body_of returns the whole text.
std::string heading_of(const std::string& text) { return text.substr(0, text.find('\n') + 1); }
std::string body_of(const std::string& text) { return text.substr(text.find('\n') + 1); }

// The first field of every line: the times.
std::vector<std::string> first_fields(const std::string& text) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    // getline drops the LF, and the text up to the first blank is kept; a line without a blank is
    // taken whole, with any CR still on it.
    for (std::string line; std::getline(in, line);) fields.push_back(line.substr(0, line.find(' ')));
    return fields;
}

std::size_t lines_of(const std::string& text) {
    std::size_t n = 0;
    // Only LFs are counted, so an unterminated last line is not; a count of 1 + n means a heading
    // and n samples.
    for (char c : text) n += c == '\n';
    return n;
}

TEST(FluxSplit, SplitCleanJoinAndOneFluxRun) {
    test_support::RunFolder root;
    const std::string top = root.dir();
    generate(top);
    const std::string raw = root.read("raw.dat");

    // --samples 2500 with 960-sample intervals gives parts of 1,920 samples: 1–1920 and 1921–3840,
    // then the remaining 1,160 samples, 3841–5000.
    const ProgramRun split = run_program(FLUX_SPLIT_PATH, top,
                                         {.arguments = {"--samples", "2500", "raw.dat"}, .console = Console::together});
    ASSERT_EQ(split.status, 0) << split.out;
    EXPECT_EQ(split.out,
              "raw_001.dat: samples 1 to 1920 (2 intervals of 960)\n"
              "raw_002.dat: samples 1921 to 3840 (2 intervals of 960)\n"
              "raw_003.dat: samples 3841 to 5000 (2 intervals of 960)\n");
    const std::vector<std::string> parts{root.read("raw_001.dat"), root.read("raw_002.dat"), root.read("raw_003.dat")};
    // Every part repeats the heading, so the series is rebuilt from one heading and each part's
    // body in order. `==` under EXPECT_TRUE keeps a mismatch from printing both whole files.
    std::string again = heading_of(raw);
    for (const std::string& p : parts) {
        EXPECT_EQ(heading_of(p), heading_of(raw));
        again += body_of(p);
    }
    EXPECT_TRUE(again == raw) << "the parts do not hold the series byte for byte";
    // One heading line plus 1,920 samples; the last part has 5,000 − 3,840 = 1,160.
    EXPECT_EQ(lines_of(parts[0]), 1u + 1920);
    EXPECT_EQ(lines_of(parts[2]), 1u + 1160);

    // scrubber on each part in its own folder, with the deployment's configuration.
    std::vector<std::string> cleaned_parts;
    // Each part is moved to raw.dat in its own folder, beside a copy of ConfigTAVRIN.Dat. scrubber
    // gets a single newline on standard input and is expected to write clean.dat there.
    for (int k = 1; k <= 3; ++k) {
        const std::string folder = top + "/part" + std::to_string(k);
        fs::create_directories(folder);
        fs::copy_file(top + "/ConfigTAVRIN.Dat", folder + "/ConfigTAVRIN.Dat");
        fs::rename(top + "/raw_00" + std::to_string(k) + ".dat", folder + "/raw.dat");
        const ProgramRun cleaned = run_program(SCRUBBER_PATH, folder, {.input = "\n", .console = Console::together});
        ASSERT_EQ(cleaned.status, 0) << cleaned.out;
        cleaned_parts.push_back("part" + std::to_string(k) + "/clean.dat");
    }
    // --join takes the output name first, then the parts in order; the paths are relative to top,
    // where flux_split runs.
    std::vector<std::string> join_arguments{"--join", "clean.dat"};
    join_arguments.insert(join_arguments.end(), cleaned_parts.begin(), cleaned_parts.end());
    const ProgramRun joined =
        run_program(FLUX_SPLIT_PATH, top, {.arguments = join_arguments, .console = Console::together});
    ASSERT_EQ(joined.status, 0) << joined.out;
    EXPECT_EQ(joined.out, "clean.dat: 3 parts joined\n");
    // The expected join keeps only the first cleaned part's heading and appends each cleaned
    // part's body in order.
    std::string expected = heading_of(root.read("part1/clean.dat"));
    for (const std::string& p : cleaned_parts) expected += body_of(root.read(p));
    const std::string clean = root.read("clean.dat");
    EXPECT_TRUE(clean == expected);

    // The same series cleaned whole: the same times, so TAVRIN cuts the same intervals.
    test_support::RunFolder whole;
    // A second folder, generated with the same arguments, is cleaned without cutting; equal first
    // fields mean that the joined parts carry the same times.
    generate(whole.dir());
    ASSERT_EQ(run_program(SCRUBBER_PATH, whole.dir(), {.input = "\n"}).status, 0);
    EXPECT_EQ(first_fields(clean), first_fields(whole.read("clean.dat")));

    ASSERT_EQ(run_program(TAVRIN_PATH, top).status, 0);
    ASSERT_EQ(run_program(TAVRIN_PATH, whole.dir()).status, 0);
    // One row per sample of the complete intervals, over the whole record.
    EXPECT_EQ(lines_of(root.read("cumflux.out")), 1u + SAMPLES / 960 * 960);
    EXPECT_EQ(lines_of(root.read("cumflux.out")), lines_of(whole.read("cumflux.out")));
    EXPECT_EQ(first_fields(root.read("results.dat")), first_fields(whole.read("results.dat")));
    // One results line per complete interval, after a heading: 1 + 5.
    EXPECT_EQ(lines_of(root.read("results.dat")), 1u + SAMPLES / 960);
}

TEST(FluxSplit, RefusalsWriteNothing) {
    test_support::RunFolder root;
    generate(root.dir());
    std::string raw = root.read("raw.dat");
    // A line of seven values, at line 1,000 of a copy.
    std::string broken = raw;
    std::size_t at = 0;
    for (int line = 1; line < 1000; ++line) at = broken.find('\n', at) + 1;
    broken.insert(broken.find(' ', at), " 7 values");
    broken.erase(broken.find(' ', at), 9);
    const std::size_t last_blank = broken.rfind(' ', broken.find('\n', at));
    broken.erase(last_blank, broken.find('\n', at) - last_blank);
    root.write("broken.dat", broken);
    // taken_002.dat stands where the second part of taken.dat, a copy of raw.dat, would go. The
    // check further down also expects no taken_001.dat, so the refusal must come before any part
    // is written.
    root.write("taken_002.dat", "in the way\n");
    root.write("taken.dat", raw);

    struct Case {
        std::vector<std::string> arguments;
        std::string console;
    };
    // Each case expects exit status 2 and exactly this console text. The last case names raw.dat
    // as the join output, and raw.dat is already there.
    const std::vector<Case> cases = {
        {{"--samples", "500", "raw.dat"},
         "flux_split: an interval of 960 samples does not fit in parts of 500; nothing written\n"},
        {{"--samples", "2500", "taken.dat"}, "flux_split: taken_002.dat is there already (or cannot be made); nothing written\n"},
        {{"--samples", "2500", "broken.dat"},
         "flux_split: broken.dat line 1000 holds 7 values, not one sample of 8: the programs would read the samples "
         "across lines, and a cut by lines would not fall between intervals (flux_check names such lines); nothing "
         "written\n"},
        {{"--samples", "x", "raw.dat"}, "flux_split: --samples takes a whole number from 1, not \"x\"\n"},
        {{"raw.dat", "more.dat"}, "flux_split: unexpected argument \"more.dat\"; see flux_split --help\n"},
        {{"--join", "raw.dat", "taken.dat"},
         "flux_split: " + root.dir() + "/raw.dat: File exists (it is never written over)\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun refused =
            run_program(FLUX_SPLIT_PATH, root.dir(), {.arguments = c.arguments, .console = Console::together});
        EXPECT_EQ(refused.status, 2) << c.arguments.back();
        EXPECT_EQ(refused.out, c.console);
    }
    // No refused split may leave a first part, and raw.dat, named as a join output, must still
    // hold the generated bytes.
    for (const char* name : {"raw_001.dat", "taken_001.dat", "broken_001.dat"}) EXPECT_FALSE(root.exists(name)) << name;
    EXPECT_TRUE(root.read("raw.dat") == raw);
}

TEST(FluxSplit, AJoinOfPartsOfAnotherSeriesIsRemoved) {
    test_support::RunFolder root;
    // a.dat and b.dat differ only in the case of their headings, and the expected refusal treats
    // that as another series; cut.dat lacks its final LF.
    root.write("a.dat", "TIME X Y Z O21 O22 O21MEAN O22MEAN\n1 2 3 4 5 6 7 8\n");
    root.write("b.dat", "time x y z o21 o22 o21mean o22mean\n9 2 3 4 5 6 7 8\n");
    root.write("cut.dat", "TIME X Y Z O21 O22 O21MEAN O22MEAN\n1 2 3 4 5 6 7 8");
    struct Case {
        std::vector<std::string> arguments;
        std::string console;
    };
    for (const Case& c : std::vector<Case>{
             {{"--join", "out.dat", "a.dat", "b.dat"},
              "flux_split: b.dat has another heading than the first part: a part of another series?; out.dat removed\n"},
             {{"--join", "out.dat", "cut.dat", "a.dat"},
              "flux_split: the part before a.dat ends without a line end; out.dat removed\n"},
             {{"--join", "out.dat", "a.dat", "none.dat"},
              "flux_split: " + root.dir() + "/none.dat: No such file or directory; out.dat removed\n"}}) {
        const ProgramRun refused =
            run_program(FLUX_SPLIT_PATH, root.dir(), {.arguments = c.arguments, .console = Console::together});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, c.console);
        // A join refused after it has started removes its output, so out.dat must be gone after
        // each case before the next case reuses the name.
        EXPECT_FALSE(root.exists("out.dat"));
    }
    // CR LF and LF headings of one series join.
    root.write("a_crlf.dat", "TIME X Y Z O21 O22 O21MEAN O22MEAN\r\n3 2 3 4 5 6 7 8\r\n");
    // Headings that differ only by CR LF against LF still join.
    ASSERT_EQ(
        run_program(FLUX_SPLIT_PATH, root.dir(), {.arguments = {"--join", "out.dat", "a.dat", "a_crlf.dat"}}).status,
        0);
    // The output takes the first part's heading, and a_crlf.dat's sample line keeps its own CR LF.
    EXPECT_EQ(root.read("out.dat"), "TIME X Y Z O21 O22 O21MEAN O22MEAN\n1 2 3 4 5 6 7 8\n3 2 3 4 5 6 7 8\r\n");
}

}  // namespace
