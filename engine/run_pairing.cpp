#include "engine/run_pairing.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/dsp_control.h"

namespace kestrel {

namespace {

// How far ahead a twin is looked for; bounds the compile cost.
constexpr size_t kTwinReach = 64;

class TPairing {
 public:
  TPairing(TRunList& RL, int Voice) : RL(RL), Element(RL.size()) {
    for (size_t i = 0; i < RL.size(); ++i) {
      TSPBAse* p = RL[i].Processor;
      TDSPControl* e = p ? p->RunElement(Voice) : nullptr;
      // Only an entry that runs its element's own block call is plain: it
      // computes that processor and nothing else.
      if (e && !p->IsLoopBreaker() && RL[i].Proc == e->BufferProc) Element[i] = e;
    }
  }

  std::vector<uint8_t> Run() {
    // Entries keep their indices while pairs form: a pair's call runs at
    // its first entry's place and the twin's own entry goes at the end.
    std::vector<uint8_t> paired(RL.size(), 0);
    std::vector<uint8_t> removed(RL.size(), 0);
    for (size_t i = 0; i < RL.size(); ++i) {
      if (removed[i] || !Element[i] || !Element[i]->CanPair()) continue;
      for (size_t j = i + 1; j < RL.size() && j <= i + kTwinReach; ++j) {
        // Only plain elements may be stepped over: anything else may run
        // processors of its own that the walks below do not see.
        if (!Element[j]) break;
        if (removed[j] || paired[j] || Element[j]->BufferProc.Code != Element[i]->BufferProc.Code) continue;
        if (!Element[i]->PairWith(*Element[j], true)) continue;
        if (!MayMoveUp(i, j, removed)) continue;
        RL[i].Proc = Element[i]->PairWith(*Element[j], false);
        paired[i] = 1;
        removed[j] = 1;
        break;
      }
    }
    size_t w = 0;
    for (size_t r = 0; r < RL.size(); ++r) {
      if (removed[r]) continue;
      RL[w] = RL[r];
      paired[w++] = paired[r];
    }
    RL.resize(w);
    paired.resize(w);
    return paired;
  }

 private:
  // Whether entry J may run right after entry I: J reads the block of no
  // entry from I on, and none of those reads J's block (which would be
  // the previous one, through a feedback connection, before the move).
  bool MayMoveUp(size_t I, size_t J, const std::vector<uint8_t>& Removed) {
    auto between = [&](size_t k) { return k >= I && k < J; };
    for (size_t k : Feeders(RL[J].Processor))
      if (between(k)) return false;
    for (size_t m = I; m < J; ++m) {
      if (Removed[m]) continue;
      for (size_t k : Feeders(RL[m].Processor))
        if (k == J) return false;
    }
    return true;
  }

  // The entries whose blocks P reads: through every input connection and
  // on through processors without an entry of their own (control-rate
  // sources, pass-throughs), stopping at the first with an entry.
  const std::vector<size_t>& Feeders(TSPBAse* P) {
    if (Entries.empty())
      for (size_t i = 0; i < RL.size(); ++i)
        if (RL[i].Processor) Entries[RL[i].Processor].push_back(i);
    auto [it, fresh] = FeederCache.try_emplace(P);
    if (!fresh) return it->second;
    std::vector<size_t>& found = it->second;
    std::unordered_set<TSPBAse*> seen{P};
    std::vector<TSPBAse*> stack{P};
    while (!stack.empty()) {
      TSPBAse* q = stack.back();
      stack.pop_back();
      for (const auto& in : q->Inputs) {
        for (const TSPConnection& c : in->Connections) {
          for (TSPBAse* src : {c.Peer, c.ResolvedPeer}) {
            if (!src || !seen.insert(src).second) continue;
            if (auto e = Entries.find(src); e != Entries.end()) found.insert(found.end(), e->second.begin(), e->second.end());
            else stack.push_back(src);
          }
        }
      }
    }
    return found;
  }

  TRunList& RL;
  std::vector<TDSPControl*> Element;
  std::unordered_map<TSPBAse*, std::vector<size_t>> Entries;
  std::unordered_map<TSPBAse*, std::vector<size_t>> FeederCache;
};

}  // namespace

std::vector<uint8_t> PairTwinElements(TRunList& List, int Voice) { return TPairing(List, Voice).Run(); }

bool ZipVoiceRunLists(const TRunList& First, int FirstVoice, const TRunList& Second, std::vector<TProcEntry>& Out) {
  Out.clear();
  if (First.size() != Second.size() || First.empty()) return false;
  // Every entry must work on its own voice's element, a different one in
  // each voice: then the two voices share no state, and running their
  // entries in turn computes what running one list after the other does.
  auto own = [](const TRunEntry& E, int Voice) -> TDSPControl* {
    TDSPControl* e = E.Processor ? E.Processor->RunElement(Voice) : nullptr;
    return e && E.Proc.Object == static_cast<void*>(e) ? e : nullptr;
  };
  Out.reserve(2 * First.size());
  for (size_t k = 0; k < First.size(); ++k) {
    TDSPControl* a = own(First[k], FirstVoice);
    TDSPControl* b = own(Second[k], FirstVoice + 1);
    if (!a || !b || a == b || First[k].Processor != Second[k].Processor) {
      Out.clear();
      return false;
    }
    const bool plain = First[k].Proc == a->BufferProc && Second[k].Proc == b->BufferProc;
    if (TProcEntry pair = plain ? a->PairWith(*b, false) : TProcEntry{}) {
      Out.push_back(pair);
    } else {
      Out.push_back(First[k].Proc);
      Out.push_back(Second[k].Proc);
    }
  }
  return true;
}

}  // namespace kestrel
