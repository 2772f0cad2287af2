/*
 * Parses Standard MIDI File bytes into channel messages timed in seconds, and builds the built-in
 * demo phrase. TReader gives bounds-checked big-endian reads over a byte range. ParseMidiFile
 * checks the header, then hands each track chunk to ReadTrack on its own reader, and every track
 * adds tick-stamped channel messages and tempo changes to one shared list. That list is
 * stable-sorted by tick and walked once, turning ticks into seconds with whatever tempo is in
 * force. Damage inside a track ends only that track, and the events read before it are kept.
 */
#include "tools/kestrel-host/midi_file.h"

#include <algorithm>

namespace kestrel::tools {

namespace {

// Bounds-checked big-endian reader over one chunk.
class TReader {
 public:
  // End points one past the last byte, and every read checks P against it.
  TReader(const uint8_t* Data, size_t Size) : P(Data), End(Data + Size) {}
  bool AtEnd() const { return P >= End; }
  size_t Left() const { return static_cast<size_t>(End - P); }
  bool Byte(uint8_t& B) {
    if (P >= End) return false;
    B = *P++;
    return true;
  }
  bool Peek(uint8_t& B) const {
    if (P >= End) return false;
    B = *P;
    return true;
  }
  bool Skip(size_t N) {
    if (N > Left()) return false;
    P += N;
    return true;
  }
  // Big-endian, e.g. bytes 0x01 0xE0 give 480. When the data runs out it returns false with V
  // partly read.
  bool Uint(int Bytes, uint32_t& V) {
    V = 0;
    for (int i = 0; i < Bytes; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      V = (V << 8) | b;
    }
    return true;
  }
  // Variable-length quantity: at most four bytes.
  bool VarLen(uint32_t& V) {
    V = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      // Seven bits per byte, high bit meaning more follow: 0x81 0x40 gives (1 << 7) | 0x40 = 192.
      // A fourth byte that still has its high bit set makes it fail.
      V = (V << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  const uint8_t* Here() const { return P; }

 private:
  const uint8_t* P;
  const uint8_t* End;
};

// Either a tempo change (IsTempo, Tempo set, Bytes unused) or a channel message (a status byte and
// up to two data bytes).
struct TTickEvent {
  uint64_t Tick;
  bool IsTempo;
  uint32_t Tempo;  // microseconds per quarter note
  uint8_t Bytes[3];
};

// Takes the reader by value, bounded to one track chunk. Status is kept between events (running
// status), so an event that starts with a data byte reuses the last channel status; meta and
// system exclusive events leave it unchanged.
void ReadTrack(TReader R, std::vector<TTickEvent>& Out) {
  uint64_t tick = 0;
  uint8_t status = 0;
  while (!R.AtEnd()) {
    uint32_t delta;
    if (!R.VarLen(delta)) return;
    tick += delta;
    uint8_t b;
    if (!R.Peek(b)) return;
    if (b & 0x80) {
      R.Byte(b);
      if (b == 0xFF) {  // meta
        uint8_t type;
        uint32_t len;
        // The length is checked against what is left before the tempo bytes are read through
        // Here(), so t[0..2] stay inside the chunk.
        if (!R.Byte(type) || !R.VarLen(len) || len > R.Left()) return;
        if (type == 0x51 && len == 3) {
          const uint8_t* t = R.Here();
          // E.g. 0x07 0xA1 0x20 is 500000 microseconds per quarter note, i.e. 120 BPM.
          Out.push_back({tick, true, (uint32_t(t[0]) << 16) | (uint32_t(t[1]) << 8) | t[2], {}});
        }
        R.Skip(len);
        if (type == 0x2F) return;  // end of track
        continue;
      }
      if (b == 0xF0 || b == 0xF7) {  // system exclusive: skipped
        uint32_t len;
        if (!R.VarLen(len) || !R.Skip(len)) return;
        continue;
      }
      // Any other 0xF1..0xFE status ends this track.
      if (b >= 0xF0) return;  // not allowed in files
      status = b;
    } else if (!status) {
      return;  // data byte without a running status
    }
    TTickEvent e{tick, false, 0, {status, 0, 0}};
    const uint8_t kind = status & 0xF0;
    // Program change and channel pressure take one data byte, the rest two. A data byte with its
    // high bit set ends the track.
    const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    for (int i = 0; i < dataBytes; ++i) {
      uint8_t d;
      if (!R.Byte(d) || (d & 0x80)) return;
      e.Bytes[1 + i] = d;
    }
    Out.push_back(e);
  }
}

}  // namespace

bool ParseMidiFile(const std::vector<uint8_t>& Data, std::vector<TTimedMidi>& Events, std::string& Error) {
  Events.clear();
  TReader r(Data.data(), Data.size());
  uint32_t magic, headerLen, format, tracks, division;
  if (!r.Uint(4, magic) || magic != 0x4D546864 || !r.Uint(4, headerLen) || headerLen < 6 || !r.Uint(2, format) ||
      !r.Uint(2, tracks) || !r.Uint(2, division) || !r.Skip(headerLen - 6)) {
    Error = "not a standard MIDI file";
    return false;
  }
  // A division of 0 would divide by zero in the tick-to-seconds conversion.
  if (format > 2 || division == 0) {
    Error = "unsupported MIDI file (format " + std::to_string(format) + ")";
    return false;
  }
  std::vector<TTickEvent> ticks;
  // At most tracks track chunks are read. Each chunk length is clipped to what is left, so a
  // truncated last track is read up to the end of the data.
  for (uint32_t t = 0; t < tracks && !r.AtEnd(); ++t) {
    uint32_t id, len;
    if (!r.Uint(4, id) || !r.Uint(4, len)) break;
    const size_t n = std::min<size_t>(len, r.Left());
    if (id == 0x4D54726B) ReadTrack(TReader(r.Here(), n), ticks);  // "MTrk"
    else --t;                                                       // unknown chunks do not count
    r.Skip(n);
  }
  // Tempo changes before notes at the same tick.
  std::stable_sort(ticks.begin(), ticks.end(), [](const TTickEvent& A, const TTickEvent& B) {
    // The sort is stable, so events of the same kind at one tick keep their track and file order.
    return A.Tick != B.Tick ? A.Tick < B.Tick : (A.IsTempo && !B.IsTempo);
  });
  double seconds = 0.0;
  uint64_t lastTick = 0;
  double secondsPerTick;
  const bool smpte = (division & 0x8000) != 0;
  if (smpte) {
    // The high byte holds minus the frames per second, the low byte the ticks per frame. E.g.
    // 0xE728 gives 25 fps and 40 ticks per frame, i.e. 1/1000 s per tick. Values that are not
    // positive give 0, so every event lands at 0 s.
    const int fps = -static_cast<int8_t>(division >> 8);
    const int perFrame = static_cast<int>(division & 0xFF);
    secondsPerTick = fps > 0 && perFrame > 0 ? 1.0 / (fps * perFrame) : 0.0;
  } else {
    // E.g. division 480 gives 0.5/480 ≈ 1.04 ms per tick, as a 500000 µs tempo would.
    secondsPerTick = 0.5 / division;  // 120 BPM until a tempo says otherwise
  }
  for (const auto& e : ticks) {
    // Time adds up piece by piece, so a tempo change affects only later ticks. E.g. at division
    // 480, 480 ticks at the default add 0.5 s, and after a 250000 µs tempo the next 480 ticks add
    // 0.25 s.
    seconds += static_cast<double>(e.Tick - lastTick) * secondsPerTick;
    lastTick = e.Tick;
    if (e.IsTempo) {
      // SMPTE time ignores tempo events, and a zero tempo is ignored.
      if (!smpte && e.Tempo > 0) secondsPerTick = e.Tempo * 1e-6 / division;
      continue;
    }
    TTimedMidi m;
    m.Seconds = seconds;
    std::copy(e.Bytes, e.Bytes + 3, m.Bytes);
    Events.push_back(m);
  }
  return true;
}

std::vector<TTimedMidi> DemoPhrase() {
  std::vector<TTimedMidi> v;
  auto note = [&](double On, double Off, uint8_t Key, uint8_t Velocity) {
    v.push_back({On, {0x90, Key, Velocity}});
    v.push_back({Off, {0x80, Key, 64}});
  };
  const uint8_t arpeggio[] = {60, 64, 67, 72, 67, 64};
  // Six notes 0.25 s apart, each 0.22 s long, with velocities cycling 90, 95, 100.
  for (int i = 0; i < 6; ++i) note(0.25 * i, 0.25 * i + 0.22, arpeggio[i], static_cast<uint8_t>(90 + 5 * (i % 3)));
  for (uint8_t key : {57, 60, 64, 69}) note(1.5, 2.75, key, 96);
  // The chord pushes each note's on and off together, so the events are sorted by time. The sort
  // is stable, so events at the same time keep their push order.
  std::stable_sort(v.begin(), v.end(), [](const auto& A, const auto& B) { return A.Seconds < B.Seconds; });
  return v;
}

}  // namespace kestrel::tools
