// The five modules, loaded from their built libraries and driven through
// the test host. Expected values are worked out here from the modules'
// formulas (in double precision) or by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/modules/module_test_support.h"

namespace kestrel::pwm_host {
namespace {

namespace pw = kestrel::pw;
using testing::LoadModule;
using testing::LoadedModule;

// Renders stream through input_pin with the other pins at values (stream
// units, by pin name) and their defaults otherwise.
std::vector<float> RenderStream(ModuleHost& host, const std::string& input_pin,
                                const std::vector<float>& stream,
                                const std::vector<std::pair<std::string, float>>& values = {},
                                const std::vector<PinChange>& changes = {}) {
  // Starts from the host's default plan for as many samples as the stream has, puts the stream on
  // the named input and overrides the named pins. An unknown name fails the test and is skipped
  // instead of being written at index -1.
  RenderPlan plan = host.DefaultPlan(stream.size());
  plan.stream_pin = host.FindPin(input_pin);
  plan.stream = stream;
  for (const auto& [name, value] : values) {
    const int pin = host.FindPin(name);
    EXPECT_GE(pin, 0) << name;
    if (pin >= 0) plan.values[static_cast<std::size_t>(pin)] = value;
  }
  plan.changes = changes;
  return host.Render(plan);
}

// --- Declared properties and pins ------------------------------------------

struct PinRow {
  const char* name;
  int direction;
  const char* default_text;
  // Compared with the pin's datatype extra text, which is empty where the module gives none.
  const char* extra;
};

struct ModuleRow {
  const char* path;
  const char* name;
  const char* id;
  std::vector<const char*> about_lines;
  std::vector<PinRow> pins;
};

// Each row lists a built module's name, id, fragments of its about text and its pins in order. All
// pins must be streams with a bound variable.
TEST(ModuleDeclarations, PropertiesAndPinsAreAsPublished) {
  const ModuleRow rows[] = {
      {KESTREL_SOURVALVE_PWM, "Sourvalve", "DAV Sourvalve", {"twin hyperbola"},
       {{"In", pw::kPwInput, "0", ""}, {"Gain", pw::kPwInput, "5", ""},
        {"Bias", pw::kPwInput, "10", ""}, {"Clip", pw::kPwInput, "5", ""},
        {"Speed", pw::kPwInput, "10", ""}, {"Capacity", pw::kPwInput, "10", ""},
        {"Out", pw::kPwOutput, "0", ""}}},
      {KESTREL_RMS_DETECTOR_PWM, "RMS detector", "RMS detector with attack & release control",
       {"seconds", "0.03", "10 V full scale"},
       {{"Input", pw::kPwInput, "0.000000001", ""}, {"Attack", pw::kPwInput, "0.03", ""},
        {"Release", pw::kPwInput, "0.03", ""}, {"Output", pw::kPwOutput, "0", ""}}},
      {KESTREL_DB_TO_VOLTAGE_PWM, "dB to Voltage", "Convert dB to control voltage",
       {"dB to Voltage module V1.2"},
       {{"dB in", pw::kPwInput, "0", "0,-100,0,-100"}, {"Vref", pw::kPwInput, "1", ""},
        {"Volts out", pw::kPwOutput, "0", ""}}},
      {KESTREL_ASYM_SATURATOR_PWM, "TR-OV DadEvo RIvu", "TR-OV DadEvo RIvu", {"saturator"},
       {{"input", pw::kPwInput, "0", ""}, {"+ limit", pw::kPwInput, "5", ""},
        {"- limit", pw::kPwInput, "5", ""}, {"output", pw::kPwOutput, "0", ""}}},
      {KESTREL_FLIPWAVE_PWM, "ZOK Vededuziv2", "ZOK Zururadi2",
       {"Flips positive voltages to negative", "Leaves negative voltages unchanged"},
       {{"Input", pw::kPwInput, "0", ""}, {"Output", pw::kPwOutput, "0", ""}}},
  };
  for (const ModuleRow& row : rows) {
    SCOPED_TRACE(row.name);
    LoadedModule m = LoadModule(row.path);
    ASSERT_TRUE(m.host);
    EXPECT_EQ(m->Info().name, row.name);
    EXPECT_EQ(m->Info().id, row.id);
    // About text is matched by substring, so each listed line may sit anywhere in it.
    for (const char* line : row.about_lines) EXPECT_NE(m->Info().about.find(line), std::string::npos) << line;
    ASSERT_EQ(m->Pins().size(), row.pins.size());
    for (std::size_t i = 0; i < row.pins.size(); ++i) {
      const PinInfo& pin = m->Pins()[i];
      EXPECT_EQ(pin.name, row.pins[i].name);
      EXPECT_EQ(pin.direction, row.pins[i].direction) << pin.name;
      EXPECT_EQ(pin.datatype, pw::kPwStream) << pin.name;
      EXPECT_EQ(pin.default_text, row.pins[i].default_text) << pin.name;
      EXPECT_EQ(pin.datatype_extra, row.pins[i].extra) << pin.name;
      EXPECT_NE(pin.variable, nullptr) << pin.name;
    }
    pw::PwPinProperties beyond{};
    // The index just past the last declared pin must be refused.
    EXPECT_EQ(m->Dispatch(pw::kPwGetPinProperties, static_cast<int>(row.pins.size()), 0, &beyond), 0);
    // Open announces a streaming output.
    ASSERT_FALSE(m->StatusReports().empty());
    EXPECT_EQ(m->StatusReports().front().status, pw::kPwStreaming);
    // The first status report after Open must be streaming, on the first output pin.
    EXPECT_EQ(m->StatusReports().front().pin, m->FirstPin(pw::kPwOutput));
  }
}

// A path that does not load gives a null library and a non-empty error text.
TEST(ModuleLibrary, RefusesFilesThatAreNoModules) {
  std::string error;
  EXPECT_EQ(ModuleLibrary::Load("no-such-module.pwm", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// --- Tube saturation -----------------------------------------------------------

// The saturator's formulas in double precision.
struct SourvalveModel {
  // supply starts at 1, and the last_ values start at 1e10 so that the first Step computes
  // hardness, knee, inertia and drive.
  double supply = 1.0, hardness = 0, knee = 0, drive = 0, inertia = 0;
  double last_clip = 1e10, last_gain = 1e10, last_capacity = 1e10;

  // Positive h rises toward 1 along a hyperbola whose corner sits at knee, and other h mirror it
  // toward -1. With hardness 0.125 and knee 0.99609375, Curve(0) is 0 and Curve(0.01) is about
  // 0.01.
  double Curve(double h) const {
    if (h > 0) {
      const double u = h - knee;
      return 1 - (hardness * std::sqrt((u / hardness) * (u / hardness) + 1) - u) / 2;
    }
    const double u = h + knee;
    return (u + hardness * std::sqrt((u / hardness) * (u / hardness) + 1)) / 2 - 1;
  }

  double Step(double x, double gain, double bias, double clip, double speed, double capacity) {
    if (clip != last_clip) {
      last_clip = clip;
      // Clip 0.5 gives hardness 2^5 / 256 = 0.125 and knee 1 - 0.125^2 / 4 = 0.99609375; clip 1
      // gives hardness 1/256, a sharper corner.
      hardness = std::pow(2.0, (1 - clip) * 10) / 256;
      knee = 1 - hardness * hardness / 4;
    }
    if (capacity != last_capacity) {
      last_capacity = capacity;
      // Capacity 0.5 gives inertia 2^5 * 1000 = 32000 and capacity -0.5 gives 31.25; a larger
      // inertia makes each supply step smaller.
      inertia = std::pow(2.0, capacity * 10) * 1000;
    }
    if (gain != last_gain) {
      last_gain = gain;
      // Gain 0.5 gives drive 1, and gain 0.7 gives 2^2 = 4.
      drive = std::pow(2.0, (gain - 0.5) * 10);
    }
    // Bias 1 makes g equal to 0 and the divisor 2 - bias equal to 1. Bias 0 shifts the input by -1
    // and halves the output. Subtracting Curve(g) makes an input of 0 give 0.
    const double g = bias - 1;
    const double y = (Curve(x * drive / supply + g) - Curve(g)) * supply / (2 - bias);
    // The supply moves only for capacity below 1; from 1 upward it stays at 1 and the curve alone
    // shapes the output.
    if (capacity < 1.0) {
      // With speed 0.1, |y| near 1 and inertia 32000, t is the supply minus about 0.8 / 32000. A
      // step that would pass 1 closes half the distance to 1 instead, and the supply never drops
      // below 0.01.
      const double t = (2 * speed - std::fabs(y)) / inertia + supply;
      supply = t > 1 ? (supply + 1) / 2 : t < 0.01 ? 0.01 : t;
    }
    return y;
  }
};

struct SourvalveCase {
  const char* name;
  float gain, bias, clip, speed, capacity;
  std::vector<float> input;
  double tolerance;
};

// Returns v with count copies of value appended, so nested calls build consecutive constant
// stretches.
std::vector<float> Repeat(std::vector<float> v, float value, std::size_t count) {
  v.insert(v.end(), count, value);
  return v;
}

TEST(Sourvalve, FollowsItsTransferCurveAndSupply) {
  const std::vector<float> sweep = {0.0f, 0.01f, -0.01f, 0.1f, -0.1f, 0.3f, 0.9f,
                                    -0.9f, 2.0f, -2.0f, 10.0f, -10.0f};
  const SourvalveCase cases[] = {
      {"defaults", 0.5f, 1.0f, 0.5f, 1.0f, 1.0f, sweep, 1e-5},
      {"bias 0 rectifies", 0.5f, 0.0f, 0.5f, 1.0f, 1.0f, sweep, 1e-5},
      {"negative bias", 0.5f, -0.5f, 0.5f, 1.0f, 1.0f, sweep, 1e-5},
      {"hard clip and gain", 0.7f, 1.0f, 1.0f, 1.0f, 1.0f, sweep, 1e-5},
      {"soft clip", 0.5f, 1.0f, 0.2f, 1.0f, 1.0f, sweep, 1e-5},
      // Loud, quiet, loud again: the last part shows how far the supply came back.
      {"weak supply sags and recovers", 0.5f, 1.0f, 0.5f, 0.1f, 0.5f,
       Repeat(Repeat(Repeat({}, 2.0f, 6000), 0.0f, 3000), 2.0f, 2000), 2e-4},
  };
  // Each case loads a fresh module so that its supply starts at 1, like the fresh model's.
  for (const SourvalveCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedModule m = LoadModule(KESTREL_SOURVALVE_PWM);
    ASSERT_TRUE(m.host);
    const std::vector<float> out = RenderStream(
        *m, "In", c.input,
        {{"Gain", c.gain}, {"Bias", c.bias}, {"Clip", c.clip}, {"Speed", c.speed}, {"Capacity", c.capacity}});
    SourvalveModel model;
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The model steps in lockstep with the output, sample by sample, so its supply goes through
      // the same history as the module's.
      const double expected = model.Step(c.input[i], c.gain, c.bias, c.clip, c.speed, c.capacity);
      // The tolerances allow for single precision in the module; the long supply case runs 11000
      // samples and gets 2e-4.
      ASSERT_NEAR(out[i], expected, c.tolerance) << "sample " << i << " input " << c.input[i];
    }
  }
}

// The defaults are gain 0.5 (drive 1), bias 1 and clip 0.5. Inputs of 0.01 and 0.1 pass within 1
// percent, and 10 stays just under 1.
TEST(Sourvalve, DefaultsPassSmallSignalsAndSaturateLargeOnesSymmetrically) {
  LoadedModule m = LoadModule(KESTREL_SOURVALVE_PWM);
  ASSERT_TRUE(m.host);
  const std::vector<float> out = RenderStream(*m, "In", {0.0f, 0.01f, 0.1f, 10.0f, -10.0f});
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_NEAR(out[1], 0.01f, 0.01f * 0.01f);
  EXPECT_NEAR(out[2], 0.1f, 0.1f * 0.01f);
  EXPECT_GT(out[3], 0.999f);
  EXPECT_LT(out[3], 1.0f);
  EXPECT_NEAR(out[3], -out[4], 1e-4);
}

// Bias 0 shifts the curve input by -1 and divides by 2, so negative inputs stay within 0.05 of
// zero and positive ones rise on the half-scale curve.
TEST(Sourvalve, BiasZeroFlattensTheNegativeHalfAndHalvesTheOutput) {
  LoadedModule m = LoadModule(KESTREL_SOURVALVE_PWM);
  ASSERT_TRUE(m.host);
  const std::vector<float> out = RenderStream(*m, "In", {-2.0f, -0.5f, 0.5f, 2.0f}, {{"Bias", 0.0f}});
  EXPECT_GT(out[0], -0.05f);
  EXPECT_GT(out[1], -0.05f);
  EXPECT_GT(out[2], 0.2f);
  EXPECT_GT(out[3], 0.9f);
}

TEST(Sourvalve, WeakSupplyDropsUnderLoudOutputAndNeverPassesOne) {
  LoadedModule m = LoadModule(KESTREL_SOURVALVE_PWM);
  ASSERT_TRUE(m.host);
  const std::vector<float> loud(4000, 2.0f);
  const std::vector<float> out = RenderStream(*m, "In", loud, {{"Speed", 0.1f}, {"Capacity", 0.5f}});
  // |y| is about 1 and T = 32000: the supply falls by about 0.8 / 32000 per
  // sample, and the output with it.
  EXPECT_LT(out[3999], out[0]);
  EXPECT_LT(out[0], 1.0f);
}

// A tiny capacity (T = 31.25) makes every step of the supply visible in a
// loud output, which follows S: it sags at speed 0.1, climbs back at speed
// 1.0 and, once a step would pass 1, closes half the remaining distance.
TEST(Sourvalve, SupplyClimbsBackByHalvingTheDistanceToOne) {
  // Block 16 puts the speed change at sample 30 inside the second block, at offset 14.
  LoadedModule m = LoadModule(KESTREL_SOURVALVE_PWM, 16);
  ASSERT_TRUE(m.host);
  const int speed_pin = m->FindPin("Speed");
  const std::vector<float> out = RenderStream(*m, "In", std::vector<float>(80, 5.0f),
                                              {{"Speed", 0.1f}, {"Capacity", -0.5f}}, {{30, speed_pin, 1.0f}});
  SourvalveModel model;
  bool halved = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double speed = i < 30 ? 0.1 : 1.0;
    const double before = model.supply;
    const double expected = model.Step(5.0, 0.5, 1.0, 0.5, speed, -0.5);
    // Becomes true once some step takes the branch that sets the supply to (before + 1) / 2.
    halved |= before < 1 && model.supply == (before + 1) / 2;
    ASSERT_NEAR(out[i], expected, 1e-4) << "sample " << i;
  }
  EXPECT_TRUE(halved);
  // Sample 29 shows the sag at speed 0.1; sample 79, after 50 samples of recovery, must be above
  // 0.99.
  EXPECT_LT(out[29], 0.6f);
  EXPECT_GT(out[79], 0.99f);
}

// Bias 2 for the first 8 samples must give exact zeros. The change to bias 1 at sample 8 then
// starts from a full supply, so a fresh model predicts sample 8.
TEST(Sourvalve, BiasOfTwoGivesSilenceInsteadOfInfinity) {
  LoadedModule m = LoadModule(KESTREL_SOURVALVE_PWM);
  ASSERT_TRUE(m.host);
  const int bias = m->FindPin("Bias");
  const std::vector<float> out = RenderStream(*m, "In", std::vector<float>(16, 0.5f),
                                              {{"Bias", 2.0f}, {"Capacity", 0.5f}}, {{8, bias, 1.0f}});
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
  SourvalveModel model;  // silence kept the supply at 1
  EXPECT_NEAR(out[8], model.Step(0.5, 0.5, 1.0, 0.5, 1.0, 0.5), 1e-5);
}

// --- RMS detector --------------------------------------------------------------

double Log10Out(double mean_square) { return std::log10(mean_square) + 1.0; }

// The output is log10 of the mean square plus 1, so input 1 reads 1, and 0.1 and -0.1 read
// log10(0.01) + 1 = -1. An input of 3, with mean square 9, is expected to read 1.0 like an input
// of 1. One second of samples lets the follower settle.
TEST(RmsDetector, SettlesAtTheLevelOfAConstantInput) {
  const struct {
    float input;
    double expected;
  } cases[] = {{1.0f, 1.0}, {0.1f, -1.0}, {-0.1f, -1.0}, {0.5f, Log10Out(0.25)}, {3.0f, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    LoadedModule m = LoadModule(KESTREL_RMS_DETECTOR_PWM);
    ASSERT_TRUE(m.host);
    const std::vector<float> out = RenderStream(*m, "Input", std::vector<float>(44100, c.input));
    EXPECT_NEAR(out.back(), c.expected, 1e-5);
  }
}

// An exactly zero input reads -1000 from the first sample on.
TEST(RmsDetector, ExactSilenceReadsMinusThousand) {
  LoadedModule m = LoadModule(KESTREL_RMS_DETECTOR_PWM);
  ASSERT_TRUE(m.host);
  for (float y : RenderStream(*m, "Input", std::vector<float>(300, 0.0f))) ASSERT_EQ(y, -1000.0f);
}

// The pin value times 10 is the time constant in seconds, so attack 0.003 gives 0.03 s and ca =
// exp(-1 / 1323). Block 256 puts the switch to silence at sample 3000 inside a block.
TEST(RmsDetector, AttackAndReleaseFollowTheirCoefficients) {
  const double rate = 44100.0;
  const double ca = std::exp(-1.0 / (rate * 0.003f * 10));  // 30 ms
  const double cr = std::exp(-1.0 / (rate * 0.02f * 10));   // 200 ms
  LoadedModule m = LoadModule(KESTREL_RMS_DETECTOR_PWM, 256);
  ASSERT_TRUE(m.host);
  std::vector<float> input(3000, 1.0f);
  input.resize(6000, 0.0f);
  const std::vector<float> out = RenderStream(*m, "Input", input, {{"Attack", 0.003f}, {"Release", 0.02f}});
  // Rising from 0: ms after n samples is 1 - ca^n.
  for (int n : {1, 2, 441, 2999}) {
    // For n = 441, ca^441 = exp(-1/3) ≈ 0.7165, so the mean square is about 0.2835 and the output
    // about log10(0.2835) + 1 ≈ 0.4525.
    EXPECT_NEAR(out[static_cast<std::size_t>(n - 1)], Log10Out(1.0 - std::pow(ca, n)), 1e-5) << n;
  }
  // Falling towards 0: ms is multiplied by cr per sample.
  const double top = 1.0 - std::pow(ca, 3000);
  for (int k : {1, 100, 2999}) {
    // Index 2999 + k is the k-th silent sample.
    EXPECT_NEAR(out[static_cast<std::size_t>(2999 + k)], Log10Out(top * std::pow(cr, k)), 1e-5) << k;
  }
}

TEST(RmsDetector, ZeroAttackFollowsRisesInstantly) {
  LoadedModule m = LoadModule(KESTREL_RMS_DETECTOR_PWM);
  ASSERT_TRUE(m.host);
  const std::vector<float> out =
      RenderStream(*m, "Input", {0.5f, 0.25f, 0.75f}, {{"Attack", 0.0f}, {"Release", 0.0f}});
  EXPECT_NEAR(out[0], Log10Out(0.25), 1e-6);
  EXPECT_NEAR(out[1], Log10Out(0.0625), 1e-6);  // zero release falls instantly too
  EXPECT_NEAR(out[2], Log10Out(0.5625), 1e-6);
}

TEST(RmsDetector, NanSampleDoesNotStickInTheFollower) {
  LoadedModule m = LoadModule(KESTREL_RMS_DETECTOR_PWM);
  ASSERT_TRUE(m.host);
  std::vector<float> input(10, 1.0f);
  input[3] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> out = RenderStream(*m, "Input", input, {{"Attack", 0.0f}});
  // A NaN sample leaves the output where it was, and the follower still reaches 1 by the last
  // sample.
  EXPECT_EQ(out[3], out[2]);
  EXPECT_NEAR(out[9], 1.0f, 1e-6);
}

// --- Idle pattern ------------------------------------------------------------------

TEST(IdlePattern, RestingInputsLetTheModuleSleepAfterABlock) {
  // With resting inputs, rendering 63 samples in a block of 64 asks for no sleep. The next Process
  // call of 10 samples does ask, and the last status sent is no longer streaming. A live stream of
  // 0.25 keeps the module awake and streaming.
  const struct {
    const char* path;
    const char* input;
  } modules[] = {{KESTREL_RMS_DETECTOR_PWM, "Input"},
                 {KESTREL_DB_TO_VOLTAGE_PWM, "dB in"},
                 {KESTREL_ASYM_SATURATOR_PWM, "input"}};
  for (const auto& module : modules) {
    SCOPED_TRACE(module.path);
    {
      LoadedModule m = LoadModule(module.path, 64);
      ASSERT_TRUE(m.host);
      m->Render(m->DefaultPlan(63));
      EXPECT_EQ(m->SleepRequests(), 0);
      m->Process(0, 10);
      EXPECT_GT(m->SleepRequests(), 0);
      EXPECT_NE(m->StatusReports().back().status, pw::kPwStreaming);
    }
    {
      LoadedModule m = LoadModule(module.path, 64);
      ASSERT_TRUE(m.host);
      RenderStream(*m, module.input, std::vector<float>(500, 0.25f));
      EXPECT_EQ(m->SleepRequests(), 0);
      EXPECT_EQ(m->StatusReports().back().status, pw::kPwStreaming);
    }
  }
}

// An update stamped 4 on pin 0 decides the output status reported at 4. A static input of 0
// reports changed and a static 0.3 reports static, while changed, streaming and the other value 3
// are passed on as they are.
TEST(IdlePattern, OutputStatusFollowsTheInputAndItsValue) {
  const struct {
    int status;
    float value;
    int expected;
  } cases[] = {{pw::kPwStatic, 0.0f, pw::kPwChanged},
               {pw::kPwStatic, 0.3f, pw::kPwStatic},
               {pw::kPwChanged, 0.3f, pw::kPwChanged},
               {pw::kPwStreaming, 0.0f, pw::kPwStreaming},
               {3, 0.0f, 3}};
  for (const char* path : {KESTREL_FLIPWAVE_PWM, KESTREL_ASYM_SATURATOR_PWM}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(path) + " status " + std::to_string(c.status));
      LoadedModule m = LoadModule(path, 16);
      ASSERT_TRUE(m.host);
      // The buffer is filled before processing, so the value the module reads at sample 4 is
      // c.value.
      std::fill(m->Buffer(0).begin(), m->Buffer(0).end(), c.value);
      m->QueuePinUpdate(4, 0, c.status);
      m->Process(0, 16);
      const StatusReport& last = m->StatusReports().back();
      EXPECT_EQ(last.status, c.expected);
      EXPECT_EQ(last.pin, m->FirstPin(pw::kPwOutput));
      EXPECT_EQ(last.clock, 4u);
    }
  }
}

// --- dB to voltage -----------------------------------------------------------------

double DbToVolts(double db, double vref) { return std::pow(10.0, db / 2) * vref; }

// Volts are 10^(dB/2) times Vref, so -0.6 gives 10^-0.3 ≈ 0.501187, and -120 with Vref -1 gives
// -1e-60, which counts as 0.
TEST(DbToVoltage, ConvertsLevelsRelativeToTheReference) {
  const struct {
    float db, vref;
    double expected;
  } cases[] = {{0.0f, 1.0f, 1.0},       {-0.6f, 1.0f, 0.501187},  {0.6f, 0.5f, 0.997631},
               {-2.0f, 0.1f, 0.01},     {0.0f, 0.0f, 0.0},        {-0.6f, -1.0f, -0.501187},
               {-12.0f, -0.1f, -1e-7}, {-120.0f, -1.0f, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.db) + " dB, vref " + std::to_string(c.vref));
    EXPECT_NEAR(DbToVolts(c.db, c.vref), c.expected, 1e-5);  // the hand figures
    LoadedModule m = LoadModule(KESTREL_DB_TO_VOLTAGE_PWM);
    ASSERT_TRUE(m.host);
    RenderPlan plan = m->DefaultPlan(100);
    // Values are given by pin index: dB in, Vref and the output.
    plan.values = {c.db, c.vref, 0.0f};
    // The tolerance is 1e-6 of the expected value, with a tiny floor so that the zero cases still
    // compare.
    for (float y : m->Render(plan)) ASSERT_NEAR(y, DbToVolts(c.db, c.vref), 1e-6 * std::fabs(c.expected) + 1e-12);
  }
}

struct StepCase {
  const char* name;
  std::uint32_t db_step;    // "dB in" is 0 before, -0.6 from here
  std::uint32_t vref_step;  // "Vref" is 1 before, 0.5 from here
  std::vector<std::pair<std::uint32_t, int>> events;  // (time stamp, pin)
  std::vector<std::pair<std::uint32_t, double>> expected;  // output from a sample on
};

// Inputs are read at the start of each run: what the output shows is
// exactly where the frame cut the host's blocks.
TEST(DbToVoltage, RunsAreCutAtEventsAndOnlyThere) {
  // These are the three levels the output can show: neither input changed, only dB in changed, or
  // both changed.
  const double both_old = DbToVolts(0, 1), db_new = DbToVolts(-0.6, 1), both_new = DbToVolts(-0.6, 0.5);
  const StepCase cases[] = {
      {"event at the first sample", 0, 99, {{0, 0}}, {{0, db_new}}},
      {"event inside the block", 10, 99, {{10, 0}}, {{0, both_old}, {10, db_new}}},
      {"a change without an event waits for the next run", 10, 99, {}, {{0, both_old}, {32, db_new}}},
      {"equal time stamps: one cut", 10, 10, {{10, 0}, {10, 1}}, {{0, both_old}, {10, both_new}}},
      {"event beyond the block", 40, 99, {{40, 0}}, {{0, both_old}, {40, db_new}}},
      {"event at the block end", 32, 99, {{32, 0}}, {{0, both_old}, {32, db_new}}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedModule m = LoadModule(KESTREL_DB_TO_VOLTAGE_PWM, 32);
    ASSERT_TRUE(m.host);
    m->QueuePinUpdate(0, 0, pw::kPwStreaming);  // keep the plain converter
    for (const auto& [time, pin] : c.events) m->QueuePinUpdate(time, pin, pw::kPwChanged);
    std::vector<float> out;
    // Two blocks of 32: the host clock is set to each block's start, and the input buffers are
    // refilled sample by sample.
    for (std::uint32_t block = 0; block < 64; block += 32) {
      m->SetClock(block);
      for (std::uint32_t i = 0; i < 32; ++i) {
        m->Buffer(0)[i] = block + i < c.db_step ? 0.0f : -0.6f;
        m->Buffer(1)[i] = block + i < c.vref_step ? 1.0f : 0.5f;
      }
      m->Process(0, 32);
      out.insert(out.end(), m->Buffer(2).begin(), m->Buffer(2).end());
    }
    for (std::size_t s = 0; s < c.expected.size(); ++s) {
      // Each expected level holds from its sample up to the next entry's sample, or up to 64 for
      // the last entry. Without an event, the dB change at 10 shows only from 32, where the second
      // block's run reads it. An event at 40 cuts the second block at offset 8.
      const std::uint32_t end = s + 1 < c.expected.size() ? c.expected[s + 1].first : 64;
      for (std::uint32_t i = c.expected[s].first; i < end; ++i)
        ASSERT_NEAR(out[i], c.expected[s].second, 1e-6) << "sample " << i;
    }
  }
}

// --- Asymmetric saturator and rectifier -----------------------------------------------

TEST(AsymSaturator, ClipsEachHalfWaveOnItsParabola) {
  // x 0.5 with limit 0.5 lies below 2L = 1 and gives 0.5 (1 - 0.5/2) = 0.375. x 0.3 with limit 0.2
  // gives 0.3 (1 - 0.3/0.8) = 0.1875, and x 0.4 reaches 2L and gives the limit 0.2. A limit of 0
  // silences its half-wave.
  const struct {
    float x, positive, negative;
    float expected;  // by hand: x (1 - |x| / 4L) below 2L, L beyond
  } cases[] = {
      {0.5f, 0.5f, 0.5f, 0.375f},   {1.0f, 0.5f, 0.5f, 0.5f},    {3.0f, 0.5f, 0.5f, 0.5f},
      {-1.0f, 0.5f, 0.5f, -0.5f},   {-0.5f, 0.5f, 0.5f, -0.375f}, {0.2f, 0.5f, 0.5f, 0.18f},
      {0.4f, 0.2f, 0.5f, 0.2f},     {0.3f, 0.2f, 0.5f, 0.1875f},  {-0.5f, 0.5f, 0.2f, -0.2f},
      {-0.3f, 0.5f, 0.2f, -0.1875f}, {0.3f, 0.0f, 0.5f, 0.0f},    {-0.3f, 0.5f, 0.0f, 0.0f},
      {0.0f, 0.0f, 0.0f, 0.0f},     {0.0f, 0.5f, 0.5f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " with limits " + std::to_string(c.positive) + ", " +
                 std::to_string(c.negative));
    LoadedModule m = LoadModule(KESTREL_ASYM_SATURATOR_PWM);
    ASSERT_TRUE(m.host);
    // Two equal samples are rendered, and both must show the same clipped value.
    const std::vector<float> out =
        RenderStream(*m, "input", {c.x, c.x}, {{"+ limit", c.positive}, {"- limit", c.negative}});
    for (float y : out) EXPECT_NEAR(y, c.expected, 1e-6);
  }
}

// The comparison is exact: each positive value becomes its negation, down to 1e-30, while negative
// values and 0 pass unchanged.
TEST(Flipwave, FlipsPositiveValuesOnly) {
  const std::vector<float> input = {-0.3f, 0.3f, 0.0f, 1.5f, -2.0f, 1e-30f, -1e30f};
  const std::vector<float> expected = {-0.3f, -0.3f, 0.0f, -1.5f, -2.0f, -1e-30f, -1e30f};
  LoadedModule m = LoadModule(KESTREL_FLIPWAVE_PWM);
  ASSERT_TRUE(m.host);
  EXPECT_EQ(RenderStream(*m, "Input", input), expected);
}

TEST(Flipwave, ExtraHostPinsCopyTheOutput) {
  // Block 8 with 5 host pins, three more than the module declares.
  LoadedModule m = LoadModule(KESTREL_FLIPWAVE_PWM, 8, 5);
  ASSERT_TRUE(m.host);
  RenderPlan plan = m->DefaultPlan(8);
  plan.stream_pin = 0;
  plan.stream = {1, -1, 2, -2, 3, -3, 4, -4};
  plan.changes = {{3, 4, 0.0f}, {3, 2, 0.0f}};  // events on pins the module did not declare
  // The positive samples are flipped and the negative ones kept, with the events on pins 2 and 4
  // in the same plan.
  EXPECT_EQ(m->Render(plan), (std::vector<float>{-1, -1, -2, -2, -3, -3, -4, -4}));
}

}  // namespace
}  // namespace kestrel::pwm_host
