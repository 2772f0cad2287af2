#pragma once
// The VU meter: a panel control that shows the level of the signal on its
// input as a bar or an LED. It computes nothing at audio rate: the master's
// meter tick refreshes it on the window thread a few times a second by
// sampling its source's block directly, holding peaks that decay by Decay per
// refresh.
#include "editor/panel_controls.h"
#include "engine/master.h"

namespace kestrel {

class TSPVUMeter : public TSPGuiControl {
 public:
  TSPVUMeter();
  ~TSPVUMeter() override;

  bool StoresValueBlock() const override { return true; }
  void DeclareStoredFields(TStoredFields& F) override;
  bool ReadDataFromStream(TDesignReader& R, const TFormatVersion& V) override;
  void WriteDataToStream(TDesignWriter& W, const TFormatVersion& V) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;
  void MakeOldProperties(std::vector<TSPStoredProperty>& Props) override;
  void DesignLoaded() override;

  // After every compile: finds the block the meter reads. False when the
  // input is unconnected or switched off; the meter then stays out of the
  // tick.
  bool BindSource();
  // One refresh, on the window thread.
  void MeterUpdate();

  float InputLevel = 0.0f;
  float PeakLevel = 0.0f;
  float DisplayLevel = 0.0f;  // 0..1 of Max
  float Decay = 0.9f;
  uint8_t Averaging = 0;  // 0: first sample of the block, 1: block mean
  const float* Source = nullptr;
  float AverageLevel = 0.0f;
  int16_t SourcePort = 0;

 protected:
  // The theme's meter painter; the drawn rectangle is the meter alone (its
  // caption never changes, so redraws leave it be).
  TRect PaintControl(TCanvas& C, const TSPTheme* Theme, TRect& R) override;
};

// The master's meter tick on the editor side: binds meters after each
// compile, carries the refresh to the window thread through the postback,
// and refreshes each meter there. The master cancels a refresh still on its
// way when it dies.
class TVUMeterSink : public IMeterSink {
 public:
  bool BindMeter(TSPBAse& Meter) override;
  bool PostRefresh(TSPMaster& Master) override;
  void UpdateMeter(TSPBAse& Meter) override;
};

void RegisterVUMeter(TProcessorFactory& Factory);

}  // namespace kestrel
