// The console pause: prompts " Enter a command, or press Enter to continue",
// reads a line; an empty line (or the end of standard input) goes on, any
// other line is run by the command interpreter (platform::run_command) and
// the prompt repeats; the console events stay in force while it runs. A line
// is read up to 1024 characters; the rest of a longer one is passed over.
#pragma once

namespace flux {

void pause_for_user();

}  // namespace flux
