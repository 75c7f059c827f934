/*
 * Checks, before a run, that none of the batch's own output files is the same file as one a
 * deployment folder reads or writes. It takes file names from fixed columns of chosen
 * configuration records, using the shared record tables for column and width. Each name is joined
 * to its folder, and files are compared by identity rather than by path text. in_folder and
 * configured_name also place per-folder files for the rest of the batch.
 */
#include "own_files.h"

#include <string_view>

#include "configuration_records.h"
#include "file_aliases.h"
#include "folder_chain.h"

namespace flux_batch {

namespace {

// The records of the configuration that name files.
constexpr int NAME_RECORDS[] = {4, 19, 29, 32};

// Where a record's name stands, from the shared record table; nullptr for a
// record that holds no name.
const flux::ConfigurationRecord* name_field(int record) {
    // The scrubber table is searched first, so a record listed as text in both tables takes the
    // scrubber's column and width.
    for (const flux::ConfigurationRecord& r : flux::SCRUBBER_RECORDS)
        if (r.record == record && r.kind == flux::RecordValue::text) return &r;
    for (const flux::ConfigurationRecord& r : flux::FLUX_RECORDS)
        if (r.record == record && r.kind == flux::RecordValue::text) return &r;
    return nullptr;
}

// The files every run makes or reads under fixed names.
constexpr const char* FIXED_FILES[] = {"ConfigTAVRIN.Dat", "WARNING_LOG.DAT", "cumflux.out", "cumfluxSHIFT.out",
                                       "Cospectra.out", "flux_report.html", "flux_report.html.partial",
                                       "flux_summary.csv", "flux_summary.csv.partial", "ROTATE",
                                       "rotation.dat"};

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

bool absolute(const std::string& name) {
    // Counts as absolute a leading slash or backslash, or a colon in second place as in "C:data";
    // such names are used as they stand.
    return (!name.empty() && (name[0] == '/' || name[0] == '\\')) || (name.size() > 1 && name[1] == ':');
}

}  // namespace

std::string configured_name(const std::string& configuration_text, int record) {
    std::string_view rest(configuration_text);
    for (int k = 1; k < record; ++k) {
        const std::size_t end = rest.find('\n');
        // A configuration with fewer lines than the record, or an unread "" text, gives "".
        if (end == std::string_view::npos) return "";
        rest.remove_prefix(end + 1);
    }
    std::string_view line = rest.substr(0, rest.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const flux::ConfigurationRecord* field = name_field(record);
    // A line that ends before the field's first column yields "". One that ends inside the field
    // gives just the part present, since substr stops at the end.
    if (field == nullptr || line.size() < static_cast<std::size_t>(field->column)) return "";
    return trimmed(line.substr(static_cast<std::size_t>(field->column - 1), static_cast<std::size_t>(field->width)));
}

std::vector<std::string> configured_names(const std::string& configuration_text) {
    std::vector<std::string> names;
    for (int record : NAME_RECORDS) {
        std::string name = configured_name(configuration_text, record);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return absolute(name) ? name : folder + "/" + name;
}

std::optional<std::string> own_file_clash(const std::vector<std::string>& folders,
                                          const std::vector<std::string>& configurations) {
    std::vector<std::string> own{SUMMARY_FILE, INDEX_FILE, std::string(SUMMARY_FILE) + TEMPORARY_SUFFIX,
                                 std::string(INDEX_FILE) + TEMPORARY_SUFFIX};
    for (const std::string& folder : folders) {
        own.push_back(in_folder(folder, FOLDER_LOG_FILE));
        own.push_back(in_folder(folder, std::string(FOLDER_LOG_FILE) + TEMPORARY_SUFFIX));
        // Written when the tilt correction's output is switched in.
        own.push_back(in_folder(folder, std::string("ConfigTAVRIN.Dat") + TEMPORARY_SUFFIX));
    }
    std::vector<flux::platform::NameIdentity> own_ids;
    // Each own file's identity is taken once, then compared with every candidate path of every
    // folder.
    for (const std::string& o : own) own_ids.push_back(flux::identify_file(o));
    for (std::size_t f = 0; f < folders.size(); ++f) {
        std::vector<std::string> files(std::begin(FIXED_FILES), std::end(FIXED_FILES));
        // The guard lets configurations be shorter than folders; missing or empty text adds no
        // names, leaving only the fixed ones.
        if (f < configurations.size())
            for (const std::string& n : configured_names(configurations[f])) files.push_back(n);
        for (const std::string& n : files) {
            const std::string path = in_folder(folders[f], n);
            const flux::platform::NameIdentity id = flux::identify_file(path);
            // The first clash found is returned, so one run reports a single clash.
            for (std::size_t k = 0; k < own.size(); ++k)
                if (flux::same_file(own_ids[k], id))
                    return "the batch's " + own[k] + " is " + path + ", a file of the deployment " + folders[f] +
                           "; nothing run";
        }
    }
    return std::nullopt;
}

}  // namespace flux_batch
