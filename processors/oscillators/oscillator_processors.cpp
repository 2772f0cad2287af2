/*
 * Defines the oscillator processors a design can place. Each one declares its ports and texts,
 * creates one DSP element per voice through NewElement, and prepares that element by installing
 * run routines or binding default inputs. InputChanged forwards port values to the voice's element
 * setters before the shared base handling. InputReleased and ElementsCreated restore defaults
 * where nothing is connected. Stored fields and older positional properties carry the blit and
 * white-noise settings, which ElementsCreated copies into every voice.
 * RegisterOscillatorProcessors records each class with the factory under an integer id.
 */
#include "processors/oscillators/oscillator_processors.h"
#include "engine/port_setup.h"

#include <algorithm>
#include <string>

#include "design/records.h"
#include "engine/factory.h"
#include "processors/oscillators/blit.h"
#include "processors/oscillators/noise.h"
#include "processors/oscillators/ramp_oscillator.h"
#include "processors/oscillators/switchable.h"
#include "processors/oscillators/waveforms_computed.h"
#include "processors/oscillators/waveforms_random.h"

namespace kestrel {

namespace {

// Display types of the port value (kept in the port's Digits field).
constexpr int16_t kTrimmedNumber = 25, kNumber = 8, kWaveName = 12, kTwoDecimals = 37, kShapeMethod = 38;

constexpr const char* kAmpText = "Amplitude To Apply To The Waveform (0=Silent) ie Output = Output * Amplitude";


// Stored property integers are little-endian whatever the host.
int32_t PropertyInt(const TSPStoredProperty& P) {
  // Byte 0 is the least significant: the bytes 16, 0, 0, 0 give 16, and 0, 1, 0, 0 give 256.
  return static_cast<int32_t>(static_cast<uint32_t>(P.IntValue[0]) | static_cast<uint32_t>(P.IntValue[1]) << 8 |
                              static_cast<uint32_t>(P.IntValue[2]) << 16 | static_cast<uint32_t>(P.IntValue[3]) << 24);
}

// Returns a shared constant block in the float* form that an input slot holds.
float* SharedBlock(TConstantBlock Which) { return const_cast<float*>(ConstantBlock(Which)); }

}  // namespace

// ---- TSPOscillator ---------------------------------------------------------

TSPOscillator::TSPOscillator() { Polyphonic = true; }

void TSPOscillator::CreateVoiceElement(int Voice) {
  // Out-of-range voices are ignored. The element is prepared before it is stored, so it enters
  // Elements with its routines and default inputs already set.
  if (Voice < 0 || Voice >= kMaxVoices) return;
  std::unique_ptr<TDSPControl> e = NewElement();
  PrepareElement(*e);
  Elements[Voice] = std::move(e);
}

// ---- TSPXOscillator --------------------------------------------------------

TSPXOscillator::TSPXOscillator() {
  SetPortCounts(2, 1);
  // Inputs 0 and 1 are the pitch and amplitude that InputChanged forwards to the element.
  SetPort(Input(0), "", "P", "Pitch - (-128..127) xC4 = middle C", 0, 127, 48, 1, kTrimmedNumber);
  SetPort(Input(1), "Amp", "A", kAmpText, 0, 2, 1, 0.01f, kNumber);
  SetOutputPort(Output(0), "Oscillator Out", "Out", "Oscillator Output");
  // The texts start empty; each concrete oscillator's constructor body runs after this one and
  // sets its own.
  SetTexts(*this, "", "", "");
}

TDSPBaseOscillator* TSPXOscillator::Osc(int Voice) const {
  return static_cast<TDSPBaseOscillator*>(Element(ElementIndexFor(Voice)));
}

void TSPXOscillator::VoiceElementCreated(int Voice) {
  // Only voice 0's element is recorded as FirstElement.
  if (Voice == 0) FirstElement = Osc(0);
}

void TSPXOscillator::InputChanged(TSPChangeInfo& Info) {
  if (TDSPBaseOscillator* e = Osc(Info.Voice)) {
    // SetPitch also stores PitchInput, so the next block's CheckPitch finds the same value and
    // skips the conversion.
    if (Info.Port == 0) e->SetPitch(Info.Value);
    else if (Info.Port == 1) e->SetAmplitude(Info.Value);
  }
  // The base handling runs for every port, after the element has been updated.
  TSPOscillator::InputChanged(Info);
}

TSPSineOscillator::TSPSineOscillator() { SetTexts(*this, "Sine", "Sine", "Sinewave Oscillator"); }
// Each NewElement returns a fresh waveform element, which CreateVoiceElement then prepares and
// stores for its voice.
std::unique_ptr<TDSPControl> TSPSineOscillator::NewElement() const { return std::make_unique<TSineOsc1>(); }

TSPSawOscillator::TSPSawOscillator() {
  SetTexts(*this, "Sawtooth", "Sawtooth",
           "Sawtooth waveform generator - waveform will alias at high frequencies , but suitable for bass and mid "
           "frequency sounds");
}
std::unique_ptr<TDSPControl> TSPSawOscillator::NewElement() const { return std::make_unique<TSawOsc1>(); }

TSPTriangleOscillator::TSPTriangleOscillator() {
  SetTexts(*this, "Triangle", "Triangle", "Triangle waveform generator with inputs for control of pitch and amplitude");
}
std::unique_ptr<TDSPControl> TSPTriangleOscillator::NewElement() const { return std::make_unique<TTriangleOsc1>(); }

TSPParabolaOscillator::TSPParabolaOscillator() {
  SetTexts(*this, "Parabola", "Parabola", "Parabolic waveform generator , similar to sine , but 2 to 3 times faster .");
}
std::unique_ptr<TDSPControl> TSPParabolaOscillator::NewElement() const { return std::make_unique<TParabolaOsc1>(); }

TSPNoise2Oscillator::TSPNoise2Oscillator() {
  SetTexts(*this, "Noise2", "Noise2",
           "Noise generation with frequency/pitch control . Great for hats,percussion and industrial sounds .");
}
std::unique_ptr<TDSPControl> TSPNoise2Oscillator::NewElement() const { return std::make_unique<TNoiseOsc2>(); }

// ---- band-limited ----------------------------------------------------------

TSPAAOscillator::TSPAAOscillator() = default;

void TSPAAOscillator::DeclareStoredFields(TStoredFields& F) {
  // Both values are stored by name; older designs deliver them through AssignOldProperties
  // instead.
  F.Add("Damping", Damping, "1.63").Add("LeakCutoff", LeakCutoff, "1.63");
}

void TSPAAOscillator::AssignOldProperties(const std::vector<TSPStoredProperty>& Props) {
  // Older designs store these values by position: the first double is Damping, the second
  // LeakCutoff. A missing entry keeps the current value.
  if (Props.size() > 0) Damping = static_cast<float>(Props[0].DoubleValue);
  if (Props.size() > 1) LeakCutoff = static_cast<float>(Props[1].DoubleValue);
}

void TSPAAOscillator::DesignLoaded() {
  // These ranges are narrower than the element's own [0.0001, 0.9999]. A stored Damping of 0.8
  // becomes 0.5, and a NaN becomes the lower bound 0.001.
  Damping = ClampFinite(Damping, 0.001f, 0.5f);
  LeakCutoff = ClampFinite(LeakCutoff, 0.001f, 0.999f);
  SetVoiceCount(VoiceCount);
}

void TSPAAOscillator::ElementsCreated() {
  // dynamic_cast skips empty slots and elements that are not blit oscillators. Each setter
  // restarts the train only when its clamped value actually changes.
  for (auto& e : Elements)
    if (auto* blit = dynamic_cast<TDSPBlitOscillator*>(e.get())) {
      blit->SetDamping(Damping);
      blit->SetLeakCutoff(LeakCutoff);
    }
}

TSPSawAAOscillator::TSPSawAAOscillator() {
  SetTexts(*this, "SawtoothAA", "SawtoothAA",
           "Sawtooth wave generation by BLIT integration , the output is antialiased . Only use when you need clean "
           "sawtooth waves at high frequencies , because this Oscillator uses lots of CPU time.");
}
// Blit elements receive Damping and LeakCutoff from ElementsCreated, not at creation.
std::unique_ptr<TDSPControl> TSPSawAAOscillator::NewElement() const { return std::make_unique<TBlitSawOsc1>(); }

// ---- phase modulation ------------------------------------------------------

TCustomSPFMoscillator::TCustomSPFMoscillator() {
  SetPortCounts(5, 1);
  SetPort(Input(0), "Pitch", "P", "Pitch - (-128..127) xC4 = middle C", 0, 127, 48, 1, kTrimmedNumber);
  SetPort(Input(1), "Amp", "Amp", kAmpText, 0, 2, 1, 0.01f, kNumber);
  // The modulation input feeds the ModSync routines directly, which add it to the phase for one
  // evaluation only.
  SetPort(Input(2), "Modulation", "Mod", "The offset will be modulated by the signal at this input", -128, 127, 0.01f,
          0.2f, kNumber);
  SetPort(Input(3), "Sync", "Sync", "When the sync signal becomes positive . The wave offset is reset to phase .", -128,
          127, 0, 0.2f, kNumber);
  SetPort(Input(4), "Phase", "Phase", "The start value of the offset", -1, 1, 0, 0.001f, kNumber);
  SetOutputPort(Output(0), "Oscillator Out", "Out", "Oscillator Output");
  SetTexts(*this, "TCustomSPFMoscillator", "FMOsc1", "FM oscillator");
}

void TCustomSPFMoscillator::PrepareElement(TDSPControl& E) {
  // ModSync sets BufferSet to the sync, mod and sync-phase bits, and binds routines that read
  // inputs 2 to 4 every sample.
  static_cast<TDSPBaseOscillator&>(E).InstallRunRoutines(TOscRun::ModSync);
}

void TCustomSPFMoscillator::InputChanged(TSPChangeInfo& Info) {
  if (TDSPBaseOscillator* e = Osc(Info.Voice)) {
    switch (Info.Port) {
      case 0: e->SetPitch(Info.Value); break;
      case 1: e->SetAmplitude(Info.Value); break;
      // SetSync shares SyncArmed with the per-sample sync in the ModSync routines. A rising edge
      // seen by either path disarms both until a non-positive value arrives.
      case 3: e->SetSync(Info.Value); break;
      case 4: e->SetStartPhase(Info.Value); break;
      case 5: e->SetShape(Info.Value); break;
      default: break;  // 2: the block routines read the modulation directly
    }
  }
  TSPOscillator::InputChanged(Info);
}

TSPFMPWOscillator1::TSPFMPWOscillator1() {
  SetPortCounts(6, 1);
  SetPort(Input(0), "Pitch", "P", "Pitch - (-128..127) xC4 = middle C", 0, 127, 48, 1, kTrimmedNumber);
  SetPort(Input(1), "Amp", "Amp", kAmpText, 0, 2, 1, 0.01f, kNumber);
  SetPort(Input(2), "Modulation", "Mod", "The offset will be modulated by the signal at this input", -128, 127, 0.01f,
          0.2f, kNumber);
  SetPort(Input(3), "Sync", "Sync", "When the sync signal becomes positive . The wave offset is reset to phase .", -128,
          127, 0, 0.2f, kNumber);
  SetPort(Input(4), "Phase", "Phase", "The start value of the offset", -1, 1, 0, 0.001f, kNumber);
  // Input 5 is the pulse width, which the ModSyncShape routines copy into Shape.
  SetPort(Input(5), "Pulsewidth", "PW", "Input for pulsewidth . Between 0 and 1", 0, 1, 0.5f, 0.01f, kNumber);
  SetOutputPort(Output(0), "Oscillator Out", "Out", "Oscillator Output");
  SetTexts(*this, "FMPWOscillator1", "FMPWOsc1", "FMPW oscillator");
}

void TSPFMPWOscillator1::PrepareElement(TDSPControl& E) {
  // Besides the ModSync inputs, these routines copy input 5 into Shape every sample, and BufferSet
  // also gains the shape bit.
  static_cast<TDSPBaseOscillator&>(E).InstallRunRoutines(TOscRun::ModSyncShape);
  // An unconnected pulse width reads 0.5 (a square), as on the pulse
  // oscillators; the zero block would hold the output at -1.
  E.InputPtr[5] = SharedBlock(TConstantBlock::Half);
}

TSPSineFMOscillator1::TSPSineFMOscillator1() {
  SetTexts(*this, "SineFM", "SineFM", "Sinewave generator with sync option and offset modulation option");
}
std::unique_ptr<TDSPControl> TSPSineFMOscillator1::NewElement() const { return std::make_unique<TSineOsc1>(); }

TSPTriangleFMOscillator1::TSPTriangleFMOscillator1() {
  SetTexts(*this, "TriangleFM", "TriangleFM", "Triangle wave generator with sync option and offset modulation option");
}
std::unique_ptr<TDSPControl> TSPTriangleFMOscillator1::NewElement() const { return std::make_unique<TTriangleOsc2>(); }

TSPSawFMOscillator1::TSPSawFMOscillator1() {
  SetTexts(*this, "SawtoothFM", "SawtoothFM", "Sawtooth waveform generator with sync option and offset modulation option");
}
std::unique_ptr<TDSPControl> TSPSawFMOscillator1::NewElement() const { return std::make_unique<TSawOsc1>(); }

TSPPulseFMOscillator1::TSPPulseFMOscillator1() {
  SetTexts(*this, "PulseFM", "PulseFM",
           "Square pulse waveform generator with sync option and offset modulation option , as well as pulsewidth "
           "modulation");
}
std::unique_ptr<TDSPControl> TSPPulseFMOscillator1::NewElement() const { return std::make_unique<TSquareOsc1>(); }

// ---- pulse -----------------------------------------------------------------

TSPPulseOscillator::TSPPulseOscillator() {
  SetPortCounts(3, 1);
  SetPort(Input(0), "Pitch", "P", "Pitch - (-128..127) 60 = middle C = C5 = 261 hz", 0, 127, 48, 1, kTrimmedNumber);
  SetPort(Input(1), "Amp", "A", kAmpText, 0, 2, 1, 0.01f, kNumber);
  SetPort(Input(2), "Pulsewidth", "PW", "Pulsewidth of the signal . Between 0 and 1", 0, 1, 0.5f, 0.001f, kNumber);
  SetOutputPort(Output(0), "Oscillator Out", "Out", "Oscillator Output");
  SetTexts(*this, "", "", "");
}

void TSPPulseOscillator::PrepareElement(TDSPControl& E) {
  static_cast<TDSPBaseOscillator&>(E).InstallRunRoutines(TOscRun::Shape);
  // Input 2 of an unconnected pulse oscillator reads the shared Half block. The Shape routines
  // copy input 2 into Shape every sample.
  E.InputPtr[2] = SharedBlock(TConstantBlock::Half);
}

void TSPPulseOscillator::InputChanged(TSPChangeInfo& Info) {
  if (auto* e = static_cast<TDSPBaseOscillator*>(Element(ElementIndexFor(Info.Voice)))) {
    // A value stored by SetShape for port 2 is replaced at the next sample, when the Shape
    // routines copy input 2 into Shape.
    if (Info.Port == 0) e->SetPitch(Info.Value);
    else if (Info.Port == 1) e->SetAmplitude(Info.Value);
    else if (Info.Port == 2) e->SetShape(Info.Value);
  }
  TSPOscillator::InputChanged(Info);
}

TSPSquarePulseOsc1::TSPSquarePulseOsc1() {
  SetTexts(*this, "Pulse", "Pulse", "Square waveform generator with adjustable pulsewidth .");
}
std::unique_ptr<TDSPControl> TSPSquarePulseOsc1::NewElement() const { return std::make_unique<TSquareOsc1>(); }

TSPTrianglePulseOsc1::TSPTrianglePulseOsc1() {
  SetTexts(*this, "TrianglePW", "TrianglePW", "Triangle waveform generator with adjustable pulsewidth .");
}
std::unique_ptr<TDSPControl> TSPTrianglePulseOsc1::NewElement() const { return std::make_unique<TTriangleOsc1>(); }

// ---- multi-waveform --------------------------------------------------------

namespace {
// Built once: the waveform range hint shared by both multi-oscillators.
const std::string kWaveText = std::string("Oscillator Waveform Type - Valid range is ") + "0" + ".." + "127";
}

// Every multi-waveform voice is a switchable TDSPOscillator, which Multi casts the stored element
// back to.
std::unique_ptr<TDSPControl> TSPMultiOscillatorBase::NewElement() const { return std::make_unique<TDSPOscillator>(); }

TDSPOscillator* TSPMultiOscillatorBase::Multi(int Voice) const {
  return static_cast<TDSPOscillator*>(Element(ElementIndexFor(Voice)));
}

void TSPMultiOscillatorBase::InputReleased(int Index) {
  // The base handling runs first. Then each voice with an element returns to pitch 48, amplitude 1
  // or DefaultWaveform, depending on which input was released.
  TSPOscillator::InputReleased(Index);
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPOscillator* e = Multi(v);
    if (!e) continue;
    if (Index == 0) e->SetPitch(48.0f);
    else if (Index == 1) e->SetAmplitude(1.0f);
    else if (Index == 2) e->SetWaveform(DefaultWaveform);
  }
}

void TSPMultiOscillatorBase::ElementsCreated() {
  // The block runs never read pitch or amplitude: without these an
  // unconnected pitch would leave the fresh element at its construction
  // pitch (about 8 Hz).
  for (int v = 0; v < VoiceCount; ++v) {
    TDSPOscillator* e = Multi(v);
    if (!e) continue;
    // Only ports with no connections get the defaults; a connected port is left to its incoming
    // values.
    if (Input(0) && Input(0)->Connections.empty()) e->SetPitch(48.0f);
    if (Input(1) && Input(1)->Connections.empty()) e->SetAmplitude(1.0f);
  }
}

TSPMultiOscillator::TSPMultiOscillator() {
  SetPortCounts(5, 1);
  // Port 2 selects the waveform, and its display type shows a wave name rather than the number.
  SetPort(Input(0), "", "P", "Pitch - (0..127) xC4 = middle C", 0, 127, 48, 1, kTrimmedNumber);
  SetPort(Input(1), "", "A", kAmpText, 0, 1, 1, 0.01f, kNumber);
  SetPort(Input(2), "", "Wave", kWaveText, 0, 127, 0, 1, kWaveName);
  // The default is half the maximum (0.499995), as the panels always showed.
  SetPort(Input(3), "", "Shp", "Shape the waveform - (0.5 = no shape ", 0.00001f, 0.99999f, 0.99999f / 2, 0.001f,
          kTwoDecimals);
  SetPort(Input(4), "", "ShpT", "Select a wave shape method here", 0, 50, 0, 1, kShapeMethod);
  SetOutputPort(Output(0), "", "Out", "Waveform");
  SetTexts(*this, "MultiOsc", "MultiOsc", "Multiple wave types");
}

void TSPMultiOscillator::InputChanged(TSPChangeInfo& Info) {
  if (TDSPOscillator* e = Multi(Info.Voice)) {
    switch (Info.Port) {
      case 0: e->SetPitch(Info.Value); break;
      case 1: e->SetAmplitude(Info.Value); break;
      case 2: e->SetWaveform(Info.Value); break;
      case 3: e->SetShape(Info.Value); break;
      default: break;
    }
  }
  TSPOscillator::InputChanged(Info);
}

void TSPMultiOscillator::InputReleased(int Index) {
  TSPMultiOscillatorBase::InputReleased(Index);
  // The base already handled inputs 0 to 2; releasing shape input 3 sets 0.5 on every voice.
  if (Index != 3) return;
  for (int v = 0; v < VoiceCount; ++v)
    if (TDSPOscillator* e = Multi(v)) e->SetShape(0.5f);
}

TSPMultiOscillator2::TSPMultiOscillator2() {
  SetPortCounts(3, 1);
  SetPort(Input(0), "Pitch", "P", "Pitch - (0..127) xC4 = middle C", 0, 127, 48, 1, kTrimmedNumber);
  SetPort(Input(1), "Amp", "A", kAmpText, 0, 1, 1, 0.01f, kNumber);
  SetPort(Input(2), "Waveform", "Wave", kWaveText, 0, 127, 0, 1, kWaveName);
  SetOutputPort(Output(0), "Oscillator Out", "Out", "Oscillator Output - A shaped waveform");
  SetTexts(*this, "MultiOsc", "MultiOsc", "Multiple wave types");
}

void TSPMultiOscillator2::InputChanged(TSPChangeInfo& Info) {
  if (TDSPOscillator* e = Multi(Info.Voice)) {
    switch (Info.Port) {
      case 0:
        // FillPitch calls SetPitch again and copies the new Increment across the own increment
        // buffer, which ProcessInputBuffer reads per sample. Without that buffer, only the setter
        // takes effect.
        e->SetPitch(Info.Value);
        e->FillPitch(Info.Value);
        break;
      case 1:
        // Likewise, FillAmplitude writes the Amplitude just set into the own amplitude buffer.
        e->SetAmplitude(Info.Value);
        e->FillAmplitude(Info.Value);
        break;
      case 2: e->SetWaveform(Info.Value); break;
      default: break;
    }
  }
  TSPOscillator::InputChanged(Info);
}

// ---- noise -----------------------------------------------------------------

TSPNoiseOscillator::TSPNoiseOscillator() {
  SetPortCounts(1, 1);
  // Input 0 is the element's reset input: a rising edge restarts the noise table from entry 0.
  SetPort(Input(0), "Sync", "S", "Sync signal", -256, 256, 0, 0.1f, kNumber);
  SetOutputPort(Output(0), "Noise Out", "Out", "Noise");
  SetTexts(*this, "Noise", "Noise", "");
}

// Each voice gets its own table, filled once in the element's constructor from its default
// settings.
std::unique_ptr<TDSPControl> TSPNoiseOscillator::NewElement() const { return std::make_unique<TNoiseOscillator>(); }

TNoiseOscillator* TSPNoiseOscillator::Noise(int Voice) const {
  return static_cast<TNoiseOscillator*>(Element(ElementIndexFor(Voice)));
}

void TSPNoiseOscillator::AfterLink() {
  TSPOscillator::AfterLink();
  // A connected reset installs the reset routines; otherwise the plain routines run without the
  // per-sample edge check.
  const TOscRun run = InputActive(0) ? TOscRun::Reset : TOscRun::Plain;
  for (int v = 0; v < VoiceCount; ++v)
    if (TNoiseOscillator* e = Noise(v)) e->InstallRunRoutines(run);
}

void TSPNoiseOscillator::InputChanged(TSPChangeInfo& Info) {
  // The reset is read per sample by the run routines.
  TSPOscillator::InputChanged(Info);
}

TSPWhiteNoiseOscillator::TSPWhiteNoiseOscillator() {
  SetTexts(*this, "WhiteNoise", "WhiteNoise", "White noise , random amplitudes between -1 , and 1");
}

void TSPWhiteNoiseOscillator::DeclareStoredFields(TStoredFields& F) {
  // Stored by name: the summing count, the seed of the built-in generator and the choice of
  // generator.
  F.Add("SumCount", SumCount, "1.63").Add("Seed", Seed, "1.63").Add("UseRuntimeRandom", UseRuntimeRandom, "1.63");
}

void TSPWhiteNoiseOscillator::AssignOldProperties(const std::vector<TSPStoredProperty>& Props) {
  // Older designs store SumCount and Seed as four little-endian bytes each, followed by the
  // runtime-random flag.
  if (Props.size() > 0) SumCount = PropertyInt(Props[0]);
  if (Props.size() > 1) Seed = PropertyInt(Props[1]);
  if (Props.size() > 2) UseRuntimeRandom = Props[2].BoolValue;
}

void TSPWhiteNoiseOscillator::ElementsCreated() {
  for (int v = 0; v < VoiceCount; ++v)
    if (TNoiseOscillator* e = Noise(v)) {
      e->SumCount = SumCount;
      e->Seed = static_cast<uint32_t>(Seed);
      e->UseRuntimeRandom = UseRuntimeRandom != 0;
      // FillNoise clamps SumCount to 1 to 256 itself, so a stored count outside that range is kept
      // here but never used as it stands.
      e->FillNoise();
    }
}

// ---- registration ----------------------------------------------------------

void RegisterOscillatorProcessors(TProcessorFactory& Factory) {
  // The ramp oscillator registers through its own function; the other classes are added here under
  // fixed integer ids.
  RegisterRampOscillator(Factory);
  Factory.Register<TSPMultiOscillator>(53);
  Factory.Register<TSPSineOscillator>(92);
  Factory.Register<TSPWhiteNoiseOscillator>(93);
  Factory.Register<TSPMultiOscillator2>(98);
  Factory.Register<TSPSineFMOscillator1>(106);
  Factory.Register<TSPTriangleFMOscillator1>(107);
  Factory.Register<TSPNoise2Oscillator>(108);
  Factory.Register<TSPSawAAOscillator>(122);
  Factory.Register<TSPSquarePulseOsc1>(123);
  Factory.Register<TSPTrianglePulseOsc1>(124);
  Factory.Register<TSPParabolaOscillator>(125);
  Factory.Register<TSPSawOscillator>(126);
  Factory.Register<TSPTriangleOscillator>(163);
  Factory.Register<TSPSawFMOscillator1>(164);
  Factory.Register<TSPPulseFMOscillator1>(165);
}

}  // namespace kestrel
