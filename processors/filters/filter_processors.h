#pragma once
// Design-level filters. TSPMultiFilter holds one filter element per voice
// chosen by its "Filter Type" input and swaps it under the engine lock;
// its parameters follow control-rate changes only. The fixed filters
// (TSPFilter and its three port layouts) create one filter class per
// voice and pick the element's run routine from which control inputs are
// fed at audio rate. None stores data of its own.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/signal_processor.h"
#include "processors/filters/filter_element.h"

namespace kestrel {

class TProcessorFactory;

// New elements take the values of the inputs that have no source.
void ReleaseUnconnectedInputs(TSPBAse& P);

inline constexpr int kFilterTypeCount = 38;  // rows with a class of their own
inline constexpr int kMaxFilterType = 50;

// Display name of a "Filter Type" value's row; "" for rows 38..50 and
// anything outside.
const char* FilterTypeName(int Index);
// A new element of the class of a type row; rows without a class of
// their own give the "BW LP" class.
std::unique_ptr<TDSPFilter> NewFilterOfType(int Index);

class TDSPMultiFilter final : public TDSPElement<TDSPMultiFilter> {
 public:
  TDSPMultiFilter();

  void SetType(float V);
  void SelectFilter();
  void ConfigureFilter();

  void SetTiming(TDSPTimingInfo* Info) override;
  void Process() override {
    Filter->Input = Input;
    Filter->Process();
    Output = Filter->Output;
  }
  void ProcessInputBuffer() override;
  void ProcessControlBlock(float* Values) override { Filter->ProcessControlBlock(Values); }
  void Reset() override {}
  void Recalculate() override { ConfigureFilter(); }
  // The state lives in the held filter.
  void ClearStuckState() override {
    Filter->ClearState();
    Input = Output = 0.0f;
  }
  static constexpr bool kClearsDenormalState = true;

  bool Ready = false;
  int16_t TypeIndex = 0;
  float TypeValue = 123.0f;
  // The held filter, one of Pool. Every class is built with the element,
  // so a type change on the control path swaps without allocating.
  TDSPFilter* Filter = nullptr;

 private:
  std::array<std::unique_ptr<TDSPFilter>, kFilterTypeCount> Pool;
};

class TSPMultiFilter final : public TSPAlwaysCritical {
 public:
  TSPMultiFilter();
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;

  TDSPMultiFilter* Multi(int Voice) const;
};

class TSPFilter : public TSignalProcessor {
 public:
  TSPFilter();
  virtual void CreateFilterPorts(int InputCount, bool ResonancePort);
  void CreateVoiceElement(int Voice) override;
  void ElementsCreated() override;
  void AfterLink() override;
  void InputChanged(TSPChangeInfo& Info) override;
  void InputReleased(int Index) override;

  TDSPFilter* Filter(int Voice) const;
  // The routine AfterLink installs, from how inputs 1 and 2 are fed.
  TFilterRun ChooseRun() const;

  bool BandwidthInput = false;

 protected:
  virtual std::unique_ptr<TDSPFilter> NewElement() const = 0;
};

// Audio and cutoff.
class TSPCFilter : public TSPFilter {
 public:
  TSPCFilter() { CreateFilterPorts(2, false); }
};
// Audio, cutoff and resonance.
class TSPQFilter : public TSPFilter {
 public:
  TSPQFilter() { CreateFilterPorts(3, true); }
};
// Audio, cutoff and bandwidth.
class TSPBFilter : public TSPFilter {
 public:
  TSPBFilter() {
    BandwidthInput = true;
    CreateFilterPorts(3, false);
  }
};

#define KESTREL_FIXED_FILTER(Class, Base)                   \
  class Class final : public Base {                          \
   public:                                                   \
    Class();                                                 \
                                                             \
   protected:                                                \
    std::unique_ptr<TDSPFilter> NewElement() const override; \
  };

KESTREL_FIXED_FILTER(TSPLPFilter1, TSPQFilter)
KESTREL_FIXED_FILTER(TSPHPFilter1, TSPQFilter)
KESTREL_FIXED_FILTER(TSPBPFilter1, TSPBFilter)
KESTREL_FIXED_FILTER(TSPButterworthFilter1LP, TSPQFilter)
KESTREL_FIXED_FILTER(TSPButterworthFilter1HP, TSPQFilter)
KESTREL_FIXED_FILTER(TSPButterworthFilter2LP, TSPCFilter)
KESTREL_FIXED_FILTER(TSPButterworthFilter2HP, TSPCFilter)
KESTREL_FIXED_FILTER(TSPButterworthFilter2BP, TSPBFilter)
KESTREL_FIXED_FILTER(TSPButterworthFilter2BR, TSPBFilter)
KESTREL_FIXED_FILTER(TSPOnePoleFilter1LP, TSPCFilter)
KESTREL_FIXED_FILTER(TSPOnePoleFilter1HP, TSPCFilter)
KESTREL_FIXED_FILTER(TSPOnePoleFilter1LP4, TSPCFilter)
KESTREL_FIXED_FILTER(TSPOnePoleFilter1BP, TSPBFilter)
KESTREL_FIXED_FILTER(TSPOnePoleFilter1BR, TSPBFilter)

#undef KESTREL_FIXED_FILTER

void RegisterFilterProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
