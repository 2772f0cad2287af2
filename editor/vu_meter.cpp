/*
 * Implements the VU meter control and the sink that drives it from the master's meter tick.
 * BindSource follows the meter's single input through the connected processor to a sample buffer
 * and keeps it in Source. MeterUpdate then reads that buffer on each refresh, turns it into
 * AverageLevel, holds and decays PeakLevel, and scales the result into DisplayLevel before asking
 * for a redraw. Stored data adds an Averaging byte from format 1.63 on, and TOldMeterValues
 * converts the old property list in both directions. TVUMeterSink forwards to these methods only
 * for processors that are TSPVUMeter.
 */
#include "editor/vu_meter.h"

#include <algorithm>
#include <cmath>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "design/old_properties.h"
#include "engine/blocks.h"
#include "engine/factory.h"
#include "engine/port_setup.h"
#include "engine/postback.h"
#include "engine/timing.h"

namespace kestrel {

namespace {

constexpr int32_t kVUMeterId = 149;
// A held level below this counts as silence.
constexpr float kPeakFloor = 0.000001f;

// The old property list: positions 1 and 4 carry nothing the meter keeps.
struct TOldMeterValues {
  int32_t Orientation = 0, Unused1 = 0, Unused4 = 0;
  bool Led = false, ShowCaption = true, Averaging = false;
  double Max = 1.0;

  // Every field is seeded from the meter, so a property missing from an old list leaves the
  // meter's current value.
  explicit TOldMeterValues(const TSPVUMeter& M)
      : Orientation(M.Horizontal ? 0 : 1), Led(M.IsSlider == 0), ShowCaption(M.ShowCaption != 0),
        Averaging(M.Averaging != 0), Max(M.Max) {}

  void List(TStoredFields& F) {
    F.Add("Orientation", Orientation).Add("Unused1", Unused1).Add("Led", Led).Add("ShowCaption", ShowCaption);
    F.Add("Unused4", Unused4).Add("Averaging", Averaging).Add("Max", Max);
  }
};

}  // namespace

TSPVUMeter::TSPVUMeter() {
  SetTexts(*this, "VUMeter", "VU", "VU Meter : can be a meter or a LED type of indicator .");
  // One input and no outputs: the meter only reads.
  SetPortCounts(1, 0);
  SetPortTexts(Input(0), "Input", "In", "VU Input");
  Layer = 1;
  Width = 24;
  Height = 120;
  Min = 0.0f;
  Max = 1.0f;
  IsSlider = 1;
  Horizontal = 0;
  ShowCaption = 1;
  // Source starts at the zero block, so an update before binding reads silence rather than through
  // a null pointer.
  Source = ZeroBlock();
}

TSPVUMeter::~TSPVUMeter() = default;

void TSPVUMeter::DeclareStoredFields(TStoredFields& F) {
  TSPGuiControl::DeclareStoredFields(F);
  F.Add("Averaging", Averaging, "1.63");
}

bool TSPVUMeter::ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) {
  const bool ok = TSPGuiControl::ReadDataFromStream(R, V);
  // Older streams carry no Averaging byte, so the field keeps its current value.
  if (V >= TFormatVersion("1.63")) Averaging = R.ReadByte();
  return ok && R.Ok();
}

void TSPVUMeter::WriteDataToStream(TDesignWriter& W, const TFormatVersion& V) {
  TSPGuiControl::WriteDataToStream(W, V);
  if (V >= TFormatVersion("1.63")) W.WriteByte(Averaging);
}

void TSPVUMeter::AssignOldProperties(const std::vector<TSPStoredProperty>& P) {
  TOldMeterValues t(*this);
  TStoredFields f;
  t.List(f);
  AssignPropertiesToFields(P, f);
  // Any orientation other than 1 counts as horizontal.
  Horizontal = t.Orientation != 1;
  IsSlider = !t.Led;
  ShowCaption = t.ShowCaption;
  Averaging = t.Averaging;
  Max = static_cast<float>(t.Max);
}

void TSPVUMeter::MakeOldProperties(std::vector<TSPStoredProperty>& P) {
  TOldMeterValues t(*this);
  TStoredFields f;
  t.List(f);
  FieldsToProperties(f, P);
}

void TSPVUMeter::DesignLoaded() {
  TSPGuiControl::DesignLoaded();
  // The smoothed level restarts from zero after each load, so averaging carries nothing over from
  // the previous design.
  AverageLevel = 0.0f;
}

bool TSPVUMeter::BindSource() {
  // Resetting first means every failure below leaves the meter reading the zero block.
  Source = ZeroBlock();
  SourcePort = 0;
  TSPIOPort* in = Input(0);
  if (!in || in->Off || in->Connections.empty()) return false;
  TSPConnection& c = in->Connections.front();
  // Only the first connection is followed, and its peer must have the named output.
  if (!c.Peer || !c.Peer->Output(c.PeerPort)) return false;
  TSPBAse* src = c.Peer;
  int port = c.PeerPort;
  // ResolveSource may replace the peer and port with the processor that owns the buffer, for
  // example by passing through a custom processor box.
  if (!c.Peer->ResolveSource(src, port, 1) || !src) return false;
  float* buf = nullptr;
  if (!src->GetOutputPointer(buf, port, 0) || !buf) return false;
  c.ResolvedPeer = src;
  c.ResolvedPeerPort = static_cast<int16_t>(port);
  Source = buf;
  SourcePort = static_cast<int16_t>(port);
  return true;
}

void TSPVUMeter::MeterUpdate() {
  const float* src = Source ? Source : ZeroBlock();
  if (Averaging) {
    // Averaging reads one whole block, at least one sample even without timing.
    const int n = Timing ? std::max(1, Timing->BlockSize) : 1;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += std::fabs(src[i]);
    // Each refresh halves the distance to the block mean: from 0 with a mean of 0.4 the level goes
    // 0.2, then 0.3, then 0.35.
    AverageLevel = 0.5f * (AverageLevel + sum / static_cast<float>(n));
  } else {
    AverageLevel = std::fabs(src[0]);
  }
  // A non-finite source (a blown-up design) must not freeze the meter.
  if (!std::isfinite(AverageLevel)) AverageLevel = 0.0f;
  InputLevel = std::fabs(AverageLevel);
  // A rising level is taken at once, while a falling one only pulls the held peak down by Decay
  // per refresh.
  if (InputLevel >= PeakLevel) {
    PeakLevel = InputLevel;
  } else if (PeakLevel > 0.0f) {
    PeakLevel *= Decay;
    // With Decay 0.9, a peak of 1 drops under the floor after 132 refreshes and is then set to
    // exactly 0.
    if (PeakLevel < kPeakFloor) PeakLevel = 0.0f;
  }
  // With Max 2, a peak of 3 is clamped to 2 and shows as 1. A Max of 0 or less always shows 0.
  DisplayLevel = Max > 0.0f ? std::clamp(PeakLevel, 0.0f, Max) / Max : 0.0f;
  RequestRedraw();
}

bool TVUMeterSink::BindMeter(TSPBAse& Meter) {
  // Processors that are not meters bind as false and are ignored on update.
  auto* m = dynamic_cast<TSPVUMeter*>(&Meter);
  return m && m->BindSource();
}

bool TVUMeterSink::PostRefresh(TSPMaster& Master) {
  return PostBack(TSPMaster::kMeterRefreshCode, 0, 0, 0.0f, &TSPMaster::MeterRefreshPosted, &Master);
}

void TVUMeterSink::UpdateMeter(TSPBAse& Meter) {
  if (auto* m = dynamic_cast<TSPVUMeter*>(&Meter)) m->MeterUpdate();
}

void RegisterVUMeter(TProcessorFactory& Factory) { Factory.Register<TSPVUMeter>(kVUMeterId); }

}  // namespace kestrel
