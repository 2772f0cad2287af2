// Mono 32-bit float WAV files: stream values are kept exactly, including
// those far outside -1..1 (the RMS detector's -1000 for silence).
#pragma once

#include <string>
#include <vector>

namespace kestrel::pwm_host {

// Reads the first channel; false with a reason in *error on failure.
bool ReadWav(const std::string& path, std::vector<float>* samples, int* sample_rate,
             std::string* error);
bool WriteWav(const std::string& path, const std::vector<float>& samples, int sample_rate,
              std::string* error);

}  // namespace kestrel::pwm_host
