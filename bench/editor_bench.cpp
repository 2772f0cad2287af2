// Panel drawing: the whole panel image of the test design with every kind
// of control (what opening the editor costs), and the redraw of one knob
// that the host moved (what each automation step costs the window thread).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "design/design_json.h"
#include "design/design_writer.h"
#include "editor/fonts.h"
#include "editor/panel_view.h"
#include "editor/theme.h"
#include "plugin/kestrel_core.h"

namespace {

using namespace kestrel;

intptr_t KESTREL_VSTCALL Host(vst2::AEffect*, int32_t Opcode, int32_t, intptr_t, void*, float) {
  return Opcode == vst2::audioMasterVersion ? 2400 : 0;
}

std::unique_ptr<TKestrelVSTCore> ControlsCore() {
  std::ifstream f(std::string(KESTREL_SOURCE_DIR) + "/tests/editor/designs/controls.json");
  const std::string text{std::istreambuf_iterator<char>(f), {}};
  TSPList list;
  list.SetIsTopLevel(true);
  TFormatVersion version;
  std::string error;
  if (!DesignFromJson(text, list, version, error)) return nullptr;
  TSPThemes::Global().Clear();
  auto core = std::make_unique<TKestrelVSTCore>();
  core->SetupFromStream(&Host, SaveDesign(list, version));
  return core;
}

void BM_WholePanel(benchmark::State& State) {
  auto core = ControlsCore();
  if (!core) return State.SkipWithError("cannot read the design");
  TPanelView view(*core->Master->TopList);
  for (auto _ : State) {
    view.MarkDirty();
    benchmark::DoNotOptimize(view.Image().Data());
  }
  State.SetLabel(std::to_string(view.Width()) + " x " + std::to_string(view.Height()));
}
BENCHMARK(BM_WholePanel)->Unit(benchmark::kMicrosecond);

void BM_OneKnobRedraw(benchmark::State& State) {
  auto core = ControlsCore();
  if (!core) return State.SkipWithError("cannot read the design");
  TPanelView view(*core->Master->TopList);
  (void)view.Image();
  float v = 0.0f;
  for (auto _ : State) {
    v = v > 0.9f ? 0.0f : v + 0.01f;
    core->setParameter(0, v);
    benchmark::DoNotOptimize(view.TakeRedraws());
  }
}
BENCHMARK(BM_OneKnobRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
