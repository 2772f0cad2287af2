#pragma once
// Value display formats: how a fader, switch or multi-switch value (or the
// host's normalised parameter value) is shown as text, chosen by the
// control's display type. "." is the decimal separator whatever the locale.
#include <cstdint>
#include <string>

namespace kestrel {

// Longest text FormatValue produces.
inline constexpr size_t kValueTextLength = 20;

// The text of Value for DisplayType with the range Min..Max; empty for
// display types without a rule.
std::string FormatValue(int32_t DisplayType, float Max, float Min, float Value);

// Number conversions shared with other texts.
std::string FormatWhole(float X);               // nearest whole number, ties to even
std::string FormatFixed(double X, int Digits);  // exactly Digits after the point
std::string FormatTrimmed(float X);             // two decimals, trailing zeros dropped

}  // namespace kestrel
