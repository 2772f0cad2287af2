/*
 * Checks the formatter that turns a parameter value into its display text, chosen by an integer
 * display type and the parameter's range. One table pins the expected text for many types,
 * including values off a type's list, which give an empty string or a fallback word. A second test
 * compares formula-driven types with the same formula computed here and bounds the length of every
 * text for extreme values. A third shows that the decimal separator stays a point under a locale
 * whose decimal point is a comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "editor/value_format.h"

namespace kestrel {
namespace {

// One expected text per row. Min and Max default to the 0..1 range, so only rows whose text
// depends on the range spell it out; for example, type 34 at 5 within 0..10 gives "50.00%".
struct TCase {
  int32_t Type;
  float Value;
  const char* Text;
  float Min = 0.0f;
  float Max = 1.0f;
};

TEST(ValueFormat, TextsByDisplayType) {
  const TCase cases[] = {
      {8, 3.004f, "3"},
      {8, 2.5f, "2.5"},
      {8, 2.456f, "2.46"},
      {10, 2.5f, "2"},  // ties to even
      {10, 3.5f, "4"},
      {26, -7.2f, "-7"},
      {11, 0.4f, "Off"},
      {11, 1.0f, "On"},
      {11, 2.0f, ""},
      {12, 0.0f, "Saw"},
      {12, 38.0f, "Saw AA"},
      {12, 50.0f, "HarmSaw2"},
      {12, 58.0f, "HarmTri6"},
      {12, 92.0f, "SmRND8"},
      {12, 93.0f, ""},
      {15, 3.0f, "BPF Skirt Gain"},
      {15, 0.0f, ""},
      {19, 3.0f, "-3/16"},
      {20, 3.0f, "3/16"},
      {21, 125.0f, "12.50 ms"},
      {23, 0.0f, "Inertia Off"},
      {23, 1.5f, "1.50"},
      {24, 12.0f, "12 semiTones"},
      {25, 1.5f, "1.5"},
      {25, 2.0f, "2"},
      {25, 0.0f, "0"},
      {25, -0.001f, "0"},
      {27, 5.0f, "100.00%", 0.0f, 10.0f},
      {28, 69.0f, "440.00 Hz"},
      {30, 127.0f, "1.00 R"},
      {30, 64.0f, "0.01 L"},
      {30, 0.0f, "-1.00 L"},
      {31, 32767.0f, "1.00 R"},
      {32, 32.0f, "50.00%"},
      {34, 5.0f, "50.00%", 0.0f, 10.0f},
      {34, 5.0f, "0.00%", 3.0f, 3.0f},  // an empty range: no division by zero
      {38, 0.0f, "Shape Off"},
      {38, 34.0f, "Fuzz5"},
      {38, 29.0f, ""},
      {39, 37.0f, "RND2"},
      {39, 38.0f, ""},
      {44, -2.0f, "B-Flat"},
      {44, 7.0f, "C-Sharp"},
      {44, 9.0f, "Unknown"},
      {45, 0.5f, "0.50 Hz"},
      {46, 250.0f, "2.50"},
      {48, 1500.0f, "1.50 Hz"},
      {49, 1500.0f, "1.50 khz"},
      {50, 1.0f, "Pitch"},
      {50, 2.0f, "???"},
      {51, 9.0f, "2 Point"},
      {52, 3.0f, "O(M+M(M))"},
      {52, -1.0f, "None"},
      {53, -0.5f, "-50.00%", 0.0f, 1.0f},
      {53, 0.25f, "25.00%", 0.0f, 1.0f},
      {54, 0.0f, "Do Not Use"},
      {56, 3.0f, "8.00"},
      {57, 4.0f, "BR"},
      {57, 9.0f, "RND"},
      {59, 2.5f, "0.250", 0.0f, 10.0f},
      {60, 2.5f, "-0.50", 0.0f, 10.0f},
      {61, 2.5f, "0.500", 0.0f, 10.0f},
      {62, 10.0f, "RND"},
      {63, -64.0f, "Off"},
      {63, 64.0f, "Tie"},
      {63, 12.0f, "12"},
      {64, 2.0f, "Lvl+Oct"},
      {65, 6.0f, "Small"},
      {66, 1.0f, "Default"},
      {67, 0.0f, ""},
      {67, 15.0f, "SynDist3"},
      {72, 0.0f, "1.000"},
      {72, 1200.0f, "2.0"},
      {73, 4.0f, "+Curve4"},
      {73, 9.0f, "-Curve4"},
      {73, 27.0f, "Ripple3"},
      {73, 32.0f, "+Ripple"},
      {74, 0.0f, "To-Vel"},
      {75, 0.5f, "0.000"},
      {75, 1000.0f, "1.000"},
      {75, -1000.0f, "-1.000"},
      {4, 1.0f, ""},  // the switches' default
      {0, 1.0f, ""},
      {76, 1.0f, ""},
  };
  // FormatValue takes the maximum before the minimum, so the row's Max goes second and its Min
  // third.
  for (const auto& c : cases)
    EXPECT_EQ(FormatValue(c.Type, c.Max, c.Min, c.Value), c.Text) << "type " << c.Type << " value " << c.Value;
}

// Formula types are checked against the expression computed here in double and passed through
// FormatFixed, so the expected text follows the formatter's own rounding. The length loop runs
// types 0 to 79, past every tabled type, with huge, infinite and NaN values, each bounded by
// kValueTextLength.
TEST(ValueFormat, FormulaTextsAndLimits) {
  // Type 75 at 0.5 (x = 0.0005) is below the threshold; at 700: 10^((42-60)/20).
  EXPECT_EQ(FormatValue(75, 1, 0, 700.0f), FormatFixed(std::pow(10.0, (60.0 * 0.7 - 60.0) / 20.0), 3));
  // Type 72 below 9.99 cents shows three decimals of 2^(V/1200).
  EXPECT_EQ(FormatValue(72, 1, 0, 9.0f), FormatFixed(std::exp2(9.0 / 1200.0), 3));
  // Every text is at most 20 characters, whatever the value.
  for (int type = 0; type < 80; ++type)
    for (float v : {1e30f, -1e30f, NAN, INFINITY, -INFINITY, 123456.789f})
      EXPECT_LE(FormatValue(type, 1.0f, 0.0f, v).size(), kValueTextLength) << type << " " << v;
}

// setlocale changes the whole process. The test therefore tries several locale names, keeps the
// first that exists and really uses a comma, and returns to "C" before any expectation, so later
// tests run in the usual locale.
TEST(ValueFormat, DecimalPointWhateverTheLocale) {
  bool comma = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
      comma = true;
      break;
    }
  // The build makes one (LOCPATH): without it the test proves nothing.
  if (!comma) {
    // The locale is restored before FAIL, because FAIL returns from the test at once.
    std::setlocale(LC_ALL, "C");
    FAIL() << "no locale with a decimal comma: run the tests through ctest, which points LOCPATH at the one the "
              "build makes";
  }
  // Both texts are made while the comma locale is still active, covering a fixed-decimals type and
  // the trimming type 25 (the table shows it writing 1.5 and 2).
  const std::string fixed = FormatValue(37, 1, 0, 1.25f), trimmed = FormatValue(25, 1, 0, 0.5f);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(fixed, "1.25");
  EXPECT_EQ(trimmed, "0.5");
}

}  // namespace
}  // namespace kestrel
