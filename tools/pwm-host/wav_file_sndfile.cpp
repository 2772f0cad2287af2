#include <sndfile.h>

#include <memory>

#include "tools/pwm-host/wav_file.h"

namespace kestrel::pwm_host {
namespace {

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

}  // namespace

bool ReadWav(const std::string& path, std::vector<float>* samples, int* sample_rate,
             std::string* error) {
  SF_INFO info{};
  SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.frames < 0) {
    if (error) *error = "no audio in " + path;
    return false;
  }
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), info.frames);
  samples->assign(static_cast<std::size_t>(read), 0.0f);
  for (sf_count_t i = 0; i < read; ++i) (*samples)[static_cast<std::size_t>(i)] = interleaved[static_cast<std::size_t>(i * info.channels)];
  *sample_rate = info.samplerate;
  return true;
}

bool WriteWav(const std::string& path, const std::vector<float>& samples, int sample_rate,
              std::string* error) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SndfilePtr file(sf_open(path.c_str(), SFM_WRITE, &info));
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  const auto frames = static_cast<sf_count_t>(samples.size());
  if (sf_writef_float(file.get(), samples.data(), frames) != frames) {
    if (error) *error = sf_strerror(file.get());
    return false;
  }
  return true;
}

}  // namespace kestrel::pwm_host
