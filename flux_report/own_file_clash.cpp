/*
 * Compares the report's own output files with the run's files by file identity and formats the
 * message for a clash. The run files' identities are taken once. Each own file is then checked
 * against all of them in order, so the first own file with any match is returned, paired with the
 * first run file it matches.
 */
#include "own_file_clash.h"

#include "run_files.h"

namespace flux_report {

std::optional<OwnFileClash> find_own_file_clash(const std::vector<flux::RunFile>& own,
                                                const std::vector<flux::RunFile>& run) {
    std::vector<flux::platform::NameIdentity> run_ids;
    for (const flux::RunFile& r : run) run_ids.push_back(flux::identify_file(r.name));
    for (const flux::RunFile& o : own) {
        const flux::platform::NameIdentity id = flux::identify_file(o.name);
        for (std::size_t k = 0; k < run.size(); ++k)
            if (flux::same_file(id, run_ids[k])) return OwnFileClash{&o, &run[k]};
    }
    return std::nullopt;
}

std::string own_file_clash_text(const OwnFileClash& clash) {
    // The blank-trimmed name is used both as printed and for the full path in the message.
    const std::string own_name(flux::trim_blanks(clash.own->name));
    return clash.own->description + " " + own_name + " (" + flux::full_path(own_name) + ") is " +
           clash.run->description + " \"" + std::string(flux::trim_blanks(clash.run->name)) + "\"; nothing written";
}

}  // namespace flux_report
