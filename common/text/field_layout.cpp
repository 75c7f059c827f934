/*
 * Turns layout notation into a Layout of codes with parallel repeat counts, then uses it both to
 * read records column by column into typed targets and to write values into fixed-width records.
 * Reading walks the codes once, consuming targets in order, and stops when either the codes or the
 * targets run out. Writing starts the layout again on a fresh record while values remain, and
 * sizes each record buffer from the layout's total extent. Free-form writing packs integers and
 * texts into records of at most 80 characters.
 */
#include "field_layout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "fixed_render.h"
#include "free_reader.h"
#include "number_text.h"

namespace flux {

namespace {

// Reads a run of digits from i and leaves i just past them. It returns -1 when there are none, so
// callers can tell a missing count from 0; for "12X" at i = 0 it gives 12 and leaves i = 2.
int parse_count(std::string_view s, std::size_t& i) {
    int n = 0;
    bool any = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        n = n * 10 + (s[i] - '0');
        ++i;
        any = true;
    }
    return any ? n : -1;
}

}  // namespace

Layout parse_layout(std::string_view s) {
    Layout layout;
    std::size_t i = 0;
    auto bad = [&]() { throw std::invalid_argument("bad layout: " + std::string(s)); };
    while (i < s.size()) {
        if (s[i] == ',' || s[i] == ' ') {
            ++i;
            continue;
        }
        // Quoted text runs to the next matching quote, so a double-quoted literal may hold single
        // quotes and the reverse; a literal takes no repeat count.
        if (s[i] == '"' || s[i] == '\'') {
            char quote = s[i++];
            std::size_t close = s.find(quote, i);
            if (close == std::string_view::npos) bad();
            FieldCode c{CodeKind::literal, 0, 0, {}};
            c.literal = std::string(s.substr(i, close - i));
            layout.codes.push_back(c);
            layout.repeat.push_back(1);
            i = close + 1;
            continue;
        }
        int count = parse_count(s, i);
        if (i >= s.size()) bad();
        char letter = s[i++];
        FieldCode c{};
        int repeat = 1;
        switch (letter) {
            case 'X':
                c.kind = CodeKind::skip;
                c.width = count < 0 ? 1 : count;
                break;
            case '/':
                c.kind = CodeKind::next_record;
                c.width = count < 0 ? 1 : count;
                break;
            case 'F':
            case 'I':
            case 'A': {
                repeat = count < 0 ? 1 : count;
                c.kind = letter == 'F' ? CodeKind::real : letter == 'I' ? CodeKind::integer : CodeKind::text;
                c.width = parse_count(s, i);
                if (c.width <= 0) bad();
                if (letter == 'F') {
                    if (i >= s.size() || s[i] != '.') bad();
                    ++i;
                    c.decimals = parse_count(s, i);
                    if (c.decimals < 0) bad();
                }
                break;
            }
            default: bad();
        }
        layout.codes.push_back(c);
        layout.repeat.push_back(repeat);
    }
    return layout;
}

void read_fields(InputFile* f, const Layout& layout, const std::vector<FieldTarget>& targets) {
    std::string_view record;
    record_or_fail(f, record);
    std::size_t col = 0, next_target = 0;
    // Takes up to width columns from col and gives an empty field once col is past the record's
    // end. A numeric field stops at a comma and col moves just past that comma, so with I4,I4 the
    // record "12,345" yields "12" and then "345".
    auto columns = [&](std::size_t width, bool numeric) -> std::string_view {
        std::string_view field;
        if (col < record.size()) field = record.substr(col, width);
        std::size_t advance = width;
        if (numeric) {
            std::size_t comma = field.find(',');
            if (comma != std::string_view::npos) {
                field = field.substr(0, comma);
                advance = comma + 1;
            }
        }
        col += advance;
        return field;
    };
    auto conversion_error = [&]() { fail_run(FAIL_CONVERSION, failure_text(FAIL_CONVERSION), input_unit(f), input_path(f)); };
    // The walk ends when the targets or the codes run out; targets beyond the last data code keep
    // their old values.
    for (std::size_t c = 0; c < layout.codes.size() && next_target < targets.size(); ++c) {
        const FieldCode& code = layout.codes[c];
        if (code.kind == CodeKind::next_record) {
            // n/ reads n further records and returns to column 0, so the fields after it come from
            // the last record read.
            for (int k = 0; k < code.width; ++k) record_or_fail(f, record);
            col = 0;
            continue;
        }
        if (code.kind == CodeKind::skip) {
            col += static_cast<std::size_t>(code.width);
            continue;
        }
        if (code.kind == CodeKind::literal) continue;
        for (int r = 0; r < layout.repeat[c] && next_target < targets.size(); ++r) {
            const FieldTarget& t = targets[next_target++];
            std::size_t w = static_cast<std::size_t>(code.width);
            if (code.kind == CodeKind::text) {
                // Text fields ignore commas and are padded with blanks to w before they are
                // trimmed or widened.
                std::string field(col < record.size() ? record.substr(col, w) : std::string_view{});
                col += w;
                field.resize(w, ' ');
                std::size_t len = static_cast<std::size_t>(t.text_length);
                auto& text = *static_cast<std::string*>(t.variable);
                // Keeps the rightmost len characters. With w = 5 and the field "ABCDE", len 3
                // gives "CDE" and len 7 gives "ABCDE  ".
                text = w >= len ? field.substr(w - len) : field + std::string(len - w, ' ');
                continue;
            }
            std::string_view field = columns(w, true);
            bool ok = true;
            switch (t.kind) {
                case TargetKind::real: ok = parse_real_field(field, code.decimals, *static_cast<double*>(t.variable)); break;
                case TargetKind::single: ok = parse_single_field(field, code.decimals, *static_cast<float*>(t.variable)); break;
                case TargetKind::integer:
                    ok = code.kind == CodeKind::integer && parse_integer_field(field, *static_cast<std::int32_t*>(t.variable));
                    break;
                case TargetKind::text: ok = false; break;
            }
            if (!ok) conversion_error();
        }
    }
}


namespace {

// Upper bound on the columns one pass over the layout can fill: the literal lengths plus width
// times repeat for every other code.
std::size_t layout_record_bound(const Layout& layout) {
    std::size_t n = 0;
    for (std::size_t c = 0; c < layout.codes.size(); ++c) {
        const FieldCode& code = layout.codes[c];
        std::size_t r = static_cast<std::size_t>(layout.repeat[c]);
        n += code.kind == CodeKind::literal ? code.literal.size() : static_cast<std::size_t>(code.width) * r;
    }
    return n;
}

}  // namespace

void write_fields(OutputFile* f, const Layout& layout, const FieldValue* values, std::size_t count) {
    std::size_t used = 0;
    const std::size_t bound = layout_record_bound(layout);
    // The do-while writes at least one record even when count is 0. It starts the layout over on a
    // new record while values remain, as in the header's five-value example.
    do {
        char* rec = record_space(f, bound);
        // col is where the next code writes and last is the end of what has been written. reach
        // blanks the gap between them just before a write, so skipped columns turn into blanks
        // only when something follows them.
        std::size_t col = 0, last = 0;
        bool values_done = false;
        auto reach = [&](std::size_t c) {
            if (c > last) std::memset(rec + last, ' ', c - last);
        };
        // Once the values run out no further codes are written, so literals that come after the
        // last value are dropped.
        for (std::size_t c = 0; c < layout.codes.size() && !values_done; ++c) {
            const FieldCode& code = layout.codes[c];
            switch (code.kind) {
                case CodeKind::literal:
                    reach(col);
                    std::memcpy(rec + col, code.literal.data(), code.literal.size());
                    col += code.literal.size();
                    last = std::max(last, col);
                    break;
                case CodeKind::skip: col += static_cast<std::size_t>(code.width); break;
                case CodeKind::real:
                case CodeKind::integer:
                    for (int r = 0; r < layout.repeat[c]; ++r) {
                        if (used == count) {
                            values_done = true;
                            break;
                        }
                        reach(col);
                        const FieldValue& v = values[used++];
                        if (code.kind == CodeKind::real)
                            render_fixed(rec + col, v.is_integer ? v.integer : v.real, code.width, code.decimals);
                        else
                            render_integer(rec + col, v.is_integer ? v.integer : static_cast<std::int64_t>(v.real), code.width);
                        col += static_cast<std::size_t>(code.width);
                        last = std::max(last, col);
                    }
                    break;
                default: break;  // input-only codes
            }
        }
        // The record ends at last, so a trailing skip such as the header's 2X adds no blanks.
        end_record(f, rec + last);
    } while (used < count);
}

void write_free(OutputFile* f, const std::vector<FreeItem>& items) {
    constexpr std::size_t RECORD = 80;
    std::string line;
    auto emit = [&]() {
        char* rec = record_space(f, line.size());
        std::memcpy(rec, line.data(), line.size());
        end_record(f, rec + line.size());
        line.clear();
    };
    for (const FreeItem& item : items) {
        std::string text;
        if (item.is_integer) {
            text.resize(12);
            render_integer(text.data(), item.integer, 12);
        } else {
            text = item.text;
        }
        // Integers fill 12 right-aligned columns. A text gets one leading blank when it starts a
        // record and is otherwise appended straight after the previous item.
        if (line.empty() && !item.is_integer) text.insert(text.begin(), ' ');
        // An item that would overflow a non-empty line flushes that line first. Only a text that
        // is still longer than a record is then split, filling each record to 80 columns.
        if (!line.empty() && line.size() + text.size() > RECORD) {
            emit();
            if (!item.is_integer) text.insert(text.begin(), ' ');
        }
        // A text longer than a whole record continues over several records.
        while (line.size() + text.size() > RECORD) {
            std::size_t take = RECORD - line.size();
            line.append(text, 0, take);
            text.erase(0, take);
            emit();
        }
        line += text;
    }
    // The final emit always runs, so an empty item list still writes one empty record.
    emit();
}

}  // namespace flux
