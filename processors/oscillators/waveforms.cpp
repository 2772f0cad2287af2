/*
 * Maps each waveform index to a display name and a factory for its element class, through one
 * constant table in which a row's position is its index. CreateWaveform and WaveformName check the
 * index against kWaveformCount before reading the table. Out-of-range indices get a sine element
 * and an empty name.
 */
#include "processors/oscillators/waveforms.h"

#include "processors/oscillators/blit.h"
#include "processors/oscillators/waveforms_computed.h"
#include "processors/oscillators/waveforms_random.h"
#include "processors/oscillators/waveforms_table.h"

namespace kestrel {

namespace {

using TCreate = std::unique_ptr<TDSPBaseOscillator> (*)();

// One catalogue row: the name shown for the index and a plain function pointer that builds the
// element.
struct TWaveEntry {
  const char* Name;
  TCreate Create;
};

// One instantiation per element class gives each row a captureless function with the same
// signature, which a constexpr array can hold; the result is returned as the base type, so callers
// never see the concrete class.
template <class T>
std::unique_ptr<TDSPBaseOscillator> Make() {
  return std::make_unique<T>();
}

// Row position is the stored waveform index, so inserting or reordering rows changes which
// waveform an existing index selects; index 6 is Sine, the same class CreateWaveform falls back
// to.
constexpr TWaveEntry kWaves[kWaveformCount] = {
    {"Saw", Make<TSawOsc1>},
    {"SoftSaw", Make<TSoftsawOsc1>},
    {"XSaw", Make<TAltSawOsc1>},
    {"Triangle", Make<TTriangleOsc1>},
    {"Triangle2", Make<TTriangleOsc2>},
    {"Square", Make<TSquareOsc1>},
    {"Sine", Make<TSineOsc1>},
    {"Smooth", Make<THexOsc1>},
    {"Glass", Make<TBumpsOsc1>},
    {"Glass2", Make<TDblBumpsOsc1>},
    {"Glass3", Make<TAltBumpsOsc1>},
    {"Glass4", Make<TAltBumpsOsc2>},
    {"SquareGls", Make<TSquareBumpsOsc1>},
    {"Mixed", Make<TMultiOsc1>},
    {"Mixed2", Make<TMultiOsc2>},
    {"X-Mix", Make<TMultiOsc3>},
    {"SinExp", Make<TSinExpOsc1>},
    {"SinCos", Make<TSinCosOsc1>},
    {"SinCosTan", Make<TSinCosTanOsc1>},
    {"SinCosTan2", Make<TSinCosTanOsc2>},
    {"SinCosSqrt", Make<TSinCosSqrtOsc1>},
    {"CosExp", Make<TCosExpOsc1>},
    {"CosSqrtTan", Make<TCosSqrtTanOsc1>},
    {"SqrtExp", Make<TSqrtExpOsc1>},
    {"SqrtTan", Make<TSqrtTanOsc1>},
    {"Exp", Make<TExpOsc1>},
    {"TanExp", Make<TTanExpOsc1>},
    {"CotanExp", Make<TCoTanExpOsc1>},
    {"Noise", Make<TNoiseOsc1>},
    {"Gaussian", Make<TGaussianNoiseOsc1>},
    {"Cosine", Make<TCosineOsc1>},
    {"PNoise1", Make<TNoiseOsc2>},
    {"SawSin", Make<TSawSinOsc1>},
    {"Impulse2", Make<TImpulse20Osc1>},
    {"Impulse", Make<TImpulse10Osc1>},
    {"HalfSin", Make<THalfSinOsc1>},
    {"Sine2", Make<TSineOsc2>},
    {"1/2 Wave", Make<TWavBlnkOsc1>},
    {"Saw AA", Make<TBlitSawOsc1>},
    {"Mix", Make<TMixOsc1>},
    {"Mix2", Make<TMixOsc2>},
    {"Mix3", Make<TSin3Oct1>},
    {"PNoise2", Make<TNoiseOsc3>},
    {"Noise4", Make<TNoiseOsc4>},
    {"Noise5", Make<TNoiseOsc5>},
    {"ParaSine", Make<TParabolaOsc1>},
    {"Sine3", Make<TSineOsc3>},
    {"Cosine2", Make<TCosineOsc2>},
    {"X-Curve", Make<TRoseCurveOsc1>},
    {"HarmSaw1", Make<THarmSaw1Osc>},
    {"HarmSaw2", Make<THarmSaw2Osc>},
    {"HarmSaw3", Make<THarmSaw3Osc>},
    {"HarmSaw4", Make<THarmSaw4Osc>},
    {"HarmTri1", Make<THarmTri1Osc>},
    {"HarmTri2", Make<THarmTri2Osc>},
    {"HarmTri3", Make<THarmTri3Osc>},
    {"HarmTri4", Make<THarmTri4Osc>},
    {"HarmTri5", Make<THarmTri5Osc>},
    {"HarmTri6", Make<THarmTri6Osc>},
    {"Curved1", Make<TCurveSaw1Osc>},
    {"Curved2", Make<TCurveSaw2Osc>},
    {"Curved3", Make<TCurveSaw3Osc>},
    {"Curved4", Make<TCurveSaw4Osc>},
    {"Curved5", Make<TCurveSaw5Osc>},
    {"GlisHarm", Make<TWavy1Osc>},
    {"Bass1", Make<TBassSaw1Osc>},
    {"Bass2", Make<TBassSaw2Osc>},
    {"Bass3", Make<TBassSaw3Osc>},
    {"Bass4", Make<TBassSaw4Osc>},
    {"Bass5", Make<TBassSaw5Osc>},
    {"Bass6", Make<TBassSaw6Osc>},
    {"Bass7", Make<TBassSaw7Osc>},
    {"Bass8", Make<TBassSaw8Osc>},
    {"SmoothSqr1", Make<TSmoothSquare1Osc>},
    {"SmoothSqr2", Make<TSmoothSquare2Osc>},
    {"SmoothSqr3", Make<TSmoothSquare3Osc>},
    {"SmoothSqr4", Make<TSmoothSquare4Osc>},
    {"SmoothSqr5", Make<TSmoothSquare5Osc>},
    {"SmoothSqr6", Make<TSmoothSquare6Osc>},
    {"SmoothSqr7", Make<TSmoothSquare7Osc>},
    {"SmoothSqr8", Make<TSmoothSquare8Osc>},
    {"SawOrgan1", Make<TSawOrgan1Osc>},
    {"SawOrgan2", Make<TSawOrgan2Osc>},
    {"SawOrgan3", Make<TSawOrgan3Osc>},
    {"SawOrgan4", Make<TSawOrgan4Osc>},
    {"SmRND1", Make<TSmoothNoise1Osc>},
    {"SmRND2", Make<TSmoothNoise2Osc>},
    {"SmRND3", Make<TSmoothNoise3Osc>},
    {"SmRND4", Make<TSmoothNoise4Osc>},
    {"SmRND5", Make<TSmoothNoise5Osc>},
    {"SmRND6", Make<TSmoothNoise6Osc>},
    {"SmRND7", Make<TSmoothNoise7Osc>},
    {"SmRND8", Make<TSmoothNoise8Osc>},
};

}  // namespace

std::unique_ptr<TDSPBaseOscillator> CreateWaveform(int Index) {
  // Negative and too-large indices never reach the array; both paths build a new element with
  // make_unique, so the caller gets a non-null element.
  if (Index < 0 || Index >= kWaveformCount) return std::make_unique<TSineOsc1>();
  return kWaves[Index].Create();
}

std::string_view WaveformName(int Index) {
  // An empty view, not a null pointer, for indices without a row.
  if (Index < 0 || Index >= kWaveformCount) return {};
  // The names are string literals, so the returned view stays valid for the life of the program.
  return kWaves[Index].Name;
}

}  // namespace kestrel
