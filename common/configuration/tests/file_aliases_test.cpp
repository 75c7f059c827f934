#include "file_aliases.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "run_folder.h"

using namespace flux;

namespace {

TEST(CollapsePath, DotsAndSlashes) {
    const struct { const char* in; const char* out; } cases[] = {
        {"/run/cumflux.out", "/run/cumflux.out"},
        {"/run/./cumflux.out", "/run/cumflux.out"},
        {"/run/sub/../cumflux.out", "/run/cumflux.out"},
        {"/run//a/./b/", "/run/a/b"},
        {"/..", "/"},
        {"/a/../../b", "/b"},
        {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(collapse_path(c.in), c.out) << c.in;
}

platform::NameIdentity regular(std::uint64_t device, std::uint64_t inode) {
    platform::NameIdentity id;
    id.kind = platform::NameIdentity::Kind::regular;
    id.device = device;
    id.index = inode;
    return id;
}
platform::NameIdentity absent(const char* path) {
    platform::NameIdentity id;
    id.kind = platform::NameIdentity::Kind::absent;
    id.path = path;
    return id;
}
platform::NameIdentity other() { return platform::NameIdentity{}; }

TEST(FindClash, OnlyPairsWithAnOutputCount) {
    struct Case {
        std::vector<platform::NameIdentity> ids;
        std::vector<bool> written;
        std::optional<std::pair<std::size_t, std::size_t>> clash;
    };
    const std::vector<Case> cases = {
        // configuration, input, output: the output is the input
        {{regular(1, 10), regular(1, 11), regular(1, 11)}, {false, false, true}, std::pair<std::size_t, std::size_t>{2, 1}},
        // same inode on another device is another file
        {{regular(1, 11), regular(2, 11)}, {false, true}, std::nullopt},
        // two inputs naming one file are no clash
        {{regular(1, 10), regular(1, 10), regular(1, 12)}, {false, false, true}, std::nullopt},
        // outputs not yet there: by resolved path
        {{absent("/r/cumflux.out"), absent("/r/sub/../cumflux.out")}, {true, true}, std::pair<std::size_t, std::size_t>{1, 0}},
        {{absent("/r/cumflux.out"), absent("/r/Cumflux.out")}, {true, true}, std::nullopt},
        // folders, devices, blank names: left to the open
        {{other(), other()}, {true, true}, std::nullopt},
        // the first clash by the later position
        {{regular(1, 1), regular(1, 2), regular(1, 2), regular(1, 1)}, {true, false, true, true},
         std::pair<std::size_t, std::size_t>{2, 1}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto got = find_clash(cases[i].ids, cases[i].written);
        ASSERT_EQ(got.has_value(), cases[i].clash.has_value()) << "case " << i;
        if (got) {
            EXPECT_EQ(got->later, cases[i].clash->first) << "case " << i;
            EXPECT_EQ(got->earlier, cases[i].clash->second) << "case " << i;
        }
    }
}

// What no name shows (the same folder mounted twice, say): the opened files
// are one, so the run is refused and the file its open made is removed.
TEST(RefuseClashingOpenedFilesDeath, SameOpenedFileIsRefusedAndWhatTheOpenMadeGoes) {
    test_support::RunFolder s;
    const std::string made = s.write("made.out", "");
    const std::string kept = s.write("kept.dat", "data\r\n");
    const std::vector<RunFile> files = {
        {"configuration", "ConfigTAVRIN.Dat", false}, {"input", "kept.dat", false},
        {"first output", "a.out", true},              {"second output", "b.out", true}};
    // As if the names had led to new files in two places.
    const std::vector<platform::NameIdentity> before = {regular(1, 1), identify_file(kept), absent("/a/a.out"),
                                              absent("/b/b.out")};
    const int in = open(kept.c_str(), O_RDONLY), a = open(made.c_str(), O_WRONLY), b = open(made.c_str(), O_WRONLY);
    EXPECT_EXIT(
        {
            start_program("prog");
            refuse_clashing_opened_files(files, before, {{}, {in, false}, {a, true}, {b, false}});
        },
        testing::ExitedWithCode(78),
        "^prog: severe \\(78\\): invalid configuration, unit 2030, file .*ConfigTAVRIN.Dat: second output \"b.out\" "
        "names the same file as first output \"a.out\"\n$");
    EXPECT_FALSE(s.exists("made.out"));
    EXPECT_EQ(s.read("kept.dat"), "data\r\n");
    // Distinct files pass, and nothing is removed.
    const std::string other = s.write("other.out", "");
    const int c = open(other.c_str(), O_WRONLY);
    refuse_clashing_opened_files(files, before, {{}, {in, false}, {c, true}, {}});
    EXPECT_TRUE(s.exists("other.out"));
    for (int fd : {in, a, b, c}) close(fd);
}

}  // namespace
