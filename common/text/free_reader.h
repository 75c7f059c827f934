// Records and free-form values read from an input file.
//
// A record ends at LF (a CR right before it is dropped); a record made of
// byte 26 alone is the end of the file; an unterminated last line is not read.
//
// A free-form read takes values separated by blanks, tabs or one comma, over
// as many records as it needs; what is left of its last record is passed
// over. r*v repeats v, r* and an empty place between commas are nulls that
// leave their variable unchanged, and a slash ends the read early:
//   "1 2 3 4\r\n5 6 7 8 9\n"   count 7 -> 1..7 (8 9 passed over)
//   "10,,12 , 13\n"            count 4 -> 10, unchanged, 12, 13
//   "3*2.5 1d1\n"              count 4 -> 2.5 2.5 2.5 10
//   "1 2 / 99\n"               count 4 -> 1 2, the rest unchanged
//   "1 2 x 4\n"                         -> ended (a value it cannot read)
//
// Memory stays bounded whatever a record's length: at most the first
// MAX_RECORD_HELD bytes of a record are held, the rest is scanned for the
// line end and passed over. Fixed-field layouts reach far less than that; a
// free-form read that would need a value beyond the held part ends:
//   "1 2" + 3 MiB of blanks + "3\n"   count 2 -> 1 2
//   3 MiB of blanks + "7 8\n"         count 2 -> ended
#pragma once

#include <cstddef>
#include <string_view>

#include "run_files.h"

namespace flux {

constexpr std::size_t MAX_RECORD_HELD = std::size_t{1} << 20;

enum class RecordResult { got, end_of_file, error };
// The next record, without its line end; valid until the next read.
RecordResult next_record(InputFile* file, std::string_view& record);
// The same, fatal at the end of the file (24) or when the system fails (39).
void record_or_fail(InputFile* file, std::string_view& record);
// Reads and discards one record; fatal at the end of the file (24).
void skip_record(InputFile* file);

enum class ReadStatus { ok, ended };
// One free-form read of count values into values[0..count). Fatal only when
// the system fails a read (39); the end of the file and unreadable values
// give ended.
ReadStatus read_free(InputFile* file, double* values, int count);

// The bytes read from the system that no read has taken yet. After
// next_record gives the end of the file they are an unterminated last line,
// or the record of byte 26 and whatever follows it:
//   file "1 2\n3 4", next_record -> "1 2", then end_of_file; held_unread -> "3 4"
std::string_view held_unread(const InputFile* file);
// True once the system has reported the end of the file.
bool end_reported(const InputFile* file);

// One free-form read kept within bytes held ahead, so that the records it
// took can still be seen after it (a checker names their lines). It holds
// 128 KiB ahead (topped up once less than half is held), and twice as much
// each time the read runs past the held bytes, up to 4 MiB. `taken` are the bytes of the records the read took
// (line ends included), `rest` those held after them, both valid until the
// next read; `cut` tells that the last record taken was longer than
// MAX_RECORD_HELD. When the read needs more than 4 MiB, or a record without
// its end fills MAX_RECORD_HELD, nothing is taken, the values are as they
// were and `held` is false: the caller reads by read_free.
//   file "1 2\n3 4\n5 6\n", count 3 -> ok, taken "1 2\n3 4\n", rest "5 6\n"
//   file of 5 MiB of "\n" then "1\n", count 1 -> held false, nothing taken
struct HeldRead {
    bool held = false;
    ReadStatus status = ReadStatus::ended;
    std::string_view taken, rest;
    bool cut = false;
};
HeldRead read_free_held(InputFile* file, double* values, int count);

}  // namespace flux
