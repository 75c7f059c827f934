/*
 * Tests RecordBlocks with a work step that records each line's length and stops at the first
 * record starting with 's'. Blocks come back in file order for any thread count. A block only
 * partly taken, followed by put_back, leaves the file at the first record not taken. A record
 * longer than a block ends the blocks and is left for next_record.
 */
#include "record_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "free_reader.h"
#include "run_folder.h"

using namespace flux;

namespace {

// Takes the records up to the first that starts with 's', each as its length.
void lengths_until_s(RecordBlock& b) {
    b.records = 0;
    std::size_t at = 0;
    // Walks line by line; record_bytes ends up at the 's' record or at the end of the bytes.
    while (at < b.bytes.size() && b.bytes[at] != 's') {
        const std::size_t nl = std::string_view(b.bytes.data(), b.bytes.size()).find('\n', at);
        b.values.at(b.records) = static_cast<double>(nl - at);  // room given by the reading thread
        ++b.records;
        at = nl + 1;
    }
    b.record_bytes = at;
}

std::string numbered_records(int count) {
    std::string text;
    // Each record is its number followed by i % 29 dots, so record lengths vary from block to
    // block.
    for (int i = 0; i < count; ++i) text += std::to_string(i) + std::string(static_cast<std::size_t>(i % 29), '.') + "\n";
    return text;
}

}  // namespace

TEST(RecordBlocks, TakenInFileOrderWhateverTheThreads) {
    test_support::RunFolder s;
    // The unterminated tail never appears in a block, and after the blocks the file reports its
    // end.
    const std::string text = numbered_records(20000) + "unterminated";
    const std::string path = s.write("r.txt", text);
    for (int threads : {0, 1, 2, 3}) {
        InputFile* f = open_existing(path, 8);
        std::string joined;
        {
            Team team(threads);
            RecordBlocks rb(team, f, 4096, 4096, 3, [](RecordBlock& b) {
                lengths_until_s(b);
                // Yielding varies how fast the workers finish.
                std::this_thread::yield();
            });
            while (const RecordBlock* b = rb.next()) {
                ASSERT_LE(b->bytes.size(), 4096u);
                // No record starts with 's', so each block is taken whole.
                ASSERT_EQ(b->record_bytes, b->bytes.size());
                joined.append(b->bytes.begin(), b->bytes.end());
            }
        }
        EXPECT_EQ(joined + "unterminated", text) << threads << " threads";
        std::string_view r;
        EXPECT_EQ(next_record(f, r), RecordResult::end_of_file);
    }
}

TEST(RecordBlocks, PutBackLeavesTheFileAtTheFirstRecordNotTaken) {
    // A record the work does not take ("s...") hands the file back to its own
    // reader there, with every block cut ahead of it put back in order.
    test_support::RunFolder s;
    const std::string head = numbered_records(3000);
    const std::string text = head + "stop here\n" + numbered_records(9000);
    const std::string path = s.write("s.txt", text);
    for (int threads : {1, 2, 3}) {
        InputFile* f = open_existing(path, 8);
        Team team(threads);
        RecordBlocks rb(team, f, 2000, 2000, 4, lengths_until_s);
        std::size_t taken = 0;
        const RecordBlock* b = nullptr;
        while ((b = rb.next()) != nullptr && b->record_bytes == b->bytes.size()) taken += b->bytes.size();
        ASSERT_NE(b, nullptr);
        taken += b->record_bytes;
        EXPECT_EQ(taken, head.size());
        // Hands back the bytes from the first untaken record; after this, next gives nullptr and
        // next_record reads on from "stop here".
        rb.put_back(b->record_bytes);
        EXPECT_EQ(rb.next(), nullptr);
        std::string rest;
        std::string_view r;
        while (next_record(f, r) == RecordResult::got) rest += std::string(r) + "\n";
        EXPECT_EQ(rest, text.substr(head.size())) << threads << " threads";
    }
}

TEST(RecordBlocks, RecordLongerThanABlockEndsTheBlocks) {
    test_support::RunFolder s;
    // A 5000-byte record between short ones, with 1000-byte blocks.
    const std::string text = "1\n2\n" + std::string(5000, 'x') + "\n3\n";
    InputFile* f = open_existing(s.write("l.txt", text), 8);
    Team team(2);
    RecordBlocks rb(team, f, 1000, 1000, 2, lengths_until_s);
    const RecordBlock* b = rb.next();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->bytes.begin(), b->bytes.end()), "1\n2\n");
    EXPECT_EQ(rb.next(), nullptr);
    std::string_view r;
    ASSERT_EQ(next_record(f, r), RecordResult::got);
    // The long record is left whole for next_record.
    EXPECT_EQ(r.size(), 5000u);
}
