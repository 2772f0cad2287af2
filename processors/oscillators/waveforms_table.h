/*
 * Builds shared lookup tables for table-driven oscillators and points oscillator instances at
 * them. Each TTableWave instantiation computes its table once, on the first call to SharedTable,
 * from a recipe, a smoothing pass count, a scale given in thousandths, a noise offset and a size.
 * Every instance of that instantiation then sets its Table pointer to that one vector instead of
 * holding its own copy. Aliases with identical template arguments name the same type and so share
 * one table; TSmoothSquare3Osc and TSmoothSquare4Osc are an example. The constructor and
 * SetTableSize both run SetupTable with the template Size, then BuildTable.
 */
#pragma once
// Table waveforms: a recipe fills the table once per class (entries
// i = 0..Size-1 at x = i/Size), smooths it a fixed number of passes and
// scales it; every element of the class then reads that shared table.
#include <cstdint>
#include <vector>

#include "processors/oscillators/base_oscillator.h"

namespace kestrel {

// Entry recipes; each member of the catalogue names one (see the .cpp).
enum class TTableRecipe : uint8_t {
  Sine2, HalfSin, HalfWave, Impulse10, Impulse20, Square, SawOrgan, Mix, Sin3Oct,
  HarmSaw1, HarmSaw2, HarmSaw3, HarmSaw4, HarmTri1, HarmTri2, HarmTri3, HarmTri4, HarmTri5, HarmTri6,
  Curve1, Curve2, Curve3, Curve4, Curve5, Wavy, BassA, BassB, SharedNoise,
};

// Fills Size entries (plus the wrap entry) of a table before smoothing.
void FillTableRecipe(TTableRecipe Recipe, float* Table, int32_t Size, int32_t NoiseOffset);
// The finished table: recipe, smoothing passes, scale, wrap entry.
std::vector<float> BuildRecipeTable(TTableRecipe Recipe, int32_t Size, int32_t Passes, float Scale, int32_t NoiseOffset);

// Scale1000 is an integer in thousandths that SharedTable divides by 1000.0f, so 1300 becomes a
// scale of 1.3f. Each distinct combination of arguments is a distinct class with its own static
// table, so two aliases that differ only in Passes build two tables.
template <TTableRecipe Recipe, int Passes, int Scale1000 = 1000, int NoiseOffset = 0, int Size = 256>
class TTableWave final : public TOscillatorElement<TTableWave<Recipe, Passes, Scale1000, NoiseOffset, Size>, TDSPTableOscillator> {
 public:
  // SetupTable runs before BuildTable, so the table pointer that BuildTable assigns is the last
  // write to Table.
  TTableWave() {
    this->SetupTable(Size);
    BuildTable();
  }
  // The requested size is ignored. The shared vector is built for the template Size alone, so the
  // element is set up again at that size and re-pointed at the same data.
  void SetTableSize(int16_t) override {
    this->SetupTable(Size);
    BuildTable();
  }
  // Table points into a function-local static that lives until program exit, so the pointer stays
  // valid however many instances are built or destroyed.
  void BuildTable() override { this->Table = SharedTable().data(); }
  void Process() { this->TableProcess(); }

  static const std::vector<float>& SharedTable() {
    // The table is built on the first call only. C++ initialises a function-local static exactly
    // once, even when several threads make the first call at the same moment.
    static const std::vector<float> table = BuildRecipeTable(Recipe, Size, Passes, Scale1000 / 1000.0f, NoiseOffset);
    return table;
  }
};

using TSineOsc2 = TTableWave<TTableRecipe::Sine2, 0>;
using THalfSinOsc1 = TTableWave<TTableRecipe::HalfSin, 0>;
using TWavBlnkOsc1 = TTableWave<TTableRecipe::HalfWave, 0>;
using TImpulse10Osc1 = TTableWave<TTableRecipe::Impulse10, 0>;
using TImpulse20Osc1 = TTableWave<TTableRecipe::Impulse20, 0>;
using TSmoothSquare1Osc = TTableWave<TTableRecipe::Square, 16>;
using TSmoothSquare2Osc = TTableWave<TTableRecipe::Square, 32>;
using TSmoothSquare3Osc = TTableWave<TTableRecipe::Square, 64>;
using TSmoothSquare4Osc = TTableWave<TTableRecipe::Square, 64>;  // the same passes as SmoothSqr3: one table
using TSmoothSquare5Osc = TTableWave<TTableRecipe::Square, 128>;
using TSmoothSquare6Osc = TTableWave<TTableRecipe::Square, 256>;
using TSmoothSquare7Osc = TTableWave<TTableRecipe::Square, 512>;
using TSmoothSquare8Osc = TTableWave<TTableRecipe::Square, 1024>;
using TSawOrgan1Osc = TTableWave<TTableRecipe::SawOrgan, 32>;
using TSawOrgan2Osc = TTableWave<TTableRecipe::SawOrgan, 64>;
using TSawOrgan3Osc = TTableWave<TTableRecipe::SawOrgan, 128>;
using TSawOrgan4Osc = TTableWave<TTableRecipe::SawOrgan, 256>;
using TMixOsc2 = TTableWave<TTableRecipe::SawOrgan, 4>;
using TMixOsc1 = TTableWave<TTableRecipe::Mix, 0>;
using TSin3Oct1 = TTableWave<TTableRecipe::Sin3Oct, 0>;
using TSmoothNoise1Osc = TTableWave<TTableRecipe::SharedNoise, 2, 1000, 0>;
using TSmoothNoise2Osc = TTableWave<TTableRecipe::SharedNoise, 6, 1000, 2048>;
using TSmoothNoise3Osc = TTableWave<TTableRecipe::SharedNoise, 12, 1300, 1024>;
using TSmoothNoise4Osc = TTableWave<TTableRecipe::SharedNoise, 32, 1800, 512>;
using TSmoothNoise5Osc = TTableWave<TTableRecipe::SharedNoise, 64, 2000, 4096>;
using TSmoothNoise6Osc = TTableWave<TTableRecipe::SharedNoise, 128, 2300, 3098>;
using TSmoothNoise7Osc = TTableWave<TTableRecipe::SharedNoise, 256, 2600, 1600>;
using TSmoothNoise8Osc = TTableWave<TTableRecipe::SharedNoise, 512, 3000, 5012>;
using TNoiseOsc3 = TTableWave<TTableRecipe::SharedNoise, 0, 1000, 52, 512>;
using THarmSaw1Osc = TTableWave<TTableRecipe::HarmSaw1, 8>;
using THarmSaw2Osc = TTableWave<TTableRecipe::HarmSaw2, 64>;
using THarmSaw3Osc = TTableWave<TTableRecipe::HarmSaw3, 32>;
using THarmSaw4Osc = TTableWave<TTableRecipe::HarmSaw4, 4>;
using THarmTri1Osc = TTableWave<TTableRecipe::HarmTri1, 64>;
using THarmTri2Osc = TTableWave<TTableRecipe::HarmTri2, 8>;
using THarmTri3Osc = TTableWave<TTableRecipe::HarmTri3, 8>;
using THarmTri4Osc = TTableWave<TTableRecipe::HarmTri4, 8>;
using THarmTri5Osc = TTableWave<TTableRecipe::HarmTri5, 8>;
using THarmTri6Osc = TTableWave<TTableRecipe::HarmTri6, 8>;
using TCurveSaw1Osc = TTableWave<TTableRecipe::Curve1, 2>;
using TCurveSaw2Osc = TTableWave<TTableRecipe::Curve2, 2>;
using TCurveSaw3Osc = TTableWave<TTableRecipe::Curve3, 128>;
using TCurveSaw4Osc = TTableWave<TTableRecipe::Curve4, 256>;
using TCurveSaw5Osc = TTableWave<TTableRecipe::Curve5, 2>;
using TWavy1Osc = TTableWave<TTableRecipe::Wavy, 32>;
using TBassSaw1Osc = TTableWave<TTableRecipe::BassA, 256, 1500>;
using TBassSaw2Osc = TTableWave<TTableRecipe::BassB, 512, 2000>;
using TBassSaw3Osc = TTableWave<TTableRecipe::BassB, 1024, 2500>;
using TBassSaw4Osc = TTableWave<TTableRecipe::BassA, 128, 1250>;
using TBassSaw5Osc = TTableWave<TTableRecipe::BassB, 768, 2200>;
using TBassSaw6Osc = TTableWave<TTableRecipe::BassB, 1700, 2900>;
using TBassSaw7Osc = TTableWave<TTableRecipe::BassB, 2048, 3100>;
using TBassSaw8Osc = TTableWave<TTableRecipe::BassB, 3000, 4000>;

}  // namespace kestrel
