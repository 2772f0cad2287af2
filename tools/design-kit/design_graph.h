#pragma once
// Pictures of a design's processor network, drawn by Graphviz: each
// processor a box with its inputs on the left and outputs on the right,
// each connection an edge, each nested design a cluster of its own.
//
// Graphviz is run as the `dot` program (Debian's graphviz) rather than
// linked: the tools stay free of its libraries and plugin set-up, and the
// cross-built tools need none of it.
#include <string>

namespace kestrel {
class TSPList;
}

namespace kestrel::tools {

// The DOT text of the design.
std::string DesignToDot(const TSPList& Top, const std::string& Title);

// Writes Dot to OutPath in the format its extension names (.svg, .png,
// .pdf; .dot writes the text itself) by running `dot`. False with a reason,
// naming the package when `dot` is missing.
bool RenderDot(const std::string& Dot, const std::string& OutPath, std::string& Error);

}  // namespace kestrel::tools
