// What the checking program found, in the order found: each finding names
// where it stands (a record of ConfigTAVRIN.Dat, a line of a series) and says
// what the programs will do there. The status follows the worst finding:
//   nothing, or notes only  -> 0
//   a warning               -> 1   (the run goes on, but maybe not as meant)
//   a failure               -> 2   (a run would fail or produce nothing)
// Example:
//   Findings f;
//   f.warn("raw.dat line 9001", "\"NaN\" is not a number: scrubber stops reading here (9,000 samples)");
//   f.status() -> 1
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace flux_check {

enum class Level { note, warning, failure };

struct Finding {
    Level level = Level::note;
    std::string where;  // "ConfigTAVRIN.Dat record 33", "raw.dat line 9001", "raw.dat"
    std::string text;   // one or more sentences, plain words
};

class Findings {
public:
    void note(std::string where, std::string text) { add(Level::note, std::move(where), std::move(text)); }
    void warn(std::string where, std::string text) { add(Level::warning, std::move(where), std::move(text)); }
    void fail(std::string where, std::string text) { add(Level::failure, std::move(where), std::move(text)); }
    const std::vector<Finding>& all() const { return list_; }
    // 0, 1 or 2 as above.
    int status() const {
        int s = 0;
        for (const Finding& f : list_) s = std::max(s, f.level == Level::failure ? 2 : f.level == Level::warning ? 1 : 0);
        return s;
    }

private:
    void add(Level level, std::string where, std::string text) {
        list_.push_back({level, std::move(where), std::move(text)});
    }
    std::vector<Finding> list_;
};

}  // namespace flux_check
