/*
 * Turns the argument list into one BatchOptions. Folder names are gathered in order, and help or
 * version is answered at once. An unknown option, a bad --jobs value or an empty folder list
 * becomes a refusal that carries its reason.
 */
#include "batch_options.h"

namespace flux_batch {

namespace {

// A whole positive number of at most six digits, or 0.
unsigned positive(const std::string& text) {
    // The six-digit cap keeps the value at or below 999999, so the sum below cannot overflow. "0"
    // also yields 0, and the caller refuses that.
    if (text.empty() || text.size() > 6) return 0;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

BatchOptions refused(std::string why) {
    BatchOptions o;
    o.action = BatchOptions::Action::refuse;
    o.refusal = std::move(why);
    return o;
}

}  // namespace

BatchOptions parse_options(const std::vector<std::string>& arguments) {
    BatchOptions options;
    bool options_end = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string& a = arguments[k];
        if (options_end || a.empty() || a[0] != '-') {
            options.folders.push_back(a);
        } else if (a == "--") {
            options_end = true;
        } else if (a == "--help" || a == "-h") {
            options.action = BatchOptions::Action::help;
            return options;
        } else if (a == "--version") {
            options.action = BatchOptions::Action::version;
            return options;
        } else if (a == "--jobs" || a == "-j" || a.rfind("--jobs=", 0) == 0) {
            std::string value;
            // Only the "--jobs=N" form has '=' at index 6 past a longer name. "--jobs" and "-j"
            // take the next argument instead. When none follows, the value stays empty and is
            // refused.
            if (a.size() > 7 && a[6] == '=') value = a.substr(7);
            else if (k + 1 < arguments.size()) value = arguments[++k];
            options.jobs = positive(value);
            if (options.jobs == 0) return refused("--jobs takes a whole number from 1, not \"" + value + "\"");
        } else {
            return refused("unknown option \"" + a + "\"");
        }
    }
    if (options.folders.empty()) return refused("no deployment folder given");
    return options;
}

}  // namespace flux_batch
