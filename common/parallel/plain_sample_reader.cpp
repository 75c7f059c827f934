#include "plain_sample_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "input_buffer.h"
#include "plain_records.h"
#include "platform.h"

namespace flux {

std::string_view PlainSamples::record(std::size_t i) const {
    const std::uint32_t from = i == 0 ? 0 : ends[i - 1];
    std::size_t length = ends[i] - from - 1;
    if (length > 0 && bytes[from + length - 1] == '\r') --length;
    return {bytes + from, length};
}

namespace {

struct Block {
    const PlainSampleShape* shape = nullptr;
    std::size_t room = 0;              // records its columns hold
    std::vector<char> bytes;           // BLOCK_BYTES, of which `size` hold whole records
    std::size_t size = 0;
    std::vector<double> values;        // kept columns of `room`
    std::vector<std::uint32_t> ends;   // with records
    std::vector<int> measures;         // with a measure
    std::size_t records = 0, used = 0;  // plain records parsed, and their bytes
    Batch batch;
    PlainSamples samples;
};

void parse_block(void* context, int, int) {
    Block& b = *static_cast<Block*>(context);
    double* columns[MOST_PLAIN_VALUES] = {};
    for (int k = 0; k < b.shape->kept; ++k) columns[k] = b.values.data() + static_cast<std::size_t>(k) * b.room;
    b.records = read_plain_records(b.bytes.data(), b.bytes.data() + b.size, b.shape->values, columns, b.room,
                                   b.used, b.shape->records ? b.ends.data() : nullptr);
    if (b.shape->records && b.shape->measure != nullptr) {
        b.samples.bytes = b.bytes.data();
        b.samples.ends = b.ends.data();
        for (std::size_t i = 0; i < b.records; ++i) b.measures[i] = b.shape->measure(b.samples.record(i));
    }
}

// Moves the next whole records, BLOCK_BYTES of them at most, into the block:
// the bytes the file holds first, then straight from the system, so that
// most bytes are copied once. What follows the last whole record goes back
// in front of the unread bytes. False, with nothing moved, when no whole
// record lies within reach. Never fatal: a failed read is reported by the
// read that needs those bytes.
bool cut_whole_records(InputFile* f, Block& b) {
    char* const block = b.bytes.data();
    std::size_t n = std::min(BLOCK_BYTES, f->end - f->begin);
    std::memcpy(block, f->buffer.data() + f->begin, n);
    f->begin += n;
    const bool took_all_held = f->begin == f->end;
    bool read_some = false;
    while (n < BLOCK_BYTES && took_all_held && !f->at_eof && !f->read_error) {
        const std::ptrdiff_t k = platform::read_file(f->file, block + n, BLOCK_BYTES - n);
        if (k < 0) {
            f->read_error = true;
        } else if (k == 0) {
            f->at_eof = true;
        } else {
            n += static_cast<std::size_t>(k);
            read_some = true;
        }
    }
    std::size_t reach = n;
    while (reach > 0 && block[reach - 1] != '\n') --reach;
    const std::size_t tail = n - reach;
    if (!read_some) {
        f->begin -= tail;  // still in the buffer
    } else {
        // The buffer is empty and has room for a block (made so with the reader).
        std::memcpy(f->buffer.data(), block + reach, tail);
        f->begin = 0;
        f->end = tail;
    }
    b.size = reach;
    return reach > 0;
}

// Bytes to go back in front of the file's unread ones, in this order.
struct Stretch {
    const char* bytes;
    std::size_t size;
};

// Puts the stretches back in front of the unread bytes; the buffer's room for
// them was reserved with the reader.
void put_back(InputFile* f, const std::vector<Stretch>& stretches) {
    std::size_t n = 0;
    for (const Stretch& p : stretches) n += p.size;
    if (n <= f->begin) {
        f->begin -= n;
    } else {
        const std::size_t held = f->end - f->begin;
        if (f->buffer.size() < n + held) f->buffer.resize(n + held);
        std::memmove(f->buffer.data() + n, f->buffer.data() + f->begin, held);
        f->begin = 0;
        f->end = n + held;
    }
    std::size_t at = f->begin;
    for (const Stretch& p : stretches) {
        std::memcpy(f->buffer.data() + at, p.bytes, p.size);
        at += p.size;
    }
}

constexpr std::size_t NOT_STOPPED = static_cast<std::size_t>(-1);

}  // namespace

// Blocks form a ring: the one last taken, then those in flight, oldest first.
struct PlainSampleReader::State {
    Team& team;
    InputFile* file;
    PlainSampleShape shape;
    std::size_t depth;
    bool off;                          // never cut: the caller reads every sample
    std::vector<Block> blocks;         // depth + 1
    std::vector<Stretch> stretches;         // room for a put back
    std::size_t first = 0;             // oldest in flight
    std::size_t in_flight = 0;
    bool cut_done = false;             // nothing more can be cut until the caller reads on
    std::size_t stopped = NOT_STOPPED;  // where the last block taken stopped short

    State(Team& t, InputFile* f, const PlainSampleShape& s)
        : team(t), file(f), shape(s), depth(t.threads() > 1 ? std::max<std::size_t>(s.depth, 1) : 1),
          off(s.plain_files_only && !platform::file_status(f->file).regular) {
        shape.values = std::clamp(shape.values, 1, MOST_PLAIN_VALUES);
        shape.kept = std::clamp(shape.kept, 0, shape.values);
        if (off) return;
        const std::size_t room = BLOCK_BYTES / (2 * static_cast<std::size_t>(shape.values)) + 1;
        blocks = std::vector<Block>(depth + 1);
        for (Block& b : blocks) {
            b.shape = &shape;
            b.room = room;
            b.bytes.assign(BLOCK_BYTES, '\0');
            b.values.assign(static_cast<std::size_t>(shape.kept) * room, 0.0);
            if (shape.records) b.ends.assign(room, 0);
            if (shape.records && shape.measure != nullptr) b.measures.assign(room, 0);
        }
        stretches.reserve(depth + 1);
        if (file->buffer.size() < BLOCK_BYTES) file->buffer.resize(BLOCK_BYTES);
        file->buffer.reserve(file->buffer.size() + (depth + 1) * BLOCK_BYTES);
    }
    ~State() { drop_in_flight(); }

    Block& at(std::size_t i) { return blocks[(first + i) % blocks.size()]; }
    Block& last_taken() { return blocks[(first + blocks.size() - 1) % blocks.size()]; }
    void drop_in_flight() {
        for (std::size_t i = 0; i < in_flight; ++i) team.drop(at(i).batch);
    }

    void cut_ahead() {
        while (!cut_done && in_flight < depth) {
            Block& b = at(in_flight);
            if (!cut_whole_records(file, b)) {
                cut_done = true;
                return;
            }
            ++in_flight;
            team.post(b.batch, &parse_block, &b, 0);
        }
    }

    // The oldest block in flight, parsed. A caller that helps parses later
    // blocks no thread has started while a worker holds the oldest.
    Block& take_oldest() {
        Block& oldest = at(0);
        if (shape.caller_helps)
            team.wait(oldest.batch, blocks.data(), blocks.data() + blocks.size());
        else
            team.wait(oldest.batch);
        first = (first + 1) % blocks.size();
        --in_flight;
        return oldest;
    }

    // Gives back the last block taken from `from` on and every block cut
    // after it: the file reads on from there.
    void give_back(std::size_t from) {
        drop_in_flight();
        stretches.clear();
        const Block& taken = last_taken();
        if (from < taken.size) stretches.push_back({taken.bytes.data() + from, taken.size - from});
        for (std::size_t i = 0; i < in_flight; ++i) stretches.push_back({at(i).bytes.data(), at(i).size});
        put_back(file, stretches);
        in_flight = 0;
        stopped = NOT_STOPPED;
        cut_done = false;
    }
};

PlainSampleReader::PlainSampleReader(Team& team, InputFile* file, const PlainSampleShape& shape)
    : state_(std::make_unique<State>(team, file, shape)) {}

PlainSampleReader::~PlainSampleReader() = default;

const PlainSamples* PlainSampleReader::next() {
    State& s = *state_;
    if (s.off) return nullptr;
    if (s.stopped != NOT_STOPPED) {
        s.give_back(s.stopped);
        return nullptr;
    }
    s.cut_ahead();
    if (s.in_flight == 0) {
        s.cut_done = false;  // the caller's reads go on; then blocks are cut again
        return nullptr;
    }
    Block& b = s.take_oldest();
    if (b.used < b.size) {
        if (b.records == 0) {
            s.give_back(0);
            return nullptr;
        }
        s.stopped = b.used;
    }
    PlainSamples& out = b.samples;
    out.count = b.records;
    for (int k = 0; k < s.shape.kept; ++k) out.columns[k] = b.values.data() + static_cast<std::size_t>(k) * b.room;
    out.bytes = b.bytes.data();
    out.ends = s.shape.records ? b.ends.data() : nullptr;
    out.measures = b.measures.empty() ? nullptr : b.measures.data();
    return &out;
}

}  // namespace flux
