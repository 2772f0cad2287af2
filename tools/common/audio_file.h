#pragma once
// Audio files for the command-line tools: WAV through libsndfile, channels
// kept apart (one vector per channel).
#include <string>
#include <vector>

namespace kestrel::tools {

struct TAudio {
  int SampleRate = 44100;
  std::vector<std::vector<float>> Channels;
  size_t Frames() const { return Channels.empty() ? 0 : Channels.front().size(); }
};

// False with a reason in Error on failure.
bool ReadAudioFile(const std::string& Path, TAudio& Audio, std::string& Error);
// Bits: 16, 24 (integer PCM) or 32 (float, with the extensible header).
bool WriteAudioFile(const std::string& Path, const TAudio& Audio, int Bits, std::string& Error);

}  // namespace kestrel::tools
