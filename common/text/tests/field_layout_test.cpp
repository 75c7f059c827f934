/*
 * Writes records through parsed layouts and in free form, reads fixed fields from short and
 * comma-ended records, and checks that end of file and a bad field end the process with the
 * expected code and message.
 */
#include "field_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "file_text.h"
#include "run_folder.h"

using namespace flux;

TEST(WriteRecords, FixedLayoutAndFreeForm) {
    test_support::RunFolder s;
    // The old contents are longer than anything written later, and the expected file holds none of
    // them, so opening for writing replaces the file.
    const std::string path = s.write("out.txt", "old contents that are much longer than the new ones\n");
    OutputFile* out = open_for_writing(path, 5);
    // I4 and I8 right-align their values: 1 becomes "   1" and 12 becomes "      12".
    Layout pass_line = parse_layout("1X,\"ITERATION = \",I4,2X,I8,1X,\"SPIKES REMOVED\"");
    FieldValue pv[] = {integer_value(1), integer_value(12)};
    write_fields(out, pass_line, pv, 2);
    Layout three = parse_layout("1X,F5.2,3X,F5.2,\"|\",2X");
    FieldValue one[] = {real_value(1.0)};
    // Output stops at the next data field once the values are used up, so 3X and the literal "|"
    // after it are never written.
    write_fields(out, three, one, 1);  // values used up: the record ends after the field
    FieldValue five[] = {real_value(1), real_value(2), real_value(3), real_value(4), real_value(5)};
    // Five values fill two records of two fields each, and the fifth value starts a third record
    // that ends after its field.
    write_fields(out, three, five, 5);  // restarts the layout on new records
    write_free(out, {free_integer(3), free_text(" INTERPOLATION VIOLATIONS WRITTEN TO WARNING_LOG.DAT")});
    write_free(out, {free_text("Warning - did not reach end of file!")});
    flush_all();
    // Every record, from either writer, ends in CR LF.
    EXPECT_EQ(test_support::read_file(path),
              " ITERATION =    1        12 SPIKES REMOVED\r\n"
              "  1.00\r\n"
              "  1.00    2.00|\r\n"
              "  3.00    4.00|\r\n"
              "  5.00\r\n"
              "           3 INTERPOLATION VIOLATIONS WRITTEN TO WARNING_LOG.DAT\r\n"
              " Warning - did not reach end of file!\r\n");
}


TEST(ReadFields, ShortRecordsCommaAndText) {
    test_support::RunFolder s;
    std::string path = s.write("cfg.txt",
                               std::string("a\n") + std::string(23, 'L') + "1234567\r\n" +  // ends inside the field
                               std::string(23, 'L') + "15,2\n" +                         // comma ends the field
                               "short\n" + "name.dat\n");
    // "short" ends before column 24, so its F12.0 field is blank and reads as 0. A20 pads
    // "name.dat" with blanks to 20 characters.
    Layout layout = parse_layout("/,23X,F12.0,/,23X,F3.0,F3.0,/,23X,F12.0,/,A20");
    double a = -1, b = -1, c = -1, d = -1;
    std::string text;
    read_fields(open_existing(path, 2030), layout,
                {real_target(a), real_target(b), real_target(c), real_target(d), text_target(text, 20)});
    EXPECT_EQ(a, 1234567.0);
    EXPECT_EQ(b, 15.0);
    EXPECT_EQ(c, 2.0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(text, "name.dat            ");
}

TEST(ReadFieldsDeath, EndOfFileAndUnreadableFields) {
    test_support::RunFolder s;
    Layout layout = parse_layout("/,23X,F12.0");
    double v = 0;
    std::string shortfile = s.write("short.txt", "only one line\n");
    // A read that needs a second record from a one-line file exits with code 24, and the message
    // names the unit and the file.
    EXPECT_EXIT(read_fields(open_existing(shortfile, 2030), layout, {real_target(v)}), testing::ExitedWithCode(24),
                "severe \\(24\\): end-of-file during read, unit 2030, file .*short.txt");
    std::string letter = s.write("letter.txt", "x\n                       12a\n");
    // The trailing letter in "12a" makes the field unconvertible, which gives exit code 64.
    EXPECT_EXIT(read_fields(open_existing(letter, 2030), layout, {real_target(v)}), testing::ExitedWithCode(64),
                "severe \\(64\\): input conversion error, unit 2030");
}
