// pwm-host: loads a host module, prints its properties and pins, and
// renders audio through it with pin values and timed pin changes.
//
// Pin values on the command line are in the host's volts (as the modules'
// default texts are); WAV samples are stream values, where 1.0 is 10 V.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "tools/pwm-host/module_host.h"
#include "tools/pwm-host/module_library.h"
#include "tools/pwm-host/wav_file.h"

namespace {

using kestrel::pwm_host::ModuleHost;
using kestrel::pwm_host::PinChange;
namespace pw = kestrel::pw;

// Labels for the datatypes the info listing names; any other code prints as "other".
const char* DatatypeName(int datatype) {
  switch (datatype) {
    case pw::kPwEnum: return "enum";
    case pw::kPwHostValue: return "host value";
    case pw::kPwBool: return "bool";
    case pw::kPwStream: return "stream";
    case pw::kPwInt: return "int";
    default: return "other";
  }
}

// Prints one line per pin: index, direction, datatype, quoted name and default text, plus the
// datatype's extra text when the module gives one.
void PrintInfo(const ModuleHost& host) {
  std::printf("Name:       %s\nIdentifier: %s\nAbout:\n%s\n\nPins:\n", host.Info().name.c_str(),
              host.Info().id.c_str(), host.Info().about.c_str());
  for (const auto& pin : host.Pins()) {
    std::printf("  %2d  %-6s  %-10s  %-12s  default %s", pin.index,
                pin.direction == pw::kPwOutput ? "output" : "input", DatatypeName(pin.datatype),
                ("\"" + pin.name + "\"").c_str(), pin.default_text.c_str());
    if (!pin.datatype_extra.empty()) std::printf("  (%s)", pin.datatype_extra.c_str());
    std::printf("\n");
  }
}

// A pin by name, or by index when no pin has that name.
std::optional<int> ResolvePin(const ModuleHost& host, const std::string& text) {
  // A name match wins, so a pin named "2" is chosen over the pin at index 2.
  if (int pin = host.FindPin(text); pin >= 0) return pin;
  try {
    std::size_t used = 0;
    // The whole text must be the number and a valid pin index: "3x" or an index out of range gives
    // no pin, and so does non-numeric text, through the exception stoi throws.
    const int index = std::stoi(text, &used);
    if (used == text.size() && index >= 0 && index < static_cast<int>(host.Pins().size())) return index;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// "PIN=VOLTS" into a pin and a stream value.
std::optional<std::pair<int, float>> ParseAssignment(const ModuleHost& host, const std::string& text) {
  // The last '=' splits the text, so everything before it is the pin: "a=b=5" looks for a pin
  // named "a=b".
  const auto equals = text.rfind('=');
  if (equals == std::string::npos) return std::nullopt;
  const auto pin = ResolvePin(host, text.substr(0, equals));
  if (!pin) return std::nullopt;
  try {
    std::size_t used = 0;
    const std::string number = text.substr(equals + 1);
    const float volts = std::stof(number, &used);
    if (used != number.size()) return std::nullopt;
    // Volts become stream values by dividing by 10: "Cutoff=2.5" gives 0.25.
    return std::make_pair(*pin, volts / 10.0f);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Returns 1 so that main can return the result directly as its exit code.
int Fail(const std::string& message) {
  std::fprintf(stderr, "pwm-host: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loads a host module (.pwm), prints its pins and renders audio through it."};
  // Exactly one of info or render must be given; both write the same module_path.
  app.require_subcommand(1);

  std::string module_path;
  CLI::App* info = app.add_subcommand("info", "Print the module's properties and pins");
  info->add_option("module", module_path, "Module file (.pwm)")->required();

  CLI::App* render = app.add_subcommand("render", "Render a mono WAV file through the module");
  std::string output_path, input_path, input_pin_name, output_pin_name;
  std::vector<std::string> assignments, events;
  double sine_hz = 0.0, sine_volts = 10.0, seconds = 1.0;
  long long frame_count = -1;
  float sample_rate = 44100.0f;
  int block_size = 1024, host_pins = 0;
  render->add_option("module", module_path, "Module file (.pwm)")->required();
  render->add_option("-o,--output", output_path, "WAV file to write (32-bit float)")->required();
  render->add_option("-i,--input", input_path, "WAV file fed to the input pin (1.0 = 10 V)");
  render->add_option("--sine", sine_hz, "Feed the input pin a sine of this frequency in Hz");
  render->add_option("--sine-volts", sine_volts, "Amplitude of the sine in volts")->capture_default_str();
  render->add_option("--input-pin", input_pin_name, "Pin fed by --input or --sine (default: first input)");
  render->add_option("--output-pin", output_pin_name, "Pin written to the WAV (default: first output)");
  render->add_option("-s,--set", assignments, "Pin value from the start: PIN=VOLTS (name or index)");
  render->add_option("-e,--event", events, "Pin change at a sample: SAMPLE:PIN=VOLTS");
  render->add_option("-r,--rate", sample_rate, "Sample rate (default: the input's, else 44100)");
  render->add_option("-b,--block", block_size, "Block size")->capture_default_str()->check(CLI::Range(1, 1 << 20));
  render->add_option("-n,--frames", frame_count, "Samples to render (default: the input's length)");
  render->add_option("-t,--seconds", seconds, "Seconds to render without an input file")->capture_default_str();
  render->add_option("--host-pins", host_pins, "Pin count the host reports (default: as declared)");

  CLI11_PARSE(app, argc, argv);

  std::string error;
  auto library = kestrel::pwm_host::ModuleLibrary::Load(module_path, &error);
  if (!library) return Fail(error);
  try {
    // With host_pins 0 the host reports the module's declared pin count. The constructor and later
    // calls can throw, and the catch below turns that into exit code 1.
    ModuleHost host(library->Entry(), host_pins);
    if (info->parsed()) {
      PrintInfo(host);
      return 0;
    }

    std::vector<float> input;
    if (!input_path.empty()) {
      int file_rate = 0;
      if (!kestrel::pwm_host::ReadWav(input_path, &input, &file_rate, &error)) return Fail(error);
      // The file's rate replaces the default only when --rate was not given.
      if (!render->count("--rate")) sample_rate = static_cast<float>(file_rate);
    }
    // The negated test also rejects a NaN rate.
    if (!(sample_rate > 0.0f)) return Fail("the sample rate must be positive");

    std::size_t frames = 0;
    // --frames wins, then the input's length, then seconds times rate: 1.5 s at 44100 Hz gives
    // 66150 frames, and negative seconds give none.
    if (frame_count >= 0) frames = static_cast<std::size_t>(frame_count);
    else if (!input_path.empty()) frames = input.size();
    else frames = static_cast<std::size_t>(std::max(0.0, seconds) * sample_rate);

    // The plan starts with every pin at its default value and the first output pin as the output.
    kestrel::pwm_host::RenderPlan plan = host.DefaultPlan(frames);
    if (!output_pin_name.empty()) {
      const auto pin = ResolvePin(host, output_pin_name);
      if (!pin) return Fail("no pin \"" + output_pin_name + "\"");
      plan.output_pin = *pin;
    }
    if (plan.output_pin < 0) return Fail("the module has no output pin");
    // A stream pin is set only when there is something to feed, a file or a positive sine
    // frequency; a file is used in place of --sine when both are given.
    if (!input_path.empty() || sine_hz > 0.0) {
      const auto pin = input_pin_name.empty() ? std::optional<int>(host.FirstPin(pw::kPwInput))
                                              : ResolvePin(host, input_pin_name);
      if (!pin || *pin < 0) return Fail("no input pin to feed");
      plan.stream_pin = *pin;
      if (input_path.empty()) {
        input.resize(frames);
        // The sine fills the whole frame count; at the default 10 V it swings from -1.0 to 1.0 in
        // stream values.
        for (std::size_t i = 0; i < frames; ++i)
          input[i] = static_cast<float>(sine_volts / 10.0 *
                                        std::sin(2.0 * std::numbers::pi * sine_hz * static_cast<double>(i) / sample_rate));
      }
      plan.stream = std::move(input);
    }
    for (const std::string& text : assignments) {
      const auto parsed = ParseAssignment(host, text);
      if (!parsed) return Fail("cannot read --set \"" + text + "\" (PIN=VOLTS)");
      // A later --set for the same pin overrides an earlier one; the index is in range because
      // ResolvePin checks it against the pins and the plan holds one value per pin.
      plan.values[static_cast<std::size_t>(parsed->first)] = parsed->second;
    }
    for (const std::string& text : events) {
      const auto colon = text.find(':');
      std::optional<std::pair<int, float>> parsed;
      unsigned long long sample = 0;
      if (colon != std::string::npos) {
        try {
          std::size_t used = 0;
          // Only the part before the colon is read as the sample, and it must be all number:
          // "4410:Cutoff=2.5" sets Cutoff to 0.25 at sample 4410.
          sample = std::stoull(text.substr(0, colon), &used);
          if (used == colon) parsed = ParseAssignment(host, text.substr(colon + 1));
        } catch (const std::exception&) {
        }
      }
      // Samples above 32 bits are refused because a change stores its sample as uint32.
      if (!parsed || sample > 0xFFFFFFFFull) return Fail("cannot read --event \"" + text + "\" (SAMPLE:PIN=VOLTS)");
      // Render would skip changes to the streamed pin, so they are refused here instead.
      if (parsed->first == plan.stream_pin) return Fail("--event \"" + text + "\" names the streamed pin");
      plan.changes.push_back({static_cast<std::uint32_t>(sample), parsed->first, parsed->second});
    }

    // Open must come before Render, because it gives the stream pins their buffers.
    host.Open(sample_rate, block_size);
    const std::vector<float> output = host.Render(plan);
    // The WAV rate is the float rate rounded to the nearest integer.
    if (!kestrel::pwm_host::WriteWav(output_path, output, static_cast<int>(std::lround(sample_rate)), &error))
      return Fail(error);
    std::printf("%s: %zu samples at %g Hz from pin \"%s\" to %s\n", host.Info().name.c_str(),
                output.size(), static_cast<double>(sample_rate),
                host.Pins()[static_cast<std::size_t>(plan.output_pin)].name.c_str(), output_path.c_str());
    // Lists the status reports and sleep requests the module made through its callbacks during the
    // render.
    for (const auto& report : host.StatusReports())
      std::printf("  status %d for pin %d at sample %u\n", report.status, report.pin, report.clock);
    if (host.SleepRequests()) std::printf("  sleep requested %d times\n", host.SleepRequests());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}
