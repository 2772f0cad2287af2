// What the host shows of the panel's controls, and the way values go
// between the two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editor/editor_support.h"

namespace kestrel {
namespace {

// A fader from -24 to 24 shown as whole numbers, a switch of four
// positions and a multi-switch of two sections.
constexpr const char* kDesign = R"({
 "format": "1.67",
 "processors": [
  {"id": 1, "type": "TSPFader", "caption": "Tune",
   "fields": {"Min": -24, "Max": 24, "Value": -7, "Step": 1, "DisplayType": 10, "ParamIndex": 0}},
  {"id": 2, "type": "TSPSwitch", "caption": "Wave",
   "fields": {"Max": 4, "Value": 2, "ParamIndex": 1},
   "inputCount": 4, "inputs": [{"caption": "Sine"}, {"caption": "Saw"}, {"caption": "Sqr"}, {"caption": "Tri"}]},
  {"id": 3, "type": "TSPMultiSwitch", "caption": "Mode",
   "fields": {"Max": 2, "Step": 2, "Value": 1, "ParamIndex": 2},
   "inputCount": 4, "inputs": [{"caption": "Poly L"}, {"caption": "Poly R"}, {"caption": "Mono L"}, {"caption": "Mono R"}]}
 ]
})";

std::vector<uint8_t> Design() {
  TSPList list;
  list.SetIsTopLevel(true);
  TFormatVersion version;
  std::string error;
  EXPECT_TRUE(DesignFromJson(kDesign, list, version, error)) << error;
  return SaveDesign(list, version);
}

std::string HostText(TKestrelVSTCore& Core, int32_t Index) {
  char text[64] = {};
  Core.dispatcher(vst2::effGetParamDisplay, Index, 0, text, 0.0f);
  return text;
}

// The host shows the control's own value as the panel does: a fader's
// value in its range, a switch's position caption.
TEST(HostDisplay, ShowsWhatThePanelShows) {
  auto core = test::CoreOf(Design());
  ASSERT_EQ(core->Effect.numParams, 3);
  struct TCase {
    int32_t Index;
    float HostValue;
    const char* Text;
  } cases[] = {
      {0, 0.5f, "0"}, {0, 0.25f, "-12"}, {0, 1.0f, "24"},
      {1, 0.0f, "Sine"}, {1, 0.5f, "Sqr"}, {1, 0.75f, "Tri"},
      {2, 0.0f, "Poly L"}, {2, 0.5f, "Mono L"},
  };
  for (const TCase& c : cases) {
    core->setParameter(c.Index, c.HostValue);
    EXPECT_EQ(HostText(*core, c.Index), c.Text) << "parameter " << c.Index << " at " << c.HostValue;
  }
}

// A control moved on the panel tells the host a value that, played back,
// puts the control where it was.
TEST(HostDisplay, PanelValuesComeBackFromTheHostUnchanged) {
  auto core = test::CoreOf(Design());
  struct TCase {
    int32_t Index;
    float Value;
  } cases[] = {{0, -7.0f}, {0, 13.0f}, {1, 0.0f}, {1, 2.0f}, {1, 3.0f}, {2, 0.0f}, {2, 1.0f}};
  for (const TCase& c : cases) {
    IParameterControl* control = core->Params[static_cast<size_t>(c.Index)].Control;
    ASSERT_NE(control, nullptr);
    control->SetValue(c.Value);
    const float host = core->getParameter(c.Index);
    control->SetValue(c.Value + 1.0f);
    core->setParameter(c.Index, host);
    EXPECT_EQ(control->Value(), c.Value) << "parameter " << c.Index << " sent " << host;
  }
}

}  // namespace
}  // namespace kestrel
