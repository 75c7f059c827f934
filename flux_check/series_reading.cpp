#include "series_reading.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "free_reader.h"
#include "number_text.h"
#include "plain_sample_reader.h"
#include "team.h"

namespace flux_check {

namespace {

using flux::InputFile;

// Values counted on one line at the most; more tell nothing new.
constexpr int MOST_COUNTED_VALUES = 1 << 20;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
// A value token runs until a blank, a comma or a slash; a slash also ends the scan of the whole
// line.
inline bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

// The line without its CR.
std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The repeat count of "r*v" or "r*"; 1 for a plain value.
int repeat_of(std::string_view token) {
    // Traced: "3*2.5" gives 3 and "4*" gives 4 nulls, while "*5", "x*5" and "0*5" all give 1.
    const std::size_t star = token.find('*');
    if (star == std::string_view::npos || star == 0) return 1;
    long long r = 0;
    for (std::size_t i = 0; i < star; ++i) {
        if (token[i] < '0' || token[i] > '9') return 1;
        // Capping on each digit keeps a long digit run from overflowing.
        r = std::min<long long>(r * 10 + (token[i] - '0'), MOST_COUNTED_VALUES);
    }
    return r == 0 ? 1 : static_cast<int>(r);
}

}  // namespace

// Scans as count_free_values does, up to the first slash, and returns the first token whose value
// part parse_free_number rejects, with any repeat prefix included: "3*x" is checked as "x" and
// returned as "3*x". An empty part such as "3*" is a null and passes.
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

// Writes into the caller's SeriesEnd and calls the visitor, both held by reference, so both must
// outlive run().
class Reader {
public:
    Reader(InputFile* f, int count, bool keep, SeriesVisitor& visitor, SeriesEnd& end, flux::Team& team)
        : f_(f), count_(count), keep_(keep), visitor_(visitor), end_(end),
          blocks_(team, f,
                  flux::PlainSampleShape{count, count, true, 2 * static_cast<std::size_t>(team.threads()), false,
                                         &count_free_values, true}) {}

    // Blocks are taken while the block reader yields them; otherwise up to ONE_BY_ONE_SAMPLES
    // single reads follow before blocks are tried again. The first failed read ends the loop, and
    // the unread lines are counted before returning.
    void run() {
        for (;;) {
            if (const flux::PlainSamples* b = blocks_.next()) {
                take(*b);
                continue;
            }
            for (std::int32_t k = 0; k < flux::ONE_BY_ONE_SAMPLES; ++k)
                if (!read_one()) return count_unread_lines();
        }
    }

private:
    // Hands over a block's plain samples, one line each.
    void take(const flux::PlainSamples& b) {
        for (std::size_t i = 0; i < b.count; ++i) {
            const std::string_view line = b.record(i);
            visitor_.line({next_line_, line, b.measures[i]});
            // Columns are stored per value: value k of record i is columns[k][i].
            for (int k = 0; k < count_; ++k) values_[k] = b.columns[k][i];
            visitor_.sample(++samples_, next_line_, values_);
            ++next_line_;
        }
    }

    // One free-form read, kept within held bytes so that the lines it took
    // can be handed over after it (read_free_held).
    bool read_one() {
        // With keep_, values_ still holds the previous sample, so any null the read leaves
        // untouched keeps its earlier value.
        if (!keep_) std::fill(values_, values_ + count_, 0.0);
        const flux::HeldRead held = flux::read_free_held(f_, values_, count_);
        if (held.held) return finish_read(held);
        // The read reaches beyond what can be held: its lines cannot be told apart.
        const flux::ReadStatus status = flux::read_free(f_, values_, count_);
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

    // Hands over the lines a read took and its sample; false with the reason
    // when the read ended.
    bool finish_read(const flux::HeldRead& read) {
        const std::string_view taken = read.taken;
        const flux::ReadStatus status = read.status;
        // Zero means "none yet", since line numbers start at 2.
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
            const std::string bad = read.cut ? std::string("(a line longer than 1 MiB)")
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
            // took counts every value seen and is capped below count_, since the sample was
            // unfinished.
            end_.partial_values = std::min(took, count_ - 1);
        }
        // What stopped the read after its last whole line, if anything.
        const std::string_view rest = read.rest;
        const std::size_t nl = rest.find('\n');
        // A following line of byte 26 alone, or a final line with no newline, overrides the
        // incomplete_sample reason set above.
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

    // last_line is 1 when only the heading was read. lines adds every record left unread, plus one
    // when held bytes remain after the end was reported.
    void count_unread_lines() {
        end_.samples = samples_;
        end_.last_line = next_line_ - 1;
        std::int64_t lines = next_line_ - 1;
        std::string_view record;
        while (flux::next_record(f_, record) == flux::RecordResult::got) ++lines;
        if (flux::end_reported(f_) && !flux::held_unread(f_).empty()) ++lines;  // an unended last line, or byte 26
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
    flux::PlainSampleReader blocks_;
};

}  // namespace

// A comma right after a value only separates; any other comma counts a null. Traced: "1,,3" gives
// 3, "1 , 2" gives 2, and "3*1.5 /4" gives 3.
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
    // A repeat can push n past the cap inside the loop, hence the second cap.
    return std::min(n, MOST_COUNTED_VALUES);
}

SeriesEnd read_series(InputFile* file, int values_per_sample, bool nulls_keep_previous, SeriesVisitor& visitor,
                      flux::Team& team) {
    SeriesEnd end;
    std::string_view heading;
    const flux::RecordResult r = flux::next_record(file, heading);
    // A system read error ends the run via fail_run; an empty file returns with empty set and no
    // visitor call.
    if (r == flux::RecordResult::error)
        flux::fail_run(flux::FAIL_READ, flux::failure_text(flux::FAIL_READ), flux::input_unit(file),
                       flux::input_path(file));
    if (r != flux::RecordResult::got) {
        end.empty = true;
        return end;
    }
    end.heading = std::string(without_cr(heading));
    // Clamping keeps values_ indexing in bounds: 0 reads one value a sample, and 20 reads 8.
    Reader reader(file, std::clamp(values_per_sample, 1, MOST_SAMPLE_VALUES), nulls_keep_previous, visitor, end, team);
    reader.run();
    return end;
}

}  // namespace flux_check
