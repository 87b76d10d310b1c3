#pragma once
// vorsel-compose --from-midi and --to-midi.
#include <optional>
#include <string>
#include <vector>

namespace vorsel::midi {

// Runs the command when the arguments ask for a MIDI conversion and returns
// its exit status; nullopt for any other command.
std::optional<int> runMidiCommand(const std::vector<std::string>& args);

extern const char* const kMidiUsage;

}  // namespace vorsel::midi
