// The batch's own files against every deployment's files: a clash is named,
// by name, by link, and in a folder other than the working one.
#include "own_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "configuration_text.h"
#include "file_text.h"
#include "run_folder.h"

using namespace flux_batch;

namespace {

std::string configuration(const test_support::ConfigurationValues& changes = {}) {
    return test_support::configuration_text(test_support::sound_deployment(changes));
}

TEST(OwnFiles, ConfiguredNamesByTheirColumns) {
    EXPECT_EQ(configured_names(configuration()),
              (std::vector<std::string>{"raw.dat", "clean.dat", "clean.dat", "results.dat"}));
    EXPECT_EQ(configured_name(configuration({{"flux_input_file_name", "rot.dat"}}), 29), "rot.dat");
    EXPECT_EQ(configured_names("too short\n"), std::vector<std::string>{});
    EXPECT_EQ(in_folder("site1", "raw.dat"), "site1/raw.dat");
    EXPECT_EQ(in_folder("site1", "/data/raw.dat"), "/data/raw.dat");
}

// Runs in a fresh working folder holding deployments "a" and "b".
class OwnFileClash : public ::testing::Test {
protected:
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        home_ = here;
        ASSERT_EQ(chdir(folder_.dir().c_str()), 0);
        std::filesystem::create_directory("a");
        std::filesystem::create_directory("b");
    }
    void TearDown() override { (void)chdir(home_.c_str()); }
    test_support::RunFolder folder_;
    std::string home_;
};

TEST_F(OwnFileClash, NoneWhenTheNamesDiffer) {
    EXPECT_EQ(own_file_clash({"a", "b"}, {configuration(), configuration()}), std::nullopt);
    // The working folder as a deployment of ordinary names is fine too.
    EXPECT_EQ(own_file_clash({"."}, {configuration()}), std::nullopt);
}

TEST_F(OwnFileClash, ASummaryOrLogThatIsADeploymentsFile) {
    // Names are at most 20 characters: the summary's own name never fits a record, a link to it does.
    std::filesystem::create_symlink("../flux_batch_summary.csv", "a/clean.dat");
    const auto summary = own_file_clash({"b", "a"}, {configuration(), configuration()});
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(*summary, "the batch's flux_batch_summary.csv is a/clean.dat, a file of the deployment a; nothing run");
    std::filesystem::remove("a/clean.dat");
    const auto log = own_file_clash({"a", "b"}, {configuration(), configuration({{"output_file_name",
                                                                                "flux_batch.log"}})});
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(*log, "the batch's b/flux_batch.log is b/flux_batch.log, a file of the deployment b; nothing run");
    // An existing file by a link: a's raw series is a link to the index.
    test_support::write_file(folder_.path("flux_batch_index.html"), "old index");
    std::filesystem::create_symlink("../flux_batch_index.html", "a/raw.dat");
    const auto linked = own_file_clash({"a"}, {configuration()});
    ASSERT_TRUE(linked.has_value());
    EXPECT_NE(linked->find("the batch's flux_batch_index.html is a/raw.dat"), std::string::npos);
}

}  // namespace
