// After the tilt correction, TAVRIN and the report must read its output, but
// both read the series record 29 names, which is also what the correction
// reads. So for those two steps the folder's ConfigTAVRIN.Dat names the
// output in record 29 (columns 24-43), and afterwards gets its own bytes back.
//   record 29 "Flux input file        clean.dat           ! note"
//     with "rot.dat" -> "Flux input file        rot.dat             ! note"
// Every other byte, line ends included, stays.
#pragma once

#include <optional>
#include <string>

namespace flux_batch {

// nullopt when there is no record 29 or the name is empty or longer than 20 characters.
std::optional<std::string> with_flux_input(const std::string& configuration_text, const std::string& series);

}  // namespace flux_batch
