// kestrel-host: a command-line VST 2 host for any plug-in library.
//   info     names, IDs, channels, parameters and programs
//   render   MIDI (a file or the built-in phrase) through an instrument to WAV
//   process  a WAV file through an effect
//   snapshot the plug-in's panel, painted by its own editor after a few
//            blocks of silence, as PNG
//   edit     the plug-in's editor in a window
// Program and bank chunks can be loaded before and saved after any of them.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#ifdef _WIN32
#include <io.h>
// Used by ProgressBar so the bar is drawn only when stderr is a terminal, never into a redirected
// log.
#define KESTREL_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define KESTREL_ISATTY(f) isatty(fileno(f))
#endif

#include "engine/text.h"
#include "tools/common/audio_file.h"
#include "tools/common/png_file.h"
#include "tools/kestrel-host/midi_file.h"
#include "tools/kestrel-host/parameter_ranges.h"
#include "tools/kestrel-host/snapshot.h"
#include "tools/kestrel-host/vst_host.h"

namespace kt = kestrel::tools;

namespace {

// One set of options shared by every subcommand: main binds each subcommand's options to these
// fields, so options a subcommand does not register keep the defaults below. Program -1 keeps the
// plug-in's current program, and Seconds 0 means a length derived from the input or MIDI plus Tail
// (render, process) or no time limit (edit).
struct TOptions {
  std::string Plugin, Output, Input, Midi;
  double Rate = 44100.0;
  int Block = 512;
  double Seconds = 0.0, Tail = 1.0;
  int Bits = 24;
  int Program = -1;
  bool Accumulate = false;
  bool Units = false;  // -p values in the controls' own ranges
  std::vector<std::string> Params;
  std::string LoadBank, LoadProgram, SaveBank, SaveProgram;
  std::string Fonts;
};

// Reads the whole file in binary mode. It fails only when the file cannot be opened, so an empty
// file gives empty Data and true.
bool ReadBytes(const std::string& Path, std::vector<uint8_t>& Data) {
  std::ifstream f(Path, std::ios::binary);
  if (!f) return false;
  Data.assign(std::istreambuf_iterator<char>(f), {});
  return true;
}

// Creates or truncates the file. The stream state after the write is returned, so both a failed
// open and a failed write give false.
bool WriteBytes(const std::string& Path, const std::vector<uint8_t>& Data) {
  std::ofstream f(Path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
  return static_cast<bool>(f);
}

// Every user-facing error ends here with exit status 1, so callers never handle a failure return.
[[noreturn]] void Fail(const std::string& Message) {
  std::cerr << "kestrel-host: " << Message << "\n";
  std::exit(1);
}

// %g keeps range messages short, e.g. 1200.0 prints as "1200" and 0.5 as "0.5".
std::string Number(double V) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", V);
  return buf;
}

// Every parameter as "  3  Cutoff", for messages that must name them.
std::string ParameterList(const kt::TVstHost& Host) {
  std::string out;
  for (int i = 0; i < Host.Effect().numParams; ++i) out += "\n  " + std::to_string(i) + "  " + Host.ParamName(i);
  // With no parameters the list reads " (it has none)", so the error message is still a sentence.
  return out.empty() ? " (it has none)" : out;
}

// "INDEX=VALUE" or "NAME=VALUE" (the name in any case). VALUE is the host's
// 0..1, or with Units the control's own range, mapped as the plug-in maps it.
void ApplyParam(const kt::TVstHost& Host, const TOptions& O, const std::string& Setting) {
  // The split is at the last '=', so a name that contains '=' still parses: "A=B=0.5" gives the
  // key "A=B" and the value 0.5.
  const auto eq = Setting.rfind('=');
  if (eq == std::string::npos) Fail("parameter setting '" + Setting + "' is not NAME=VALUE");
  const std::string key = Setting.substr(0, eq);
  float value;
  try {
    size_t used = 0;
    value = std::stof(Setting.substr(eq + 1), &used);
    // stof stops at the first character it cannot use, so this check rejects settings like
    // "Cutoff=0.5x". The catch turns both stof's own exceptions and this one into one message.
    if (used != Setting.size() - eq - 1) throw std::invalid_argument("trailing text");
  } catch (...) {
    Fail("parameter value in '" + Setting + "' is not a number");
  }
  const int n = Host.Effect().numParams;
  int index = -1;
  // An all-digit key is an index. Keys of nine or more digits are set to n, so they fail as out of
  // range instead of overflowing stoi (e.g. "123456789012").
  if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos) {
    index = key.size() < 9 ? std::stoi(key) : n;
    if (index >= n) Fail("no parameter " + key + "; the plug-in has:" + ParameterList(Host));
  }
  // The name search runs only when no index was given. Names are compared trimmed and
  // case-insensitively, and the first match wins when names repeat.
  for (int i = 0; i < n && index < 0; ++i)
    if (kestrel::EqualNoCase(kestrel::TrimBlanks(Host.ParamName(i)), kestrel::TrimBlanks(key))) index = i;
  if (index < 0) Fail("no parameter named '" + key + "'; the plug-in has:" + ParameterList(Host));
  if (O.Units) {
    std::vector<kt::TParameterRange> ranges;
    std::string error;
    // The ranges are read again from the plug-in file for each -p setting.
    if (!kt::ReadParameterRanges(O.Plugin, ranges, error))
      Fail("--units takes values in the ranges of a Kestrel plug-in's controls, but " + error);
    if (static_cast<size_t>(index) >= ranges.size()) Fail("parameter " + std::to_string(index) + " has no control in the design");
    const kt::TParameterRange& r = ranges[static_cast<size_t>(index)];
    // Faders accept from the smaller of Min and Max, so a reversed fader still takes its full
    // range; every other kind starts at 0. E.g. a fader with Min 20 and Max 20000 accepts 1200,
    // which ParameterOfValue then maps to the host's 0..1.
    const float lo = r.Kind == kestrel::IParameterControl::TKind::Fader ? std::min(r.Min, r.Max) : 0.0f;
    const float hi = std::max(r.Min, r.Max);
    // The negated form also rejects NaN, which stof accepts from "nan", because every comparison
    // with NaN is false.
    if (!(value >= lo && value <= hi))
      Fail("'" + Setting + "': " + Host.ParamName(index) + " takes " + Number(lo) + ".." + Number(hi));
    value = kestrel::ParameterOfValue(r.Kind, r.Min, r.Max, value);
  } else if (!(value >= 0.0f && value <= 1.0f)) {
    Fail("'" + Setting + "': parameters take 0..1 (with --units, the control's own range)");
  }
  Host.SetParam(index, value);
}

// Each step overrides the ones before it: the bank chunk, then the program choice, then a program
// chunk into that program, then the -p settings on top.
void LoadState(const kt::TVstHost& Host, const TOptions& O) {
  auto load = [&](const std::string& Path, bool Program) {
    if (Path.empty()) return;
    std::vector<uint8_t> data;
    if (!ReadBytes(Path, data)) Fail("cannot read " + Path);
    // The file is read before the chunk check, so a missing file is reported first.
    if (!Host.ProgramsAreChunks()) Fail("the plug-in does not take chunks");
    Host.SetChunk(Program, std::move(data));
  };
  load(O.LoadBank, false);
  // The command line checks only that --program is non-negative; the upper bound is checked here,
  // after the bank is loaded. A plug-in with no programs gets the message without a "(0..n)"
  // range.
  if (O.Program >= Host.Effect().numPrograms)
    Fail("--program " + std::to_string(O.Program) + ": the plug-in has " + std::to_string(Host.Effect().numPrograms) +
         " programs" + (Host.Effect().numPrograms > 0 ? " (0.." + std::to_string(Host.Effect().numPrograms - 1) + ")" : ""));
  if (O.Program >= 0) Host.SetProgram(O.Program);
  load(O.LoadProgram, true);
  for (const auto& p : O.Params) ApplyParam(Host, O, p);
}

// Bank first, then program. An empty chunk counts as a failure, and each saved file is confirmed
// on stdout.
void SaveState(const kt::TVstHost& Host, const TOptions& O) {
  auto save = [&](const std::string& Path, bool Program) {
    if (Path.empty()) return;
    const auto data = Host.GetChunk(Program);
    if (data.empty()) Fail("the plug-in gave no chunk");
    if (!WriteBytes(Path, data)) Fail("cannot write " + Path);
    std::cout << (Program ? "Program" : "Bank") << " chunk (" << data.size() << " bytes) saved to " << Path << "\n";
  };
  save(O.SaveBank, false);
  save(O.SaveProgram, true);
}

// A design file where a plug-in belongs is a common first step; say how on.
std::string DesignFileHint(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  char head[8] = {};
  // Reads at most eight bytes; gcount limits start to what was really read, so a short or
  // unreadable file gives a shorter or empty string.
  f.read(head, sizeof head);
  const std::string start(head, static_cast<size_t>(f.gcount()));
  const auto first = start.find_first_not_of(" \t\r\n");
  // A text design is recognised by '{' or '/' as its first non-blank character, a binary one by
  // the exact eight-byte signature compared below.
  const bool readable = first != std::string::npos && (start[first] == '{' || start[first] == '/');
  // Anything else gives an empty hint, so Fail shows only the loader's error.
  if (!readable && start != "XDSPSCDM") return {};
  return "\n" + Path + " is a design, not a plug-in: pack it first, e.g. kestrel-pack " + Path +
         " -o Product.so (a design stream with --stream)";
}

// Loads the library and starts it at the requested rate and block size. Render may start it again
// at an input file's rate.
std::unique_ptr<kt::TVstHost> Open(const TOptions& O) {
  std::string error;
  auto host = kt::TVstHost::Load(O.Plugin, error);
  if (!host) Fail(error + DesignFileHint(O.Plugin));
  host->Start(O.Rate, O.Block);
  return host;
}

void Info(const TOptions& O) {
  auto host = Open(O);
  // State is loaded first, so the listing shows the effect of --program, -p and loaded chunks, and
  // any save happens after the listing.
  LoadState(*host, O);
  const auto& e = host->Effect();
  std::cout << "Name:        " << host->EffectName() << "\n"
            << "Vendor:      " << host->VendorString() << "\n"
            << "Product:     " << host->ProductString() << "\n"
            << "Version:     " << host->VendorVersion() << "\n"
            << "Unique ID:   " << host->UniqueIdText() << "\n"
            << "Inputs:      " << e.numInputs << "\n"
            << "Outputs:     " << e.numOutputs << "\n"
            << "Instrument:  " << (host->IsSynth() ? "yes" : "no") << "\n"
            << "Latency:     " << e.initialDelay << " samples";
  // E.g. 441 samples at 44100 Hz prints " (10.00 ms at 44100 Hz)".
  if (e.initialDelay > 0) std::printf(" (%.2f ms at %g Hz)", 1000.0 * e.initialDelay / host->SampleRate, host->SampleRate);
  std::cout << "\n"
            << "Chunks:      " << (host->ProgramsAreChunks() ? "yes" : "no") << "\n"
            << "Parameters:  " << e.numParams << "\n";
  if (e.numParams > 0) std::printf("  %3s  %-24s %9s  %-16s %s\n", "#", "name", "0..1", "shown as", "label");
  for (int i = 0; i < e.numParams; ++i)
    std::printf("  %3d  %-24s %9.6f  %-16s %s\n", i, host->ParamName(i).c_str(), host->GetParam(i),
                host->ParamDisplay(i).c_str(), host->ParamLabel(i).c_str());
  std::cout << "Programs:    " << e.numPrograms << "  (current " << host->Program() << ")\n";
  // Runs of one name (the unset programs) fold into one line.
  for (int i = 0; i < e.numPrograms;) {
    const std::string name = host->ProgramName(i);
    int end = i + 1;
    while (end < e.numPrograms && host->ProgramName(end) == name) ++end;
    // Only runs of three or more fold. E.g. programs 3..127 all named "Init" print as one line
    // "3..127  Init (125 programs)"; runs of one or two print each program.
    if (end - i >= 3)
      std::printf("  %3d..%d  %s (%d programs)\n", i, end - 1, name.c_str(), end - i);
    else
      for (int k = i; k < end; ++k) std::printf("  %3d  %s\n", k, name.c_str());
    i = end;
  }
  SaveState(*host, O);
}

std::function<void(double)> ProgressBar() {
  // An empty function when stderr is not a terminal.
  if (!KESTREL_ISATTY(stderr)) return {};
  return [last = -1](double Fraction) mutable {
    // The bar is redrawn only when the whole percent changes; last starts at -1, so the first call
    // always draws. E.g. 0.537 gives 53% and 53*40/100 = 21 '#' marks out of 40.
    const int percent = static_cast<int>(Fraction * 100.0);
    if (percent == last) return;
    last = percent;
    const int filled = percent * 40 / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(40 - filled), '.').c_str(), percent);
    if (percent >= 100) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  };
}

// Serves both render (Effect false, MIDI in) and process (Effect true, a WAV in). A kind mismatch
// only prints a note and rendering goes on.
void Render(const TOptions& O, bool Effect) {
  auto host = Open(O);
  LoadState(*host, O);
  std::vector<kt::TFrameEvent> events;
  kt::TAudio input;
  double seconds = O.Seconds;
  const auto& fx = host->Effect();
  if (Effect && host->IsSynth())
    std::cerr << "kestrel-host: note: " << host->EffectName() << " is an instrument; process sends it no MIDI"
              << (fx.numInputs == 0 ? " and it has no inputs, so " + O.Input + " is not used" : std::string())
              << " (render plays MIDI through it)\n";
  if (!Effect && !host->IsSynth())
    std::cerr << "kestrel-host: note: " << host->EffectName() << " is an effect; render feeds its " << fx.numInputs
              << " inputs silence (process feeds it a WAV file)\n";
  if (Effect) {
    std::string error;
    if (!kt::ReadAudioFile(O.Input, input, error)) Fail(error);
    // The input file's own rate wins over --rate, so the host is started again at the file's rate.
    if (input.SampleRate != static_cast<int>(O.Rate)) host->Start(input.SampleRate, O.Block);
    // E.g. 88200 frames at 44100 Hz with the default 1.0 s tail gives 3.0 s.
    if (seconds <= 0) seconds = static_cast<double>(input.Frames()) / input.SampleRate + O.Tail;
  } else {
    std::vector<kt::TTimedMidi> midi;
    if (O.Midi.empty()) {
      midi = kt::DemoPhrase();
    } else {
      std::vector<uint8_t> data;
      std::string error;
      if (!ReadBytes(O.Midi, data)) Fail("cannot read " + O.Midi);
      if (!kt::ParseMidiFile(data, midi, error)) Fail(O.Midi + ": " + error);
    }
    for (const auto& m : midi) {
      kt::TFrameEvent e;
      // Seconds become frames at the host's rate, e.g. 0.25 s at 44100 Hz is frame 11025.
      e.Frame = static_cast<int64_t>(std::llround(m.Seconds * host->SampleRate));
      // All three bytes are copied; one-data-byte messages carry 0 in the third.
      std::copy(m.Bytes, m.Bytes + 3, e.Bytes);
      events.push_back(e);
    }
    // Both MIDI sources come sorted by time, so the last event is the latest one. The demo phrase
    // ends at 2.75 s, giving 3.75 s with the default tail; an empty MIDI file renders just the
    // tail.
    if (seconds <= 0) seconds = (midi.empty() ? 0.0 : midi.back().Seconds) + O.Tail;
  }
  // E.g. 3.0 s at 48000 Hz gives 144000 frames.
  const auto frames = static_cast<int64_t>(std::llround(seconds * host->SampleRate));
  kt::TAudio out;
  out.SampleRate = static_cast<int>(host->SampleRate);
  // input.Channels stays empty for render, so an effect gets no input audio there. --accumulate
  // switches away from the replacing process call.
  host->Render(events, input.Channels, out.Channels, frames, !O.Accumulate, ProgressBar());
  // The output channel count is known only after rendering, so this check comes here.
  if (out.Channels.empty()) Fail("the plug-in has no outputs");
  std::string error;
  if (!kt::WriteAudioFile(O.Output, out, O.Bits, error)) Fail(error);
  // The peak is the largest absolute sample over all channels; a 0 shows at a glance that nothing
  // was heard.
  double peak = 0.0;
  for (const auto& c : out.Channels)
    for (float x : c) peak = std::max(peak, static_cast<double>(std::fabs(x)));
  std::cout << host->EffectName() << ": " << frames << " frames, " << out.Channels.size() << " channels at "
            << out.SampleRate << " Hz, peak " << peak << ", written to " << O.Output << "\n";
  SaveState(*host, O);
}

void Snapshot(const TOptions& O) {
  auto host = Open(O);
  LoadState(*host, O);
  // A few blocks of silence first, so VU meters show the level their
  // sources hold (the snapshot takes one meter reading).
  std::vector<std::vector<float>> silence;
  // Four blocks, e.g. 2048 frames at the default 512; nothing is read from the output.
  host->Render({}, {}, silence, int64_t(host->BlockSize) * 4);
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  std::string error;
  if (!kt::TakePanelSnapshot(*host, O.Fonts, pixels, w, h, error)) Fail(error);
  if (!kt::WritePng(O.Output, pixels.data(), w, h, error)) Fail(error);
  std::cout << host->EffectName() << ": panel " << w << " x " << h << " written to " << O.Output << "\n";
  SaveState(*host, O);
}

void Edit(const TOptions& O) {
  auto host = Open(O);
  LoadState(*host, O);
  int32_t w = 0, h = 0;
  std::string error;
  // Blocks until the window is closed or --seconds pass; the default 0 waits for the window to
  // close.
  if (!kt::RunEditor(*host, O.Seconds, w, h, error)) Fail(error);
  std::cout << host->EffectName() << ": editor " << w << " x " << h << " opened and closed\n";
  SaveState(*host, O);
}

}  // namespace

// Exactly one subcommand is required. The common and audio lambdas register the shared options on
// each subcommand, all bound to the one TOptions, so only the chosen subcommand's options are
// filled in.
int main(int argc, char** argv) {
  CLI::App app{"A command-line host for VST 2 plug-ins"};
  app.require_subcommand(1);
  TOptions o;
  auto common = [&](CLI::App* c) {
    c->add_option("plugin", o.Plugin, "Plug-in library (.so or .dll)")->required();
    c->add_option("-r,--rate", o.Rate, "Sample rate (an input file's own rate wins)")
        ->check(CLI::Range(1000.0, 384000.0))
        ->capture_default_str();
    c->add_option("-b,--block", o.Block, "Host block size in frames")->check(CLI::Range(1, 65536))->capture_default_str();
    c->add_option("-p,--param", o.Params,
                  "Parameter setting INDEX=VALUE or NAME=VALUE (name in any case); VALUE 0..1, or with --units in the "
                  "control's own range");
    c->add_flag("--units", o.Units, "-p values are in the controls' own ranges (Cutoff=1200); Kestrel plug-ins only");
    // Only the lower bound is checked here; LoadState checks it against the plug-in's program
    // count.
    c->add_option("--program", o.Program, "Program to select (default: the plug-in's current one)")
        ->check(CLI::NonNegativeNumber);
    c->add_option("--load-bank", o.LoadBank, "Bank chunk file to load first");
    c->add_option("--load-program", o.LoadProgram, "Program chunk file to load");
    c->add_option("--save-bank", o.SaveBank, "Save the bank chunk here at the end");
    c->add_option("--save-program", o.SaveProgram, "Save the current program's chunk here at the end");
  };
  auto audio = [&](CLI::App* c) {
    c->add_option("-o,--output", o.Output, "WAV file to write")->required();
    c->add_option("--seconds", o.Seconds, "Length (default: the MIDI or the input, plus the tail)");
    c->add_option("--tail", o.Tail, "Seconds rendered after the last event or input sample")->capture_default_str();
    c->add_option("--bits", o.Bits, "16, 24 or 32 (float)")->check(CLI::IsMember({16, 24, 32}))->capture_default_str();
    c->add_flag("--accumulate", o.Accumulate, "Use the accumulating process call instead of replacing");
  };
  auto* info = app.add_subcommand("info", "Show what the plug-in reports");
  common(info);
  auto* render = app.add_subcommand("render", "Render MIDI through an instrument");
  common(render);
  audio(render);
  render->add_option("-m,--midi", o.Midi, "Standard MIDI file (default: a built-in phrase)");
  auto* process = app.add_subcommand("process", "Process a WAV file through an effect");
  common(process);
  audio(process);
  process->add_option("-i,--input", o.Input, "WAV file to process")->required();
  auto* snapshot = app.add_subcommand("snapshot", "Write the plug-in's panel as a PNG picture");
  common(snapshot);
  snapshot->add_option("-o,--output", o.Output, "PNG file to write")->required();
  snapshot->add_option("--fonts", o.Fonts, "Take the panel's fonts from this folder only (default: the system's)");
  auto* edit = app.add_subcommand("edit", "Open the plug-in's editor in a window (close it to end)");
  common(edit);
  edit->add_option("--seconds", o.Seconds, "Close the editor after this long (default: when the window is closed)");
  // Returns from main with CLI11's exit code on a parse error or --help.
  CLI11_PARSE(app, argc, argv);

  if (*info) Info(o);
  else if (*snapshot) Snapshot(o);
  else if (*edit) Edit(o);
  else if (*render) Render(o, false);
  else Render(o, true);
  return 0;
}
