/*
 * Finds what a design may legally hold but probably did not mean, and returns each finding as a
 * place and a message. CheckDesign builds a one-off TChecker. Its Run first indexes every
 * processor by Id, nested ones included. It then runs the design-wide checks, the per-processor
 * checks over the whole tree, the parameter numbering check and the preset checks, which need that
 * index; warnings come out in that order. DerivedPluginCode stands apart: it hashes caption and
 * author into four letters.
 */
#include "tools/design-kit/design_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>

#include "editor/panel_controls.h"
#include "engine/factory.h"
#include "engine/signal_processor.h"
#include "engine/sp_list.h"
#include "tools/design-kit/catalogue.h"

namespace kestrel::tools {

namespace {

// %g gives the shortest form, so 0.5 reads "0.5" and very small values keep an exponent instead of
// a row of zeros.
std::string Num(float V) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(V));
  return buf;
}

// The class part is empty when the processor has no list or its list has no factory.
std::string Who(const TSPBAse& P) {
  const std::string_view cls = P.List && P.List->Factory ? P.List->Factory->ClassName(P.TypeId) : std::string_view();
  return "processor " + std::to_string(P.Id) + " (" + std::string(cls) + " \"" + P.Caption + "\")";
}

// Prefers the quoted Name, falls back to the Caption in brackets, and gives only the index when
// both are empty.
std::string PortText(const TSPIOPort& Port, int Index) {
  std::string s = "input " + std::to_string(Index);
  if (!Port.Name.empty()) s += " \"" + Port.Name + "\"";
  else if (!Port.Caption.empty()) s += " (" + Port.Caption + ")";
  return s;
}

// Depth first: each processor is visited before the processors of the design nested inside it.
template <class F>
void ForEachProcessor(const TSPList& L, F&& Visit) {
  for (const auto& p : L.Processors) {
    Visit(*p);
    if (const TSPList* inner = p->InnerList()) ForEachProcessor(*inner, Visit);
  }
}

class TChecker {
 public:
  explicit TChecker(const TSPList& Top) : Top(Top) {}

  std::vector<TDesignWarning> Run() {
    // ById has to be complete before CheckPresets, because a preset at any level may name a
    // processor at any other level.
    ForEachProcessor(Top, [&](const TSPBAse& P) { ById.emplace(P.Id, &P); });
    CheckOutputs();
    CheckPluginCode();
    ForEachProcessor(Top, [&](const TSPBAse& P) {
      CheckInputs(P);
      CheckControlRange(P);
    });
    CheckParameterNumbers();
    CheckPresets(Top, "");
    return std::move(Warnings);
  }

 private:
  void Warn(std::string Place, std::string Message) { Warnings.push_back({std::move(Place), std::move(Message)}); }

  void CheckOutputs() {
    bool any = false;
    // Output channels in nested designs count too; a disabled one does not.
    ForEachProcessor(Top, [&](const TSPBAse& P) { any = any || (P.TypeId == type_id::OutputChannel && !P.Disabled); });
    if (!any)
      Warn("", "the design has no output channel (TOutPutChannelSum), so the plug-in has no outputs and makes no sound");
  }

  void CheckPluginCode() {
    const std::string& id = Top.DesignInfo.VSTId;
    // An empty code means none was given and is not warned about.
    if (!id.empty() && id.size() != 4)
      Warn("info.vstId", "\"" + id + "\" is not four characters; the plug-in uses " +
                             (id.size() > 4 ? "its first four, \"" + id.substr(0, 4) + "\"" : std::string("\"KsVc\"")) +
                             ", which other plug-ins may share");
  }

  void CheckInputs(const TSPBAse& P) {
    if (P.Disabled || !P.List || !P.List->Factory) return;
    const std::string_view cls = P.List->Factory->ClassName(P.TypeId);
    // The class name, not the type id, decides which inputs are needed, through the list
    // InputNeeded shares with the catalogue.
    for (int i = 0; i < P.InputCount; ++i)
      if (InputNeeded(cls, i) && P.Inputs[static_cast<size_t>(i)]->Connections.empty())
        Warn(Who(P), PortText(*P.Inputs[static_cast<size_t>(i)], i) + " is not connected, so it " +
                         (P.TypeId == type_id::OutputChannel ? "stays silent" : "has nothing to work on"));
  }

  void CheckControlRange(const TSPBAse& P) {
    const auto* c = dynamic_cast<const TSPGuiController*>(&P);
    if (!c) return;
    // Equal limits are reported on their own and end the check, since the Value test below would
    // then mean little.
    if (c->Min == c->Max) {
      Warn(Who(P), "Min and Max are both " + Num(c->Min) + ", so the control cannot move");
      return;
    }
    // Min may lie above Max, so the range is taken both ways; the negated test also flags a NaN
    // Value.
    const float lo = std::min(c->Min, c->Max), hi = std::max(c->Min, c->Max);
    if (!(c->Value >= lo && c->Value <= hi))
      Warn(Who(P), "Value " + Num(c->Value) + " is outside its range " + Num(c->Min) + ".." + Num(c->Max));
  }

  void CheckParameterNumbers() {
    std::vector<TSPBAse*> published;
    // A control's position in this list is the parameter number the host sees. With indices 0, 2,
    // 2, the second control is warned for a shared number, and the third, at position 2, passes.
    // With 0, 5, the second control is warned for a gap.
    Top.CollectParameterControls(published);
    std::map<int32_t, int> uses;
    for (const TSPBAse* p : published) ++uses[p->ParameterIndex()];
    for (size_t i = 0; i < published.size(); ++i) {
      const int32_t given = published[i]->ParameterIndex();
      if (given == static_cast<int32_t>(i)) continue;
      Warn(Who(*published[i]), "ParamIndex " + std::to_string(given) +
                                   (uses[given] > 1 ? " is given to several controls" : " leaves a gap") +
                                   "; the host sees this control as parameter " + std::to_string(i) +
                                   " (number the published controls 0, 1, 2... to choose the order)");
    }
  }

  void CheckPresets(const TSPList& L, const std::string& Level) {
    for (size_t slot = 0; slot < L.Presets.size(); ++slot) {
      const TSPPreset& preset = L.Presets[slot];
      const std::string place = Level + "presets slot " + std::to_string(slot) + " \"" + preset.Name + "\"";
      for (const TSPPresetValue& v : preset.Values) {
        const auto it = ById.find(v.ControlId);
        // An unknown Id skips the other tests for this value, since there is no control to compare
        // with.
        if (it == ById.end()) {
          Warn(place, "sets processor " + std::to_string(v.ControlId) + ", which the design does not have");
          continue;
        }
        const TSPBAse& target = *it->second;
        const auto* c = dynamic_cast<const TSPGuiController*>(&target);
        if (!c) {
          Warn(place, "sets " + Who(target) + ", which is not a fader, switch or multi-switch, so nothing changes");
          continue;
        }
        if (!c->IsPublished())
          Warn(place, "sets " + Who(target) + ", which is not a host parameter (IsParameter 0), so programs ignore it");
        // An unpublished control is still range-checked, so one value can draw two warnings.
        const float lo = std::min(c->Min, c->Max), hi = std::max(c->Min, c->Max);
        if (!(v.Value >= lo && v.Value <= hi))
          Warn(place, "gives " + Who(target) + " the value " + Num(v.Value) + ", outside its range " + Num(c->Min) +
                          ".." + Num(c->Max) + "; the program clamps it");
      }
    }
    // Recursion reaches the presets of every nested level, all checked against the one design-wide
    // index.
    for (const auto& p : L.Processors)
      if (const TSPList* inner = p->InnerList()) CheckPresets(*inner, "nested design " + std::to_string(p->Id) + ": ");
  }

  const TSPList& Top;
  std::map<int32_t, const TSPBAse*> ById;
  std::vector<TDesignWarning> Warnings;
};

}  // namespace

std::vector<TDesignWarning> CheckDesign(const TSPList& Top) { return TChecker(Top).Run(); }

std::string DerivedPluginCode(const std::string& Caption, const std::string& Author) {
  // FNV-1a over caption, a separator and author; five bits per letter.
  uint32_t h = 2166136261u;
  for (const std::string* s : {&Caption, &Author}) {
    for (unsigned char c : *s) h = (h ^ c) * 16777619u;
    // A separator byte is mixed in after each text, so caption "ab" with author "c" hashes
    // differently from "a" with "bc".
    h = (h ^ 0xFFu) * 16777619u;
  }
  std::string code;
  for (int i = 0; i < 4; ++i) {
    // Letter i takes five bits from bit 5*i and its case from bit 20+i. The remainder folds 0..31
    // into 0..23, so bits 27 give 3, written 'd' or 'D'.
    const uint32_t bits = (h >> (5 * i)) & 31u;
    const uint32_t letter = bits % 24u;
    code += static_cast<char>(((h >> (20 + i)) & 1u ? 'A' : 'a') + letter);
  }
  return code;
}

}  // namespace kestrel::tools
