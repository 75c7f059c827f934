// The command line of flux_batch:
//   flux_batch [--jobs N] FOLDER...     -> folders, jobs = N (0: as many as fit)
//   flux_batch --help | --version       -> answered, nothing run
//   flux_batch                          -> refused: no folder
//   flux_batch --jobs 0 a, --frobnicate -> refused, with the reason
// "--" ends the options, so a folder may begin with "-".
#pragma once

#include <string>
#include <vector>

namespace flux_batch {

struct BatchOptions {
    enum class Action { run, help, version, refuse } action = Action::run;
    std::string refusal;               // why, when refused
    unsigned jobs = 0;                 // 0: no limit of the user's
    std::vector<std::string> folders;  // as given
};

BatchOptions parse_options(const std::vector<std::string>& arguments);

}  // namespace flux_batch
