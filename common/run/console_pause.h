// The console pause: prompts " Enter a command, or press Enter to continue",
// reads a line; an empty line (or the end of standard input) goes on, any
// other line is run by the command interpreter (platform::run_command) and
// the prompt repeats; the console events stay in force while it runs. A line
// is read up to 1024 characters; the rest of a longer one is passed over.
//
// When standard input is the series being read (`zcat raw.gz | scrubber` with
// the series named /dev/stdin, or `scrubber < raw.dat`), its lines are data,
// never commands: the prompt is written and the run goes on without reading a
// line, as at the end of standard input.
//   pause_for_user(false), input "touch x\n\n"  -> two prompts, x made
//   pause_for_user(true),  input "touch x\n\n"  -> one prompt, nothing read
#pragma once

namespace flux {

void pause_for_user(bool standard_input_is_series);

}  // namespace flux
