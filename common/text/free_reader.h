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
#include <vector>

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

// For readers that parse many held records at once. hold_ahead reads until
// at least `bytes` unread bytes are held, the file ends, a read comes back
// short, or the system fails a read; that failure is left for the next
// next_record that needs bytes beyond the held ones, as if nothing had been
// read ahead. Returns the unread bytes held, valid until the next read:
//   file "1 2\n3 4\n5", hold_ahead(f, 1 << 20) -> "1 2\n3 4\n5"
// pass_over_held then passes over the first `bytes` of them, which must end
// right after a line end: pass_over_held(f, 4) -> next_record gives "3 4".
std::string_view hold_ahead(InputFile* file, std::size_t bytes);
void pass_over_held(InputFile* file, std::size_t bytes);

enum class ReadStatus { ok, ended };
// One free-form read of count values into values[0..count). Fatal only when
// the system fails a read (39); the end of the file and unreadable values
// give ended.
ReadStatus read_free(InputFile* file, double* values, int count);

// ---- reading ahead by blocks of whole records (record_blocks.h) ----------
// Moves the next whole records, at most max_bytes of them, out of the file's
// buffer into `block` (reading more from the system as needed) and returns
// true; false, with nothing moved, when no whole record lies within reach: the
// end of the data, a read the system failed, or a record longer than
// max_bytes. Never fatal: read_free reports a failed read when it needs those
// bytes itself.
bool cut_whole_records(InputFile* file, std::size_t max_bytes, std::vector<char>& block);
// Puts bytes back in front of the unread ones: the next read starts with them.
void put_back_bytes(InputFile* file, const char* bytes, std::size_t n);

}  // namespace flux
