#include "free_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "input_buffer.h"
#include "number_text.h"
#include "plain_decimal.h"

namespace flux {

namespace {

// Reads more bytes after the held ones; false when nothing more could be read.
bool fill_more(InputFile* f) {
    if (f->at_eof || f->read_error) return false;
    if (f->begin > 0) {
        std::memmove(f->buffer.data(), f->buffer.data() + f->begin, f->end - f->begin);
        f->end -= f->begin;
        f->begin = 0;
    }
    if (f->end == f->buffer.size()) f->buffer.resize(f->buffer.size() * 2);
    const std::ptrdiff_t k = platform::read_file(f->file, f->buffer.data() + f->end, f->buffer.size() - f->end);
    if (k < 0) {
        f->read_error = true;
        return false;
    }
    if (k == 0) {
        f->at_eof = true;
        return false;
    }
    f->end += static_cast<std::size_t>(k);
    return true;
}

}  // namespace

// The next record, without its line end. An unterminated last line and a
// record of byte 26 alone are the end of the file. Of a record longer than
// MAX_RECORD_HELD only the first MAX_RECORD_HELD bytes are kept (record_cut).
RecordResult next_record(InputFile* f, std::string_view& record) {
    std::size_t scan_from = f->begin;
    bool cut = false;
    for (;;) {
        const char* base = f->buffer.data();
        const void* nl = std::memchr(base + scan_from, '\n', f->end - scan_from);
        if (nl != nullptr) {
            std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
            std::size_t len = stop - f->begin;
            if (!cut && len > 0 && base[stop - 1] == '\r') --len;
            if (cut || len > MAX_RECORD_HELD) {
                cut = true;
                len = MAX_RECORD_HELD;
            }
            record = std::string_view(base + f->begin, len);
            if (len == 1 && record[0] == '\x1a') return RecordResult::end_of_file;
            f->begin = stop + 1;
            f->record_cut = cut;
            return RecordResult::got;
        }
        std::size_t held = f->end - f->begin;
        if (held > MAX_RECORD_HELD) {
            // Nothing here ends the record: pass over what lies beyond the held part.
            cut = true;
            held = MAX_RECORD_HELD;
            f->end = f->begin + held;
        }
        if (!fill_more(f)) return f->read_error ? RecordResult::error : RecordResult::end_of_file;
        scan_from = f->begin + held;
    }
}

void record_or_fail(InputFile* f, std::string_view& record) {
    RecordResult r = next_record(f, record);
    if (r == RecordResult::end_of_file) fail_run(FAIL_END_OF_FILE, failure_text(FAIL_END_OF_FILE), f->unit, f->path);
    if (r == RecordResult::error) fail_run(FAIL_READ, failure_text(FAIL_READ), f->unit, f->path);
}


void skip_record(InputFile* f) {
    std::string_view record;
    record_or_fail(f, record);
}

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_value_end(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// One value token (no separators inside): a number, r*number or r* (nulls).
// Returns the number of variables it covers, 0 when invalid.
int parse_free_token(std::string_view tok, double& value, bool& is_null) {
    std::size_t star = tok.find('*');
    int repeat = 1;
    is_null = false;
    if (star != std::string_view::npos) {
        std::string_view r = tok.substr(0, star);
        if (r.empty()) return 0;
        long long n = 0;
        for (char c : r) {
            if (!is_digit(c)) return 0;
            n = n * 10 + (c - '0');
            if (n > 1000000000) return 0;
        }
        if (n == 0) return 0;
        repeat = static_cast<int>(n);
        tok = tok.substr(star + 1);
        if (tok.empty()) {
            is_null = true;
            return repeat;
        }
    }
    const char* first = tok.data();
    const char* last = first + tok.size();
    // Most values of a series: "-12.345678", exact without a converter.
    if (read_plain_decimal(first, last, value)) return repeat;
    // Fast path: plain decimal text as from_chars reads it.
    if (first != last && *first != '+') {
        bool plain = true;
        for (const char* p = first; p != last; ++p) {
            char c = *p;
            if (!(is_digit(c) || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) {
                plain = false;
                break;
            }
        }
        if (plain) {
            // Whatever from_chars takes whole is a valid number here ("1." and
            // ".5" included); what it refuses ("." or "--1") goes the slow way.
            auto res = std::from_chars(first, last, value, std::chars_format::general);
            if (res.ec == std::errc() && res.ptr == last) return repeat;
        }
    }
    if (!parse_free_number(tok, value)) return 0;
    return repeat;
}

}  // namespace

ReadStatus read_free(InputFile* f, double* values, int count) {
    int got = 0;
    bool value_pending_separator = false;  // a comma here separates, not a null
    while (got < count) {
        std::string_view rec;
        const RecordResult r = next_record(f, rec);
        // A failing device is reported, not taken for the end of the data.
        if (r == RecordResult::error) fail_run(FAIL_READ, failure_text(FAIL_READ), f->unit, f->path);
        if (r != RecordResult::got) return ReadStatus::ended;
        const char* p = rec.data();
        const char* end = p + rec.size();
        while (p < end) {
            char c = *p;
            if (c == ' ' || c == '\t') {
                ++p;
                continue;
            }
            if (c == ',') {
                ++p;
                if (value_pending_separator) {
                    value_pending_separator = false;
                } else if (++got == count) {
                    return ReadStatus::ok;  // a null completes the read
                }
                continue;
            }
            if (c == '/') return ReadStatus::ok;
            const char* tok = p;
            while (p < end && !is_value_end(*p)) ++p;
            // A value running into the passed-over part of a cut record cannot be read.
            if (p == end && f->record_cut) return ReadStatus::ended;
            double v = 0.0;
            bool is_null = false;
            int n = parse_free_token(std::string_view(tok, static_cast<std::size_t>(p - tok)), v, is_null);
            if (n == 0) return ReadStatus::ended;
            for (int k = 0; k < n && got < count; ++k, ++got)
                if (!is_null) values[got] = v;
            value_pending_separator = true;
            if (got == count) return ReadStatus::ok;
        }
        if (f->record_cut) return ReadStatus::ended;
    }
    return ReadStatus::ok;
}

std::string_view held_unread(const InputFile* f) {
    return std::string_view(f->buffer.data() + f->begin, f->end - f->begin);
}

bool end_reported(const InputFile* f) { return f->at_eof; }

namespace {

// Reads until at least `bytes` unread bytes are held, the file ends, a read
// comes back short, or the system fails a read (left for the read that needs
// the bytes).
void hold_ahead(InputFile* f, std::size_t bytes) {
    if (f->end - f->begin >= bytes || f->at_eof || f->read_error) return;
    if (f->begin > 0) {
        std::memmove(f->buffer.data(), f->buffer.data() + f->begin, f->end - f->begin);
        f->end -= f->begin;
        f->begin = 0;
    }
    if (f->buffer.size() < bytes) f->buffer.resize(bytes);
    while (f->end < bytes) {
        const std::size_t asked = f->buffer.size() - f->end;
        const std::ptrdiff_t k = platform::read_file(f->file, f->buffer.data() + f->end, asked);
        if (k < 0) {
            f->read_error = true;
            break;
        }
        if (k == 0) {
            f->at_eof = true;
            break;
        }
        f->end += static_cast<std::size_t>(k);
        // A pipe gives what it has: waiting for more could hold the run up.
        if (static_cast<std::size_t>(k) < asked) break;
    }
}

// True when no unended tail of the held bytes reaches MAX_RECORD_HELD, so that
// next_record, shown the end of the file there, drops none of them.
bool tail_is_short(const InputFile* f) {
    std::size_t tail = 0;
    for (std::size_t i = f->end; i > f->begin && f->buffer[i - 1] != '\n'; --i)
        if (++tail >= MAX_RECORD_HELD) return false;
    return true;
}

}  // namespace

HeldRead read_free_held(InputFile* f, double* values, int count) {
    constexpr std::size_t FIRST_HOLD = 128 * 1024;
    constexpr std::size_t MOST_HOLD = 4 * MAX_RECORD_HELD;
    // Each attempt starts from the values as they came.
    double few[16];
    std::vector<double> many;
    double* const before = count <= 16 ? few : (many.resize(static_cast<std::size_t>(count)), many.data());
    const std::size_t bytes = static_cast<std::size_t>(std::max(count, 0)) * sizeof(double);
    if (bytes > 0) std::memcpy(before, values, bytes);
    std::size_t want = FIRST_HOLD;
    // Refilled only below half, so that reads one after the other seldom move the held bytes.
    if (f->end - f->begin < want / 2) hold_ahead(f, want);
    for (;;) {
        const bool more = !f->at_eof && !f->read_error;
        if (more && !tail_is_short(f)) return {};
        const std::size_t start = f->begin;
        // Shown the end of the file after the held bytes, the read never moves them.
        if (more) f->at_eof = true;
        const ReadStatus status = read_free(f, values, count);
        if (more) f->at_eof = false;
        const std::string_view rest = held_unread(f);
        if (!more || status == ReadStatus::ok || rest.find('\n') != std::string_view::npos)
            return {true, status, std::string_view(f->buffer.data() + start, f->begin - start), rest, f->record_cut};
        // It ran out of held records: undone, and made again with more held.
        f->begin = start;
        f->record_cut = false;
        if (bytes > 0) std::memcpy(values, before, bytes);
        if (want >= MOST_HOLD) return {};
        want *= 2;
        hold_ahead(f, want);
    }
}

}  // namespace flux
