// Whole records of plain sample values, read many at a time exactly as
// read_free would read them one after the other (free_reader.h), for readers
// that parse a held stretch of a file on several cores.
//
// A record qualifies when a free-form read of `count` values starting at it
// takes all of them from this record alone, each a plain decimal as
// read_plain_decimal reads it (plain_decimal.h), separated by blanks or tabs,
// and passes over the rest of it. Anything else is left to read_free: a read
// spanning records, a comma, a null, r*v, a slash before the last value, an
// exponent, a sign '+', an invalid value, byte 26, a stray CR, a record
// longer than PLAIN_RECORD_MAX. Examples, count 4:
//   "10.5 -1.25 3 4\r\n"   -> 10.5 -1.25 3 4
//   "1\t2  3 4 junk\n"     -> 1 2 3 4 (the rest is passed over, as read_free does)
//   "1 2 3 4/\n"           -> 1 2 3 4 (the read is complete before the slash)
//   "1 2 3\n4\n"           -> stops (the read goes on into the next record)
//   "1,2,3,4\n", "1e2 2 3 4\n", "\x1a\n" -> stops
#pragma once

#include <cstddef>
#include <cstdint>

namespace flux {

constexpr std::size_t PLAIN_RECORD_MAX = 4096;

// Reads qualifying records from [first, last) one after the other, at most
// max_records, stopping at the first that does not qualify or is not ended
// by a line end before `last`. Value k of record i goes to columns[k][i]
// (a null column drops value k). Returns the records read; `used` is set to
// the bytes they take, line ends included, and ends[i] (when ends is given)
// to the bytes up to the end of record i:
//   "1 2\n3 4\n", count 2 -> 2 records, used 8, ends {4, 8}
std::size_t read_plain_records(const char* first, const char* last, int count, double* const* columns,
                               std::size_t max_records, std::size_t& used, std::uint32_t* ends = nullptr);

}  // namespace flux
