/*
 * Reads and writes WAV files through libsndfile, converting between libsndfile's interleaved
 * frames and TAudio's one vector per channel. Both functions hold the open file in a unique_ptr
 * whose deleter calls sf_close, so every return path closes it. On failure both return false and
 * leave a reason, prefixed by the path, in Error.
 */
#include "tools/common/audio_file.h"

#include <sndfile.h>

#include <memory>

namespace kestrel::tools {

namespace {
// Deleter for TSndFile; the unique_ptr does not call it for a null handle, so a failed sf_open
// needs no close.
struct TCloser {
  void operator()(SNDFILE* F) const { sf_close(F); }
};
using TSndFile = std::unique_ptr<SNDFILE, TCloser>;
}  // namespace

bool ReadAudioFile(const std::string& Path, TAudio& Audio, std::string& Error) {
  SF_INFO info{};
  // On a read, sf_open fills info with the channel count, sample rate and frame count that the
  // rest of the function relies on.
  TSndFile file(sf_open(Path.c_str(), SFM_READ, &info));
  if (!file) {
    // No handle exists after a failed open, so the null argument asks libsndfile for the error of
    // that last failed open.
    Error = Path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.frames < 0) {
    Error = Path + ": no audio";
    return false;
  }
  const size_t channels = static_cast<size_t>(info.channels);
  // One float per sample of every channel, e.g. 1000 stereo frames take 2000 floats.
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * channels);
  // got may fall short of info.frames; the channels are sized to got, so a short read yields
  // shorter audio, not trailing zeros.
  const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), info.frames);
  Audio.SampleRate = info.samplerate;
  Audio.Channels.assign(channels, std::vector<float>(static_cast<size_t>(got)));
  for (size_t f = 0; f < static_cast<size_t>(got); ++f)
    for (size_t c = 0; c < channels; ++c) Audio.Channels[c][f] = interleaved[f * channels + c];
  return true;
}

bool WriteAudioFile(const std::string& Path, const TAudio& Audio, int Bits, std::string& Error) {
  // Frames() measures only the first channel, so every channel must hold at least that many
  // samples.
  if (Audio.Channels.empty()) {
    Error = "nothing to write";
    return false;
  }
  SF_INFO info{};
  info.samplerate = Audio.SampleRate;
  info.channels = static_cast<int>(Audio.Channels.size());
  // Float data goes in the extensible header, which readers expect for
  // anything beyond plain integer PCM.
  info.format = Bits == 16   ? SF_FORMAT_WAV | SF_FORMAT_PCM_16
                : Bits == 24 ? SF_FORMAT_WAV | SF_FORMAT_PCM_24
                             : SF_FORMAT_WAVEX | SF_FORMAT_FLOAT;
  TSndFile file(sf_open(Path.c_str(), SFM_WRITE, &info));
  if (!file) {
    Error = Path + ": " + sf_strerror(nullptr);
    return false;
  }
  // Integer files clip rather than wrap.
  sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const size_t channels = Audio.Channels.size(), frames = Audio.Frames();
  std::vector<float> interleaved(frames * channels);
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < channels; ++c) interleaved[f * channels + c] = Audio.Channels[c][f];
  // A partial write counts as failure; the reason now comes from the open handle.
  if (sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames)) {
    Error = Path + ": " + sf_strerror(file.get());
    return false;
  }
  return true;
}

}  // namespace kestrel::tools
