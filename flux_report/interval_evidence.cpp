/*
 * Reads the evidence for the per-interval quality flags from the run's files without holding any
 * file whole. LineReader hands out lines from a block buffer that grows only for an overlong line.
 * NumberReader reads free-form numbers across those lines, so read_sample_changes can step the raw
 * and cleaned series one sample at a time in lockstep. read_steady_state and read_long_gaps
 * instead go through scan_records with a callback per record, cutting fixed-column fields with
 * take_field. shift_rows_per_interval supplies the row counts that read_steady_state needs to
 * place records into intervals. Each reader returns what it got together with a problem text.
 */
#include "interval_evidence.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform.h"

namespace flux_report {

namespace {

// Compared exactly against the parsed raw X, so the raw file must print the marker in a form that
// parses to exactly -99.
constexpr double MISSING_X = -99.0;
constexpr int RAW_VALUES = 8;       // a raw sample
// The comparison loop starts at index 1, so the time (index 0) is never compared; only X, Y, Z and
// the two oxygen values are.
constexpr int COMPARED_VALUES = 6;  // time, X, Y, Z, oxygen 1 and 2

// Lines of a file pulled one at a time through a block buffer, so two files
// can be read side by side.
class LineReader {
public:
    explicit LineReader(const std::string& name) : opened_(flux::platform::open_for_reading(name)) {}
    ~LineReader() {
        if (opened_.file != flux::platform::NO_FILE) flux::platform::close_file(opened_.file);
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    bool is_open() const { return opened_.file != flux::platform::NO_FILE; }

    // The next line without its line end; false at the end (a last line
    // without its line end is not handed over, as the programs drop it).
    bool next(std::string_view& line) {
        for (;;) {
            // Only the unread part [begin_, end_) is searched; a null result means no complete
            // line is buffered yet.
            const void* nl = begin_ < end_ ? std::memchr(buffer_.data() + begin_, '\n', end_ - begin_) : nullptr;
            if (nl != nullptr) {
                const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
                std::size_t len = at - begin_;
                // A carriage return before the line feed is dropped, so CRLF and LF files give the
                // same lines.
                if (len > 0 && buffer_[begin_ + len - 1] == '\r') --len;
                line = std::string_view(buffer_.data() + begin_, len);
                // The view points into buffer_. It stays valid only until the next call, which may
                // move or grow the buffer.
                begin_ = at + 1;
                return true;
            }
            if (done_) return false;
            // The unread tail is moved to the front before reading more, so a line split across
            // two reads ends up contiguous.
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            // If a full buffer holds no line end, its size is doubled so the next read has room to
            // reach one.
            if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // one huge line
            const std::ptrdiff_t got = flux::platform::read_file(opened_.file, buffer_.data() + end_,
                                                                 buffer_.size() - end_);
            // A read of 0 (end of file) or a negative one (error) ends the reading. Bytes left
            // without a line end are then never returned.
            if (got <= 0) done_ = true;
            else end_ += static_cast<std::size_t>(got);
        }
    }

private:
    flux::platform::Opened opened_;
    // Starts at 1 MiB per reader, so two readers side by side hold 2 MiB before any growth.
    std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 20);
    std::size_t begin_ = 0, end_ = 0;
    bool done_ = false;
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Numbers read free-form across lines, as the programs read a sample.
class NumberReader {
public:
    explicit NumberReader(LineReader& lines) : lines_(lines) {}
    // The next number and its decimals; false at the end or at a value that
    // is not a number (where the programs stop reading too).
    bool next(double& value, int& decimals) {
        // Separators are skipped and further lines are pulled until a token is found, so one
        // sample may span several lines and blank lines are passed over.
        for (;;) {
            while (at_ < line_.size() && is_separator(line_[at_])) ++at_;
            if (at_ < line_.size()) break;
            if (!lines_.next(line_)) return false;
            at_ = 0;
        }
        std::size_t end = at_;
        while (end < line_.size() && !is_separator(line_[end])) ++end;
        const std::string_view token = line_.substr(at_, end - at_);
        at_ = end;
        // The whole token must parse as a finite number. Trailing characters, NaN or Inf end the
        // reading just as the end of file does.
        auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(value)) return false;
        const std::size_t point = token.find('.');
        // Decimals are the characters after the point. Example: "12.340" gives 3 and "7" gives 0.
        // The tolerance in read_sample_changes is built from this count.
        decimals = point == std::string_view::npos ? 0 : static_cast<int>(token.size() - point - 1);
        return true;
    }
    // One sample of n values (decimals per value), skipping the heading first.
    bool sample(int n, double* values, int* decimals) {
        // The first call always consumes one line as the heading, whatever it holds. Later calls
        // read numbers straight on.
        if (!heading_done_) {
            heading_done_ = true;
            std::string_view heading;
            if (!lines_.next(heading)) return false;
        }
        // A short sample (the file ends or turns non-numeric midway) returns false, and its
        // partial values are not used.
        for (int i = 0; i < n; ++i)
            if (!next(values[i], decimals[i])) return false;
        return true;
    }

private:
    LineReader& lines_;
    std::string_view line_;
    std::size_t at_ = 0;
    bool heading_done_ = false;
};

}  // namespace

std::vector<long long> shift_rows_per_interval(const std::vector<IntervalRow>& rows, long long samples,
                                               double sample_rate_hz) {
    std::vector<long long> out;
    // The lag in samples is -SRMIN times the rate, rounded. Example: SRMIN -1.25 at 64 Hz is 80
    // samples, so 57600 samples give 57520 rows. Without a finite SRMIN or with no samples, the
    // entry is -1.
    for (const IntervalRow& r : rows)
        out.push_back(std::isfinite(r.shift_run_min) && samples > 0
                          ? samples - std::llround(-r.shift_run_min * sample_rate_hz)
                          : -1);
    return out;
}

SteadyStateEvidence read_steady_state(const std::string& name, const std::vector<long long>& rows_per_interval) {
    SteadyStateEvidence e;
    e.percent.assign(rows_per_interval.size(), NAN);
    std::size_t k = 0;
    long long in_interval = 0;
    bool heading = true;
    std::vector<SteadyStateTest> tests;
    // One test per interval, built with its row count so it can split those rows into
    // sub-intervals.
    for (long long rows : rows_per_interval) tests.emplace_back(rows);
    long long extra = 0;
    RecordScan scan;
    const bool ok = scan_records(name, scan, [&](std::string_view r) {
        // The first record is the heading and is not placed.
        if (heading) {
            heading = false;
            return true;
        }
        while (k < tests.size() && rows_per_interval[k] == 0) ++k;
        // Intervals with zero rows are stepped over and keep NaN. A negative count means the
        // interval's length is not known, so no later record can be placed and the callback
        // returns false.
        if (k < tests.size() && rows_per_interval[k] < 0) return false;  // cannot be placed
        // Records beyond the last interval are only counted.
        if (k >= tests.size()) {
            ++extra;
            return true;
        }
        SkipCounts ignored;
        // ZPRIME and O2PRIME are cut from fixed columns. A record too short for one of them gives
        // NaN, which Covariance leaves out while still advancing the row count.
        const double z = r.size() >= 52 ? take_field(r, 41, 52, ignored) : NAN;
        const double o = r.size() >= 65 ? take_field(r, 54, 65, ignored) : NAN;
        tests[k].add(z, o);
        // Once an interval has its full row count, its percent is set and the next interval starts
        // from row 0.
        if (++in_interval == rows_per_interval[k]) {
            e.percent[k] = tests[k].percent();
            ++k;
            in_interval = 0;
        }
        return true;
    });
    // The checks run in order: unopened file, then a stop at an interval that cannot be placed,
    // then a file ending early, then surplus rows. Only the first that applies sets the problem.
    if (!ok) {
        e.problem = name + " cannot be opened";
    } else if (k < tests.size() && rows_per_interval[k] < 0) {
        e.problem = "interval " + std::to_string(k + 1) + " has no readable SRMIN: its rows of " + name +
                    " and those after it cannot be placed";
    } else if (k < tests.size()) {
        e.problem = name + " ends within interval " + std::to_string(k + 1);
    } else if (extra > 0) {
        // Rows that do not add up: the placement cannot be trusted.
        e.percent.assign(rows_per_interval.size(), NAN);
        e.problem = name + " holds " + std::to_string(extra) +
                    " rows more than the intervals' samples less their lags";
    }
    return e;
}

ChangeEvidence read_sample_changes(const std::string& raw_name, const std::string& cleaned_name,
                                   const std::vector<TimeSpan>& spans) {
    ChangeEvidence e;
    LineReader raw_lines(raw_name), cleaned_lines(cleaned_name);
    if (!raw_lines.is_open() || !cleaned_lines.is_open()) {
        // If both files fail to open, the raw name is the one reported.
        e.problem = (raw_lines.is_open() ? cleaned_name : raw_name) + " cannot be opened";
        return e;
    }
    NumberReader raw(raw_lines), cleaned(cleaned_lines);
    e.per_interval.assign(spans.size(), SampleChanges{});
    double rv[RAW_VALUES], cv[RAW_VALUES];
    int rd[RAW_VALUES], cd[RAW_VALUES];
    long long pairs = 0;
    for (;;) {
        // Each turn reads one sample from each series. The pair count grows only when both were
        // read, so the mismatch message gives the number of complete pairs.
        const bool have_raw = raw.sample(RAW_VALUES, rv, rd);
        const bool have_cleaned = cleaned.sample(RAW_VALUES, cv, cd);
        if (have_raw != have_cleaned) {
            e.problem = (have_raw ? cleaned_name : raw_name) + " ends after " + std::to_string(pairs) +
                        " samples, before the other";
            break;
        }
        if (!have_raw) break;
        ++pairs;
        // The interval is taken from the cleaned sample's time, since a filled raw sample may
        // carry no usable values.
        const long k = interval_at(spans, cv[0]);
        // Samples outside every span still count as pairs but are given to no interval.
        if (k < 0) continue;
        SampleChanges& c = e.per_interval[static_cast<std::size_t>(k)];
        ++c.samples;
        // A filled sample is counted once as filled and is not also tested for replacement.
        if (rv[1] == MISSING_X) {
            ++c.filled;
            continue;
        }
        for (int i = 1; i < COMPARED_VALUES; ++i) {
            // Equal when they agree to the cleaned field's last decimal.
            const double tolerance = 0.5000001 * std::pow(10.0, -cd[i]);
            if (std::fabs(rv[i] - cv[i]) > tolerance) {
                ++c.replaced;
                // The first differing value marks the sample replaced, and the rest of its values
                // are not looked at.
                break;
            }
        }
    }
    // With no pair at all, the per-interval list is emptied so the flags treat the test as
    // unknown. A mismatch message written earlier is kept.
    if (pairs == 0) {
        e.per_interval.clear();
        if (e.problem.empty()) e.problem = "no sample of " + raw_name + " and " + cleaned_name + " could be read";
    }
    return e;
}

LongGapEvidence read_long_gaps(const std::string& name) {
    LongGapEvidence e;
    long record = 0;
    RecordScan scan;
    const bool ok = scan_records(name, scan, [&](std::string_view r) {
        // Records 1 and 2 are not gap rows and are skipped.
        if (++record <= 2) return true;  // the count line and the heading
        SkipCounts ignored;
        // Start (hours) and length (seconds) come from fixed columns. A row missing either one is
        // left out, and only the first such row goes into the problem.
        const double start = r.size() >= 13 ? take_field(r, 2, 13, ignored) : NAN;
        const double length = r.size() >= 23 ? take_field(r, 18, 23, ignored) : NAN;
        if (std::isfinite(start) && std::isfinite(length)) e.gaps.push_back({start, length});
        else if (e.problem.empty()) e.problem = name + " record " + std::to_string(record) + " cannot be read";
        return true;
    });
    // known depends only on the file opening, so unreadable rows still leave the gaps known.
    e.known = ok;
    if (!ok) e.problem = name + " cannot be opened";
    return e;
}

}  // namespace flux_report
