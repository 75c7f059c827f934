#include "cospectra_scanner.h"

#include <algorithm>
#include <vector>

#include "cospectra.h"
#include "scan_kernel.h"

namespace flux {

namespace {

// Intervals whose places in the table are taken at the start (about ten days of 900 s intervals).
constexpr std::size_t FIRST_INTERVALS = 1024;

// What every piece of every set of lanes reads: fixed for the run.
struct ScanSettings {
    std::int32_t n;
    RateDivider divider;
    std::vector<std::int32_t> ladder;
    std::vector<std::size_t> piece_start;  // piece p scans windows piece_start[p] .. piece_start[p + 1] - 1
    InstructionSet set;
    std::vector<ScanScratch> scratch;      // one per thread of the team
};

struct Held {
    ScanSettings* settings;
    IntervalLanes lanes;
    std::vector<std::int32_t> interval;  // interval number of each filled lane
    Batch batch;                         // its pieces not scanned yet
};

// A job of the team: piece p of a set of lanes, with the working room of the thread's slot.
// Pieces of a set of lanes write disjoint windows of its results.
void scan_piece(void* context, int piece, int slot) {
    Held& h = *static_cast<Held*>(context);
    ScanSettings& s = *h.settings;
    const auto p = static_cast<std::size_t>(piece);
    scan_lanes_windows(h.lanes, s.n, s.divider, s.ladder, s.piece_start[p], s.piece_start[p + 1],
                       s.scratch[static_cast<std::size_t>(slot)], h.lanes.out.data(), s.set);
}

}  // namespace

struct CospectraScanner::State {
    Team& team;
    double rate;
    ScanSettings settings;
    std::vector<std::unique_ptr<Held>> held;
    std::vector<Held*> free, in_flight;  // in_flight in the order submitted
    Held* filling = nullptr;
    std::vector<double> mean_times;
    std::vector<std::vector<double>> table;  // table[interval][m]
    std::vector<std::vector<double>> ready;  // columns made for the set being filled

    State(Team& t, std::int32_t n, double r) : team(t), rate(r) {
        const int threads = team.threads();
        settings.n = n;
        settings.divider = make_rate_divider(r);
        settings.ladder = scan_window_ladder(r, n);
        // As many pieces as threads, so that the last set of the run is shared too.
        settings.piece_start = scan_pieces(settings.ladder, n, threads);
        settings.set = best_instruction_set();
        const std::size_t windows = settings.ladder.size();
        for (int i = 0; i < threads; ++i) settings.scratch.push_back(make_scan_scratch(n, windows));
        // One set of lanes filling, one waiting and one being scanned keep every thread busy.
        const int sets = threads > 1 ? 3 : 1;
        for (int b = 0; b < sets; ++b) {
            auto h = std::make_unique<Held>();
            h->settings = &settings;
            h->lanes = make_interval_lanes(n, windows);
            h->interval.reserve(SCAN_LANES);
            free.push_back(h.get());
            held.push_back(std::move(h));
        }
        in_flight.reserve(held.size());
        // The first set's columns and room for a run of intervals are made
        // now: once the headings are out, the first records follow before
        // memory is asked for again.
        table.reserve(FIRST_INTERVALS);
        mean_times.reserve(FIRST_INTERVALS);
        make_columns();
    }

    // Columns for the intervals of the next set, made when it starts filling.
    void make_columns() {
        while (ready.size() < SCAN_LANES) ready.emplace_back(settings.ladder.size(), 0.0);
    }

    ~State() {
        for (Held* h : in_flight) team.drop(h->batch);
    }

    void submit(Held* h) {
        in_flight.push_back(h);
        const int pieces = static_cast<int>(settings.piece_start.size()) - 1;
        for (int p = 0; p < pieces; ++p) team.post(h->batch, &scan_piece, h, p);
    }

    // Waits for the oldest set in flight (making its waiting pieces) and
    // moves its results into the table.
    void collect_oldest() {
        Held* h = in_flight.front();
        team.wait(h->batch);
        in_flight.erase(in_flight.begin());
        const std::size_t windows = settings.ladder.size();
        for (std::size_t lane = 0; lane < h->interval.size(); ++lane) {
            std::vector<double>& column = table[static_cast<std::size_t>(h->interval[lane])];
            for (std::size_t m = 0; m < windows; ++m) column[m] = h->lanes.out[m * SCAN_LANES + lane];
        }
        h->interval.clear();
        free.push_back(h);
    }
};

CospectraScanner::CospectraScanner(Team& team, std::int32_t n, double rate)
    : state_(std::make_unique<State>(team, n, rate)) {}

CospectraScanner::~CospectraScanner() = default;

void CospectraScanner::add_interval(const double* z, const double* o2, double mean_time) {
    State& s = *state_;
    if (s.filling == nullptr) {
        if (s.free.empty()) s.collect_oldest();
        s.make_columns();
        s.filling = s.free.back();
        s.free.pop_back();
    }
    Held& h = *s.filling;
    const auto lane = h.interval.size();
    h.interval.push_back(static_cast<std::int32_t>(s.table.size()));
    s.table.push_back(std::move(s.ready.back()));
    s.ready.pop_back();
    s.mean_times.push_back(mean_time);
    put_scan_interval(h.lanes, static_cast<int>(lane), z, o2, s.settings.n);
    if (h.interval.size() == SCAN_LANES) {
        s.submit(s.filling);
        s.filling = nullptr;
    }
}

const std::vector<std::vector<double>>& CospectraScanner::finish() {
    State& s = *state_;
    // Unused lanes hold an earlier interval's values or zeros; their results are dropped.
    if (s.filling != nullptr && !s.filling->interval.empty()) {
        s.submit(s.filling);
        s.filling = nullptr;
    }
    while (!s.in_flight.empty()) s.collect_oldest();
    return s.table;
}

void CospectraScanner::finish_and_write(OutputFile* file) {
    finish();
    write_cospectra(file, state_->mean_times, state_->table, state_->settings.ladder, state_->rate);
}

}  // namespace flux
