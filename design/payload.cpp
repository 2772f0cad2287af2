/*
 * Locates, unpacks and repacks the compressed design appended to a library file. ExtractPayload
 * reads the little-endian length in the last four bytes, copies that many bytes before it,
 * unscrambles them with the four-byte key, inflates them and checks the design magic. PackPayload
 * does the reverse steps in the opposite order. Failures come back as reason texts, and allocation
 * failure during extraction or file reading is caught.
 */
#include "design/payload.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>

namespace kestrel {

void UnscramblePayload(std::span<uint8_t> Bytes) {
  // Byte arithmetic wraps modulo 256, so ScramblePayload undoes this exactly; the key index
  // restarts at the first payload byte.
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<uint8_t>(Bytes[i] - kPayloadKey[i % 4]);
}

void ScramblePayload(std::span<uint8_t> Bytes) {
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<uint8_t>(Bytes[i] + kPayloadKey[i % 4]);
}

bool InflateZlib(std::span<const uint8_t> In, std::vector<uint8_t>& Out, std::string& Error) {
  Out.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    Error = "zlib could not be initialised";
    return false;
  }
  // zlib counts in uInt; feed the input in slices so nothing overflows.
  size_t consumed = 0;
  uint8_t chunk[16384];
  int rc = Z_OK;
  // The loop ends at Z_STREAM_END; any input after the end of the zlib stream is ignored.
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && consumed < In.size()) {
      // A new slice of at most 1 MiB is handed over only once the previous one is used up.
      const size_t n = std::min<size_t>(In.size() - consumed, 1u << 20);
      z.next_in = const_cast<Bytef*>(In.data() + consumed);
      z.avail_in = static_cast<uInt>(n);
      consumed += n;
    }
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof chunk - z.avail_out;
    // Z_BUF_ERROR with output still counts as progress; without output it means the input ended
    // before the stream did.
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && produced > 0)) {
      Error = rc == Z_BUF_ERROR ? "compressed design is truncated"
                                : std::string("compressed design is corrupt (") + (z.msg ? z.msg : "zlib error") + ")";
      break;
    }
    // The limit is checked before appending, so Out never grows past kMaxDesignBytes.
    if (Out.size() + produced > kMaxDesignBytes) {
      Error = "inflated design is larger than the limit";
      break;
    }
    Out.insert(Out.end(), chunk, chunk + produced);
    // No output, no input left and no stream end means the data stops short.
    if (rc != Z_STREAM_END && produced == 0 && z.avail_in == 0 && consumed >= In.size()) {
      Error = "compressed design is truncated";
      break;
    }
  }
  inflateEnd(&z);
  // On any failure Out is emptied, so callers never see a partial design.
  if (!Error.empty()) Out.clear();
  return Error.empty();
}

std::vector<uint8_t> DeflateZlib(std::span<const uint8_t> In) {
  // compressBound gives the worst-case size; the vector is shrunk to the real one, and a failed
  // compress returns an empty vector.
  uLongf size = compressBound(static_cast<uLong>(In.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, In.data(), static_cast<uLong>(In.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
  out.resize(size);
  return out;
}

TPayloadResult ExtractPayload(std::span<const uint8_t> File) {
  TPayloadResult r;
  try {
    if (File.size() < 4) {
      r.Error = "no payload trailer: the file is shorter than 4 bytes";
      return r;
    }
    const uint8_t* t = File.data() + File.size() - 4;
    // For example, trailer bytes 10 00 00 00 give a length of 16.
    const uint32_t len = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
    if (len == 0) {
      r.Error = "no payload: the trailer length is 0";
      return r;
    }
    // Measured against File.size() - 4, the payload range stays inside the file and clear of the
    // trailer.
    if (len > File.size() - 4) {
      r.Error = "payload length " + std::to_string(len) + " is larger than the file";
      return r;
    }
    std::vector<uint8_t> scrambled(File.end() - 4 - len, File.end() - 4);
    UnscramblePayload(scrambled);
    std::vector<uint8_t> design;
    if (!InflateZlib(scrambled, design, r.Error)) return r;
    if (design.size() < 8 || std::memcmp(design.data(), kDesignMagic, 8) != 0) {
      r.Error = "the payload is not a design stream (wrong magic)";
      return r;
    }
    r.Design = std::move(design);
  } catch (const std::bad_alloc&) {
    r.Design.clear();
    r.Error = "out of memory while reading the payload";
  }
  return r;
}

bool ReadWholeFile(const std::string& Path, std::vector<uint8_t>& Out, std::string& Error) {
  Out.clear();
  try {
    // Opening at the end lets tellg report the size; seekg(0) rewinds for the read.
    std::ifstream f(Path, std::ios::binary | std::ios::ate);
    if (!f) {
      Error = "cannot open " + Path;
      return false;
    }
    const std::streamoff size = f.tellg();
    if (size < 0) {
      Error = "cannot read " + Path;
      return false;
    }
    Out.resize(static_cast<size_t>(size));
    f.seekg(0);
    if (size > 0 && !f.read(reinterpret_cast<char*>(Out.data()), size)) {
      Out.clear();
      Error = "cannot read " + Path;
      return false;
    }
    return true;
  } catch (const std::exception&) {
    Out.clear();
    Error = "cannot read " + Path;
    return false;
  }
}

TPayloadResult ReadPayloadFromFile(const std::string& Path) {
  TPayloadResult r;
  std::vector<uint8_t> file;
  if (!ReadWholeFile(Path, file, r.Error)) return r;
  return ExtractPayload(file);
}

std::vector<uint8_t> PackPayload(std::span<const uint8_t> Design) {
  std::vector<uint8_t> out = DeflateZlib(Design);
  ScramblePayload(out);
  const auto len = static_cast<uint32_t>(out.size());
  // The length is appended little-endian, the layout ExtractPayload reads.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(len >> (8 * i)));
  return out;
}

}  // namespace kestrel
