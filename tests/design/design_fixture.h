#pragma once
// Processors and a factory for design stream tests: channel processors,
// the nested-design processors and one processor that declares a stored
// field of every type (some of them from later format versions).
#include <memory>

#include "design/design_reader.h"
#include "design/design_writer.h"
#include "engine/custom_processor.h"
#include "engine/factory.h"
#include "engine/sp_list.h"
#include "processors/channels/channel_processors.h"
#include "tests/support/test_design.h"
#include "tests/support/test_processors.h"

namespace kestrel::test {

inline constexpr int kAllFieldsId = 30;

class TAllFields : public TSignalProcessor {
 public:
  TAllFields() { SetPortCounts(2, 1); }
  void CreateVoiceElement(int V) override { Elements[V] = std::make_unique<TDSPControl>(); }
  void DeclareStoredFields(TStoredFields& F) override {
    F.Add("Flag", Flag)
        .Add("Small", Small)
        .Add("Byte", Byte)
        .Add("Short", Short)
        .Add("Count", Count)
        .Add("Level", Level)
        .Add("Precise", Precise, "1.47")
        .AddShortString("Label", Label, "1.63")
        .AddString("Notes", Notes, "1.65");
  }
  bool Flag = false;
  int8_t Small = 0;
  uint8_t Byte = 0;
  int16_t Short = 0;
  int32_t Count = 0;
  float Level = 0.0f;
  double Precise = 0.0;
  std::string Label;
  std::string Notes;
};

inline TProcessorFactory& DesignTestFactory() {
  static TProcessorFactory f = [] {
    TProcessorFactory t;
    RegisterChannelProcessors(t);
    RegisterCustomProcessors(t);
    t.Register<TAllFields>(kAllFieldsId);
    t.Register<TTestGain>(kGainId);
    t.Register<TTestRamp>(kRampId);
    return t;
  }();
  return f;
}

// Adds a processor of TypeId with Id to List.
inline TSPBAse* AddTo(TSPList& List, int TypeId, int Id) {
  TProcessorInfo info;
  info.TypeId = TypeId;
  info.Id = Id;
  return List.AddProcessor(info) ? info.Processor : nullptr;
}

inline void FillAllFields(TAllFields& P) {
  P.Flag = true;
  P.Small = -5;
  P.Byte = 200;
  P.Short = -1234;
  P.Count = 123456;
  P.Level = 0.75f;
  P.Precise = 3.25;
  P.Label = "label";
  P.Notes = "two\r\nlines";
}

// A fresh list like the ones the reader fills (top level when Parent is null).
inline std::unique_ptr<TSPList> FreshList() {
  auto l = std::make_unique<TSPList>(nullptr, nullptr, &DesignTestFactory());
  return l;
}

}  // namespace kestrel::test
