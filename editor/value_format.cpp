/*
 * Turns a control's value into display text, with a rule chosen by its display type. FormatValue
 * passes the type, range and value to Format and cuts the result to kValueTextLength characters.
 * Most rules either look the rounded value up in a name list through NameOf or scale it and print
 * it with FormatFixed, FormatWhole or FormatTrimmed. The longer name lists are built partly from a
 * stem plus a counter. A type with no case, or an index outside a list with no fallback, gives an
 * empty text. The number formatters use std::to_chars, so the output does not depend on the
 * locale.
 */
#include "editor/value_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/numeric.h"

namespace kestrel {

namespace {

using Names = std::initializer_list<std::string_view>;

// Name number Index of a list starting at First; Fallback outside it.
std::string NameOf(Names List, int32_t Index, std::string_view Fallback = {}, int32_t First = 0) {
  // The subtraction is done in 64 bits so an index near the int32 limits cannot overflow before
  // the range check. With First -7, Index -7 maps to entry 0 and Index 7 to entry 14.
  const int64_t i = int64_t(Index) - First;
  if (i < 0 || i >= int64_t(List.size())) return std::string(Fallback);
  return std::string(List.begin()[i]);
}

// Stem followed by the decimal N, e.g. ("Bass", 3) gives "Bass3".
std::string Numbered(std::string_view Stem, int32_t N) { return std::string(Stem) + std::to_string(N); }

// Waveform names of the switchable oscillator, by waveform index.
std::string WaveformName(int32_t I) {
  static constexpr std::array<std::string_view, 49> kFirst{
      "Saw",        "SoftSaw",    "XSaw",       "Triangle", "Triangle2",  "Square",    "Sine",      "Smooth",
      "Glass",      "Glass2",     "Glass3",     "Glass4",   "SquareGls",  "Mixed",     "Mixed2",    "X-Mix",
      "SinExp",     "SinCos",     "SinCosTan",  "SinCosTan2", "SinCosSqrt", "CosExp",  "CosSqrtTan", "SqrtExp",
      "SqrtTan",    "Exp",        "TanExp",     "CotanExp", "Noise",      "Gaussian",  "Cosine",    "PNoise1",
      "SawSin",     "Impulse2",   "Impulse",    "HalfSin",  "Sine2",      "1/2 Wave",  "Saw AA",    "Mix",
      "Mix2",       "Mix3",       "PNoise2",    "Noise4",   "Noise5",     "ParaSine",  "Sine3",     "Cosine2",
      "X-Curve"};
  // Indexes 0 to 48 come from the table, and 49 to 92 are numbered families that each count from 1
  // at their first index, so 49 gives HarmSaw1 and 85 gives SmRND1. Negative values and values
  // above 92 give an empty name.
  if (I >= 0 && I < int32_t(kFirst.size())) return std::string(kFirst[size_t(I)]);
  if (I >= 49 && I <= 52) return Numbered("HarmSaw", I - 48);
  if (I >= 53 && I <= 58) return Numbered("HarmTri", I - 52);
  if (I >= 59 && I <= 63) return Numbered("Curved", I - 58);
  if (I == 64) return "GlisHarm";
  if (I >= 65 && I <= 72) return Numbered("Bass", I - 64);
  if (I >= 73 && I <= 80) return Numbered("SmoothSqr", I - 72);
  if (I >= 81 && I <= 84) return Numbered("SawOrgan", I - 80);
  if (I >= 85 && I <= 92) return Numbered("SmRND", I - 84);
  return {};
}

std::string ShapeName(int32_t I) {
  return NameOf({"Shape Off", "Pulsewidth", "EdgeCrush", "Square", "Square2", "Square3", "Square4", "Quantize",
                 "Minimum", "Maximum", "EdgeCrush2", "Random", "Random2", "Random3", "PeakInv", "Sqrt1", "Square5",
                 "Exp1", "Ln1", "Ln2", "Ln3", "Ln4", "Tan1", "Cotan1", "Power1", "Sin1", "PeakInv", "Exp2",
                 "Sqrt2", "", "Fuzz", "Fuzz2", "Fuzz3", "Fuzz4", "Fuzz5"},
                I);
}

std::string FilterTypeName(int32_t I) {
  return NameOf({"BW LP",    "BW HP",    "BW LP2",    "BW HP2",   "BW BP2",   "BW BR2",   "12DB LP",  "24DB LP",
                 "24DB LP2", "24DB LP3", "24DB HP",   "24DB BP",  "LP1",      "SVF LP",   "SVF HP",   "SVF BP",
                 "SVF NOTCH", "PEAKING", "IIR NOTCH", "RES",      "RBJ LP",   "RBJ HP",   "RBJ BPFS", "RBJ BPFP",
                 "RBJ NOTCH", "RBJ APF", "PEAK-EQ",   "LOWSHELF", "HIGHSHELF", "Bandpass", "Phaser",  "4PoleEQ1",
                 "4PoleEQ2", "4PoleLP",  "Vocal1",    "Vocal2",   "RND1",     "RND2"},
                I);
}

std::string CurveName(int32_t I) {
  // The ranges are checked before the list. 2..6 give +Curve2..+Curve6, 7..11 give
  // -Curve2..-Curve6 (7 - 5 = 2) and 25..30 give Ripple1..Ripple6, so the list's empty entries at
  // those indexes are never reached. 12 gives +CurveX and 32 gives +Ripple.
  if (I >= 2 && I <= 6) return Numbered("+Curve", I);
  if (I >= 7 && I <= 11) return Numbered("-Curve", I - 5);
  if (I >= 25 && I <= 30) return Numbered("Ripple", I - 24);
  return NameOf({"Linear", "DB Log", "", "", "", "", "", "", "", "", "", "", "+CurveX", "+Grad", "-Grad", "LoHi1",
                 "LoHi2", "LoHi3", "HiLo1", "HiLo2", "HiLo3", "LoHiFine", "3Phase1", "3Phase2", "3Phase3", "", "",
                 "", "", "", "", "-Ripple", "+Ripple"},
                I);
}

// (V - Min) / (Max - Min), 0 for an empty range instead of a division by 0.
float RangeRatio(float V, float Min, float Max) { return Max == Min ? 0.0f : (V - Min) / (Max - Min); }

// Maps the magnitude linearly onto -60..0 dB and converts that to a gain, keeping the sign. For
// example, 1 gives 1 and 0.5 gives 10^-1.5, about 0.0316. Magnitudes under 0.000999 give 0.
float Amp(float X) {
  const float m = std::fabs(X);
  if (m < 0.000999f) return 0.0f;
  return float(SignOf(X)) * std::pow(10.0f, (60.0f * m - 60.0f) / 20.0f);
}

std::string Format(int32_t Type, float Max, float Min, float V) {
  // Name lists are indexed by the value rounded to a whole number.
  const auto n = [&] { return RoundInt(V); };
  switch (Type) {
    // A fraction under 0.01 prints as a whole number, e.g. 2.005 gives "2" and 2.5 gives "2.5".
    // For a negative V the fraction is zero or negative, so the whole-number form is always taken.
    case 8: {
      const float frac = V - std::trunc(V);
      return frac < 0.01f ? FormatWhole(V) : FormatTrimmed(V);
    }
    case 10: case 26: case 29: case 40: return FormatWhole(V);
    case 11: return NameOf({"Off", "On"}, n());
    case 12: return WaveformName(n());
    case 13: return NameOf({"LP", "HP"}, n());
    case 14: return NameOf({"VCF->LP/HP", "LP/HP->VCF"}, n());
    // With First 1 the list starts at value 1, so 1 gives LPF and 0 gives an empty text.
    case 15:
      return NameOf({"LPF", "HPF", "BPF Skirt Gain", "BPF Peak Gain", "Notch", "APF", "Peaking EQ", "Low Shelf",
                     "High Shelf"},
                    n(), {}, 1);
    case 16: return NameOf({"ms", "Tick"}, n());
    case 17: return NameOf({"Off", "Wet", "Dry", "Both"}, n(), {}, 1);
    case 18: return NameOf({"Manual", "Auto"}, n(), {}, 1);
    case 19: return "-" + FormatWhole(V) + "/16";
    case 20: return FormatWhole(V) + "/16";
    case 21: return FormatFixed(V / 10.0f, 2) + " ms";
    case 22: return NameOf({"Lowpass", "Highpass", "Bandpass", "Notch"}, n(), {}, 1);
    case 23: return V != 0.0f ? FormatFixed(V, 2) : "Inertia Off";
    case 24: return FormatTrimmed(V) + " semiTones";
    case 25: return FormatTrimmed(V);
    // The ratio is doubled as a percentage: with Min 0, Max 1 and V 0.25 it gives "50.00%".
    case 27: return FormatFixed(RangeRatio(V, Min, Max) * 100.0f / 0.5f, 2) + "%";
    // 6.875 · 2^((V+3)/12): V 57 gives 2^5 · 6.875 = "220.00 Hz" and V 69 gives "440.00 Hz".
    case 28: return FormatFixed(6.875f * std::exp2((V + 3.0f) / 12.0f), 2) + " Hz";
    // Maps 0..127 onto -1..1, with the side chosen by V rather than by the sign. V 64 gives "0.01
    // L" and V 127 gives "1.00 R".
    case 30: return FormatFixed(V / 127.0f * 2.0f - 1.0f, 2) + (V > 64.0f ? " R" : " L");
    case 31: return FormatFixed(V / 32767.0f * 2.0f - 1.0f, 2) + (V > 16383.0f ? " R" : " L");
    case 32: return FormatFixed(V * 100.0f / 64.0f, 2) + "%";
    case 34: return FormatFixed(RangeRatio(V, Min, Max) * 100.0f, 2) + "%";
    case 37: return FormatFixed(V, 2);
    case 38: return ShapeName(n());
    case 39: return FilterTypeName(n());
    case 44:
      // With First -7, value -7 gives C-Flat, 0 gives C and 7 gives C-Sharp, while 8 or -8 gives
      // "Unknown".
      return NameOf({"C-Flat", "G-Flat", "D-Flat", "A-Flat", "E-Flat", "B-Flat", "F", "C", "G", "D", "A", "E", "B",
                     "F-Sharp", "C-Sharp"},
                    n(), "Unknown", -7);
    case 45: return FormatFixed(V, 2) + " Hz";
    case 46: return FormatFixed(V / 100.0f, 2);
    case 48: return FormatFixed(V / 1000.0f, 2) + " Hz";
    case 49: return FormatFixed(V / 1000.0f, 2) + " khz";
    case 50: return NameOf({"Frq", "Pitch"}, n(), "???");
    case 51: return NameOf({"None", "2 Point", "4 Point", "Linear", "Cubic"}, n(), "2 Point");
    case 52: return NameOf({"O(M(M(M)))", "O(M(M+M))", "O(M+M+M)", "O(M+M(M))"}, n(), "None");
    // For V 0 the factor is -1, so the product is -0. FormatFixed then drops the sign and shows
    // "0.00%".
    case 53: return FormatFixed((V > 0.0f ? 1.0f : -1.0f) * std::fabs(V) * 100.0f / Max, 2) + "%";
    case 54: return "Do Not Use";
    case 55: return NameOf({"Pre-Filter", "Post-Filter"}, n());
    // Two to the power V is rounded before printing, so V 3 gives "8.00".
    case 56: return FormatFixed(RoundInt(std::exp2(V)), 2);
    case 57: return NameOf({"LP", "HP", "BP", "BR"}, n(), "RND", 1);
    case 59: return FormatFixed(RangeRatio(V, Min, Max), 3);
    // Maps Min..Max onto -1..1 with two decimals.
    case 60: return FormatFixed(RangeRatio(V, Min, Max) * 2.0f - 1.0f, 2);
    case 61: return FormatFixed(RangeRatio(V, Min, Max) * 2.0f, 3);
    case 62:
      return NameOf({"Up", "Down", "UpDown", "DownUp", "UpDownUp", "DwnUpDwn", "UpDown+", "DownUp+", "Up+Down+",
                     "Down+Up+", "RND"},
                    n());
    // Only the rounded values -64 and 64 get names, and everything else prints as a whole number.
    case 63: return n() == -64 ? "Off" : n() == 64 ? "Tie" : FormatWhole(V);
    case 64: return NameOf({"Lvl", "Oct", "Lvl+Oct", "None"}, n());
    case 65: return NameOf({"Big1", "Big2", "Medium1", "Medium2", "Medium3", "Medium4", "Small"}, n());
    case 66: return NameOf({"None", "Default", "Linear"}, n());
    case 67:
      return NameOf({"", "OldValves", "TubeScream1", "SynthValve", "Grunge", "FbkValve", "TubeScream2", "FbkScream",
                     "Bass1", "Rain", "Bass2", "Bass3", "Rock", "SynDist", "SynDist2", "SynDist3"},
                    n());
    case 72: {
      // The digit count follows V, not the ratio. V 0 gives "1.000", while V 1200 gives 2 printed
      // as "2.0".
      const float r = std::exp2(V / 1200.0f);
      return FormatFixed(r, V < 9.99f ? 3 : 1);
    }
    case 73: return CurveName(n());
    case 74: return NameOf({"To-Vel", "To-1"}, n());
    // The value is scaled by 1/1000 before Amp, so V 1000 gives "1.000" and V 500 gives "0.032".
    case 75: return FormatFixed(Amp(V * 0.001f), 3);
    // Display types without a case show nothing.
    default: return {};
  }
}

}  // namespace

std::string FormatFixed(double X, int Digits) {
  // Large enough for any finite double in fixed notation.
  char buf[400];
  // Fixed notation with a precision rounds to exactly Digits decimals. If to_chars fails, the end
  // pointer falls back to buf and the text is empty.
  const auto r = std::to_chars(buf, buf + sizeof buf, X, std::chars_format::fixed, Digits);
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  // A negative value that rounds to zero is shown without its sign.
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string FormatWhole(float X) { return std::to_string(RoundInt(X)); }

std::string FormatTrimmed(float X) {
  // Examples: 2.50 becomes "2.5", 3.00 becomes "3", and 0.004 becomes "0.00" and then "0".
  std::string s = FormatFixed(X, 2);
  if (s.find('.') == std::string::npos) return s;  // inf, nan
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string FormatValue(int32_t DisplayType, float Max, float Min, float Value) {
  std::string s = Format(DisplayType, Max, Min, Value);
  // The text is cut to kValueTextLength bytes, so a long name loses its end.
  if (s.size() > kValueTextLength) s.resize(kValueTextLength);
  return s;
}

}  // namespace kestrel
