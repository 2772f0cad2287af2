/*
 * Reads and writes mono float sample files through the shared audio-file reader and writer,
 * passing their reason text through on failure.
 */
#include "tools/common/audio_file.h"
#include "tools/pwm-host/wav_file.h"

namespace kestrel::pwm_host {

bool ReadWav(const std::string& path, std::vector<float>* samples, int* sample_rate, std::string* error) {
  tools::TAudio audio;
  std::string reason;
  if (!tools::ReadAudioFile(path, audio, reason)) {
    if (error) *error = reason;
    return false;
  }
  *samples = audio.Channels.empty() ? std::vector<float>() : std::move(audio.Channels.front());
  *sample_rate = audio.SampleRate;
  return true;
}

bool WriteWav(const std::string& path, const std::vector<float>& samples, int sample_rate, std::string* error) {
  tools::TAudio audio;
  audio.SampleRate = sample_rate;
  audio.Channels.push_back(samples);
  std::string reason;
  // 32-bit float keeps stream values far outside -1..1 exactly.
  if (!tools::WriteAudioFile(path, audio, 32, reason)) {
    if (error) *error = reason;
    return false;
  }
  return true;
}

}  // namespace kestrel::pwm_host
