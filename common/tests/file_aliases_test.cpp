#include "file_aliases.h"

#include <gtest/gtest.h>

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

FileIdentity regular(std::uint64_t device, std::uint64_t inode) {
    FileIdentity id;
    id.kind = FileIdentity::Kind::regular;
    id.device = device;
    id.inode = inode;
    return id;
}
FileIdentity absent(const char* path) {
    FileIdentity id;
    id.kind = FileIdentity::Kind::absent;
    id.path = path;
    return id;
}
FileIdentity other() { return FileIdentity{}; }

TEST(FindClash, OnlyPairsWithAnOutputCount) {
    struct Case {
        std::vector<FileIdentity> ids;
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

}  // namespace
