#pragma once
// Standard MIDI files (formats 0 and 1, tempo map, SMPTE time) read into
// channel messages at times in seconds, and the built-in demo phrase.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::tools {

struct TTimedMidi {
  double Seconds = 0.0;
  uint8_t Bytes[3] = {};
};

// False with a reason in Error for data that is not a MIDI file; a damaged
// track ends where the damage starts and keeps what came before it.
bool ParseMidiFile(const std::vector<uint8_t>& Data, std::vector<TTimedMidi>& Events, std::string& Error);

// A short phrase on channel 1: an arpeggio, then a held chord.
std::vector<TTimedMidi> DemoPhrase();

}  // namespace kestrel::tools
