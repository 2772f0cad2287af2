#pragma once
// Checks for what a design may legally hold but almost certainly did not
// mean: no output channel, presets aimed at nothing or out of range,
// parameter numbers the plug-in will renumber, a malformed plug-in code,
// inputs left unconnected that the processor needs.
#include <string>
#include <vector>

namespace kestrel {
class TSPList;
}

namespace kestrel::tools {

struct TDesignWarning {
  std::string Place;    // "presets[0] \"Quiet\"", "processor 4 (TSPLPFilter1 \"Filter\")"; empty for the design
  std::string Message;  // what is wrong and what follows from it
  std::string Text() const { return Place.empty() ? Message : Place + ": " + Message; }
};

std::vector<TDesignWarning> CheckDesign(const TSPList& Top);

// A plug-in code (four letters A-X or a-x, like fresh designs get) that
// depends only on the design's caption and author, so packing the same
// design again gives the host the same plug-in.
std::string DerivedPluginCode(const std::string& Caption, const std::string& Author);

}  // namespace kestrel::tools
