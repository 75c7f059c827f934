// Runs of plain records read by pieces side by side: the stretch of a file
// held ahead is cut at record ends into pieces of about equal bytes, which
// threads parse at once (plain_records.h). After a record that is not plain,
// the samples go one after the other through the free-form reader for a
// while, so a file of such records does not pay a round per record. Every
// reader that parses a series this way (the despiking program's, the
// checking program's) takes these measures and this cut.
//   held "1 2\n3 4\n5 6\n", whole 12, two pieces -> [0, 8) and [8, 12)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace flux {

// Bytes of the held stretch each piece reads in one round.
constexpr std::size_t PIECE_BYTES = 256 * 1024;
// Samples read one after the other after a record that is not plain.
constexpr std::int32_t ONE_BY_ONE_SAMPLES = 4096;

// Cuts held[0, whole) into pieces.size() stretches that end at record ends,
// setting each piece's `from` and `to`; whole ends at a record end.
template <class Piece>
void cut_at_record_ends(std::string_view held, std::size_t whole, std::vector<Piece>& pieces) {
    std::size_t at = 0;
    const std::size_t count = pieces.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t to = whole;
        if (i + 1 < count) {
            const std::size_t aim = std::max(at, whole / count * (i + 1));
            const std::size_t nl = held.find('\n', aim);
            to = nl == std::string_view::npos || nl >= whole ? whole : nl + 1;
        }
        pieces[i].from = at;
        pieces[i].to = to;
        at = to;
    }
}

}  // namespace flux
