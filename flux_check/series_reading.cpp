#include "series_reading.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "free_reader.h"
#include "number_text.h"
#include "plain_records.h"
#include "record_pieces.h"
#include "platform.h"
#include "team.h"

namespace flux_check {

namespace {

using flux::InputFile;

// Bytes held ahead of a free-form read, so that its lines can be counted.
constexpr std::size_t LOOK_BYTES = 64 * 1024;
// Values counted on one line at the most; more tell nothing new.
constexpr int MOST_COUNTED_VALUES = 1 << 20;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

// The line without its CR.
std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The repeat count of "r*v" or "r*"; 1 for a plain value.
int repeat_of(std::string_view token) {
    const std::size_t star = token.find('*');
    if (star == std::string_view::npos || star == 0) return 1;
    long long r = 0;
    for (std::size_t i = 0; i < star; ++i) {
        if (token[i] < '0' || token[i] > '9') return 1;
        r = std::min<long long>(r * 10 + (token[i] - '0'), MOST_COUNTED_VALUES);
    }
    return r == 0 ? 1 : static_cast<int>(r);
}

}  // namespace

std::string first_unreadable_value(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (ends_value(line[i])) {
            if (line[i] == '/') break;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && !ends_value(line[j])) ++j;
        std::string_view token = line.substr(i, j - i);
        const std::size_t star = token.find('*');
        if (star != std::string_view::npos && repeat_of(token) > 0) token = token.substr(star + 1);
        double v = 0.0;
        if (!token.empty() && !flux::parse_free_number(token, v)) return std::string(line.substr(i, j - i));
        i = j;
    }
    return {};
}

namespace {

// A stretch of held records and what one piece read of it.
struct Piece {
    std::size_t from = 0, to = 0;
    std::size_t capacity = 0;
    std::vector<double> values;          // count columns of `capacity`
    std::vector<std::uint32_t> starts;   // each record's first byte, from `from`
    std::vector<std::uint32_t> lengths;  // without the line end
    std::vector<int> counts;             // values on each record
    std::size_t records = 0, used = 0;
};

// Sized on the reading thread, so that workers allocate nothing.
void make_room(Piece& p, int count) {
    const std::size_t bound = (p.to - p.from) / (2 * static_cast<std::size_t>(count)) + 1;
    if (p.capacity < bound) {
        p.capacity = bound;
        p.values.resize(static_cast<std::size_t>(count) * bound);
        p.starts.resize(bound);
        p.lengths.resize(bound);
        p.counts.resize(bound);
    }
}

void read_piece(std::string_view held, Piece& p, int count) {
    double* columns[MOST_SAMPLE_VALUES] = {};
    for (int k = 0; k < count; ++k) columns[k] = p.values.data() + static_cast<std::size_t>(k) * p.capacity;
    const std::size_t bound = (p.to - p.from) / (2 * static_cast<std::size_t>(count)) + 1;
    p.records = flux::read_plain_records(held.data() + p.from, held.data() + p.to, count, columns,
                                         std::min(bound, p.capacity), p.used);
    std::size_t at = p.from;
    for (std::size_t i = 0; i < p.records; ++i) {
        const std::size_t nl = held.find('\n', at);
        const std::string_view line = without_cr(held.substr(at, nl - at));
        p.starts[i] = static_cast<std::uint32_t>(at - p.from);
        p.lengths[i] = static_cast<std::uint32_t>(line.size());
        p.counts[i] = count_free_values(line);
        at = nl + 1;
    }
}

class Reader {
public:
    Reader(InputFile* f, int count, bool keep, SeriesVisitor& visitor, SeriesEnd& end)
        : f_(f), count_(count), keep_(keep), visitor_(visitor), end_(end) {}

    void run(flux::Team& team) {
        std::vector<Piece> pieces(static_cast<std::size_t>(2 * team.threads()));
        for (;;) {
            if (!read_plain_round(team, pieces))
                for (std::int32_t k = 0; k < flux::ONE_BY_ONE_SAMPLES; ++k)
                    if (!read_one()) return count_unread_lines();
        }
    }

private:
    // Parses the held plain records on the team; false when a record that is
    // not plain (or no whole record) comes first.
    bool read_plain_round(flux::Team& team, std::vector<Piece>& pieces) {
        const std::string_view held = flux::hold_ahead(f_, pieces.size() * flux::PIECE_BYTES);
        const std::size_t last_end = held.rfind('\n');
        if (last_end == std::string_view::npos) return false;
        flux::cut_at_record_ends(held, last_end + 1, pieces);
        for (Piece& p : pieces) make_room(p, count_);
        team.run(static_cast<int>(pieces.size()),
                 [&](int i, int) { read_piece(held, pieces[static_cast<std::size_t>(i)], count_); });
        for (const Piece& p : pieces) {
            for (std::size_t i = 0; i < p.records; ++i) {
                visitor_.line({next_line_, held.substr(p.from + p.starts[i], p.lengths[i]), p.counts[i]});
                for (int k = 0; k < count_; ++k) values_[k] = p.values[static_cast<std::size_t>(k) * p.capacity + i];
                visitor_.sample(++samples_, next_line_, values_);
                ++next_line_;
            }
            flux::pass_over_held(f_, p.used);
            if (p.used < p.to - p.from || p.records == 0) return false;
        }
        return true;
    }

    // True when a faked end of the file cannot make next_record drop held
    // bytes: no unended tail reaches MAX_RECORD_HELD.
    bool tail_is_short() const {
        const char* base = f_->buffer.data();
        std::size_t tail = 0;
        for (std::size_t i = f_->end; i > f_->begin && base[i - 1] != '\n'; --i)
            if (++tail >= flux::MAX_RECORD_HELD) return false;
        return true;
    }

    // One free-form read. While it runs the file is shown as ending after
    // the held bytes, so that it never moves them and the lines it took can
    // be counted after it; a read that ran short of held bytes is made again
    // with more held.
    bool read_one() {
        double before[MOST_SAMPLE_VALUES];
        std::memcpy(before, values_, sizeof before);
        std::size_t want = 2 * LOOK_BYTES;
        for (;;) {
            if (f_->end - f_->begin < want / 2) flux::hold_ahead(f_, want);
            if (!keep_) std::fill(values_, values_ + count_, 0.0);
            const std::size_t start = f_->begin;
            const bool fake = !f_->at_eof && !f_->read_error && tail_is_short();
            if (fake) f_->at_eof = true;
            flux::ReadStatus status = flux::read_free(f_, values_, count_);
            if (fake) f_->at_eof = false;
            const bool starved = fake && status == flux::ReadStatus::ended &&
                                 std::memchr(f_->buffer.data() + f_->begin, '\n', f_->end - f_->begin) == nullptr;
            if (!fake || starved) {
                if (starved) {
                    f_->begin = start;
                    f_->record_cut = false;
                    std::memcpy(values_, before, sizeof before);
                    if (want < 4 * flux::MAX_RECORD_HELD) {
                        want *= 2;
                        flux::hold_ahead(f_, want);
                        continue;
                    }
                    if (!keep_) std::fill(values_, values_ + count_, 0.0);
                    status = flux::read_free(f_, values_, count_);
                } else if (f_->at_eof || f_->read_error) {
                    // Nothing more comes from the system: the held bytes stay where they are.
                    return finish_read(start, status);
                }
                // The read moved the held bytes: its lines cannot be told apart.
                end_.lines_exact = false;
                visitor_.line({next_line_, {}, count_});
                const std::int64_t first = next_line_++;
                if (status == flux::ReadStatus::ok) {
                    visitor_.sample(++samples_, first, values_);
                    return true;
                }
                end_.reason = SeriesEnd::Reason::unreadable_value;
                end_.stop_line = first;
                return false;
            }
            return finish_read(start, status);
        }
    }

    // Hands over the lines a read took from held bytes [start, begin), and
    // its sample; false with the reason when the read ended.
    bool finish_read(std::size_t start, flux::ReadStatus status) {
        const std::string_view taken(f_->buffer.data() + start, f_->begin - start);
        std::int64_t first = 0;  // the first line that gave the sample a value
        std::string_view last_line;
        int took = 0;
        for (std::size_t at = 0; at < taken.size();) {
            std::size_t nl = taken.find('\n', at);
            if (nl == std::string_view::npos) nl = taken.size();
            last_line = without_cr(taken.substr(at, nl - at));
            const int n = count_free_values(last_line);
            took += n;
            if (first == 0 && n > 0) first = next_line_;
            visitor_.line({next_line_++, last_line, n});
            at = nl + 1;
        }
        if (status == flux::ReadStatus::ok) {
            // A slash alone can end a read that took no value.
            const std::int64_t lines_taken = static_cast<std::int64_t>(std::count(taken.begin(), taken.end(), '\n'));
            visitor_.sample(++samples_, first != 0 ? first : next_line_ - lines_taken, values_);
            return true;
        }
        if (!taken.empty()) {
            const std::string bad = f_->record_cut ? std::string("(a line longer than 1 MiB)")
                                                   : first_unreadable_value(last_line);
            if (!bad.empty()) {
                end_.reason = SeriesEnd::Reason::unreadable_value;
                end_.stop_line = next_line_ - 1;
                end_.stop_text = std::string(last_line);
                end_.bad_value = bad;
                return false;
            }
            end_.reason = SeriesEnd::Reason::incomplete_sample;
            end_.stop_line = next_line_ - 1;
            end_.stop_text = std::string(last_line);
            end_.partial_values = std::min(took, count_ - 1);
        }
        // What stopped the read after its last whole line, if anything.
        const std::string_view rest(f_->buffer.data() + f_->begin, f_->end - f_->begin);
        const std::size_t nl = rest.find('\n');
        if (nl != std::string_view::npos && without_cr(rest.substr(0, nl)) == "\x1a") {
            end_.reason = SeriesEnd::Reason::end_marker;
            end_.stop_line = next_line_;
            end_.stop_text.assign(1, '\x1a');
        } else if (nl == std::string_view::npos && !rest.empty()) {
            end_.reason = SeriesEnd::Reason::unterminated_line;
            end_.stop_line = next_line_;
            end_.stop_text = std::string(rest);
        }
        return false;
    }

    void count_unread_lines() {
        end_.samples = samples_;
        end_.last_line = next_line_ - 1;
        std::int64_t lines = next_line_ - 1;
        std::string_view record;
        while (flux::next_record(f_, record) == flux::RecordResult::got) ++lines;
        if (f_->at_eof && f_->end > f_->begin) ++lines;  // an unended last line, or byte 26
        end_.lines = lines;
    }

    InputFile* f_;
    int count_;
    bool keep_;
    SeriesVisitor& visitor_;
    SeriesEnd& end_;
    std::int64_t next_line_ = 2;
    std::int64_t samples_ = 0;
    double values_[MOST_SAMPLE_VALUES] = {};
};

}  // namespace

int count_free_values(std::string_view line) {
    int n = 0;
    bool after_value = false;  // a comma here separates, not a null
    std::size_t i = 0;
    while (i < line.size() && n < MOST_COUNTED_VALUES) {
        const char c = line[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (c == ',') {
            ++i;
            if (after_value)
                after_value = false;
            else
                ++n;
            continue;
        }
        if (c == '/') break;
        std::size_t j = i;
        while (j < line.size() && !ends_value(line[j])) ++j;
        n += repeat_of(line.substr(i, j - i));
        after_value = true;
        i = j;
    }
    return std::min(n, MOST_COUNTED_VALUES);
}

SeriesEnd read_series(InputFile* file, int values_per_sample, bool nulls_keep_previous, SeriesVisitor& visitor,
                      flux::Team& team) {
    SeriesEnd end;
    std::string_view heading;
    const flux::RecordResult r = flux::next_record(file, heading);
    if (r == flux::RecordResult::error)
        flux::fail_run(flux::FAIL_READ, flux::failure_text(flux::FAIL_READ), file->unit, file->path);
    if (r != flux::RecordResult::got) {
        end.empty = true;
        return end;
    }
    end.heading = std::string(without_cr(heading));
    Reader reader(file, std::clamp(values_per_sample, 1, MOST_SAMPLE_VALUES), nulls_keep_previous, visitor, end);
    reader.run(team);
    return end;
}

}  // namespace flux_check
