/*
 * Turns a design's processor network into Graphviz DOT text and, when a picture is wanted, runs
 * the external dot program on it. DesignToDot writes the graph header and hands the top list to
 * TDotWriter. The writer walks each level, drawing one HTML-table box per processor and one edge
 * per connection, and opens a cluster for each nested design. RenderDot writes that text to a
 * file, calls RunDot unless a .dot file was asked for, and then removes the text file.
 */
#include "tools/design-kit/design_graph.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include "engine/factory.h"
#include "engine/signal_processor.h"
#include "engine/sp_list.h"

namespace kestrel::tools {

namespace {

// Texts inside Graphviz's HTML-like labels.
std::string Html(std::string_view S) {
  std::string out;
  for (char c : S) {
    // The four markup characters are escaped. Bytes below space are dropped, and bytes of 0x80 and
    // up become numeric references, so byte 233 is written "&#233;".
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Single-byte texts: keep plain ASCII, show the rest as its code.
        if (static_cast<unsigned char>(c) >= 0x80) out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
        else if (static_cast<unsigned char>(c) >= ' ') out += c;
    }
  }
  return out;
}

std::string PortName(const TSPIOPort& P, int Index) {
  if (!P.Name.empty()) return P.Name;
  if (!P.Caption.empty()) return P.Caption;
  return std::to_string(Index);
}

// Node names come from the Id alone, so two processors sharing an Id, even at different levels,
// would merge into one node.
std::string Node(const TSPBAse& P) { return "p" + std::to_string(P.Id); }

class TDotWriter {
 public:
  std::string Out;

  void Level(const TSPList& L, const std::string& Indent) {
    for (const auto& p : L.Processors) {
      if (const TSPList* inner = p->InnerList()) {
        // A processor holding a nested design gets a cluster, and its own box is drawn inside that
        // cluster beside the nested processors.
        Out += Indent + "subgraph cluster_" + std::to_string(p->Id) + " {\n" + Indent + "  label=<" +
               Html(p->Caption) + " <font point-size=\"9\">(nested design " + std::to_string(p->Id) +
               ")</font>>; style=rounded; color=\"#7a8aa0\";\n";
        Box(*p, Indent + "  ");
        Level(*inner, Indent + "  ");
        Out += Indent + "}\n";
      } else {
        Box(*p, Indent);
      }
    }
    // Edges are written after all boxes of the level. Each runs from the east side of the peer's
    // output cell to the west side of this input cell; connections without a peer are skipped.
    for (const auto& p : L.Processors)
      for (int i = 0; i < p->InputCount; ++i)
        for (const TSPConnection& c : p->Inputs[static_cast<size_t>(i)]->Connections)
          if (c.Peer)
            Out += Indent + Node(*c.Peer) + ":o" + std::to_string(c.PeerPort) + ":e -> " + Node(*p) + ":i" +
                   std::to_string(i) + ":w;\n";
  }

 private:
  void Box(const TSPBAse& P, const std::string& Indent) {
    const std::string cls(P.List && P.List->Factory ? P.List->Factory->ClassName(P.TypeId) : std::string_view());
    const bool control = P.IsPanelControl();
    // Inputs and outputs share rows: 2 inputs and 3 outputs give 3 rows, the third with an empty
    // left cell. The 1 keeps a box with no ports one row tall.
    const int rows = std::max<int>({1, P.InputCount, P.OutputCount});
    std::string label = "<table border=\"0\" cellborder=\"1\" cellspacing=\"0\" cellpadding=\"3\" bgcolor=\"" +
                        std::string(P.Disabled ? "#eeeeee" : control ? "#fff4d6" : "#ffffff") + "\">";
    label += "<tr><td colspan=\"2\" bgcolor=\"" + std::string(control ? "#f2d17a" : "#c9d6ea") + "\"><b>" +
             Html(P.Caption.empty() ? cls : P.Caption) + "</b><br/><font point-size=\"9\">" + Html(cls) + " #" +
             std::to_string(P.Id) + (P.Disabled ? ", disabled" : "") + "</font></td></tr>";
    for (int r = 0; r < rows; ++r) {
      label += "<tr>";
      label += r < P.InputCount ? "<td port=\"i" + std::to_string(r) + "\" align=\"left\">" +
                                      Html(PortName(*P.Inputs[static_cast<size_t>(r)], r)) + "</td>"
                                : std::string("<td border=\"0\"></td>");
      label += r < P.OutputCount ? "<td port=\"o" + std::to_string(r) + "\" align=\"right\">" +
                                       Html(PortName(*P.Outputs[static_cast<size_t>(r)], r)) + "</td>"
                                 : std::string("<td border=\"0\"></td>");
      label += "</tr>";
    }
    label += "</table>";
    Out += Indent + Node(P) + " [label=<" + label + ">];\n";
  }
};

bool RunDot(const std::string& Format, const std::string& DotPath, const std::string& OutPath, std::string& Error) {
  const std::string type = "-T" + Format, output = "-o" + OutPath;
#ifdef _WIN32
  // With _P_WAIT, _spawnlp waits for dot and returns its exit code, or -1 when it cannot start it.
  const intptr_t rc = _spawnlp(_P_WAIT, "dot", "dot", type.c_str(), output.c_str(), DotPath.c_str(), nullptr);
  if (rc == -1) {
    Error = "cannot run Graphviz's dot (install Graphviz and put dot on the PATH, or write a .dot file)";
    return false;
  }
  const int status = static_cast<int>(rc);
#else
  std::vector<std::string> args = {"dot", type, output, DotPath};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "dot", nullptr, nullptr, argv.data(), environ) != 0) {
    Error = "cannot run Graphviz's dot: install the graphviz package (apt-get install graphviz), or write a .dot file";
    return false;
  }
  int wait = 0;
  if (waitpid(pid, &wait, 0) < 0) {
    Error = "lost track of Graphviz's dot";
    return false;
  }
  // A dot ended by a signal counts as exit 1, so it is reported as a failure.
  const int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 1;
#endif
  // 127 is the usual exit code for a program that could not be found or run, so it gets the same
  // advice as a failed start.
  if (status == 127) {
    Error = "cannot run Graphviz's dot: install the graphviz package (apt-get install graphviz), or write a .dot file";
    return false;
  }
  if (status != 0) {
    Error = "Graphviz's dot failed to write " + OutPath + " (exit " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

}  // namespace

std::string DesignToDot(const TSPList& Top, const std::string& Title) {
  TDotWriter w;
  w.Out = "digraph design {\n"
          "  graph [rankdir=LR, fontname=\"Liberation Sans\", labelloc=t, fontsize=16, label=<" +
          Html(Title) +
          ">, nodesep=0.3, ranksep=0.6];\n"
          "  node [shape=plaintext, fontname=\"Liberation Sans\", fontsize=11];\n"
          "  edge [color=\"#445566\", arrowsize=0.7];\n";
  w.Level(Top, "  ");
  w.Out += "}\n";
  return w.Out;
}

bool RenderDot(const std::string& Dot, const std::string& OutPath, std::string& Error) {
  const std::filesystem::path out(OutPath);
  std::string format = out.extension().string();
  // The extension is compared without its dot and with its case kept, so "net.svg" gives "svg"
  // while "net.SVG" is refused.
  if (!format.empty()) format.erase(0, 1);
  if (format != "svg" && format != "png" && format != "pdf" && format != "dot") {
    Error = OutPath + ": give the picture a .svg, .png, .pdf or .dot name";
    return false;
  }
  // For a picture, the text is written beside it first: "net.svg" is drawn from "net.svg.dot".
  const std::string dotPath = format == "dot" ? OutPath : OutPath + ".dot";
  {
    // The enclosing block closes the stream before dot reads the file.
    std::ofstream f(dotPath, std::ios::binary | std::ios::trunc);
    if (!(f << Dot) || !f.flush()) {
      Error = "cannot write " + dotPath;
      return false;
    }
  }
  if (format == "dot") return true;
  const bool ok = RunDot(format, dotPath, OutPath, Error);
  // The text file is removed whether dot succeeded or not. The error_code form keeps a failed
  // removal from throwing and leaves dot's result as the answer.
  std::error_code ec;
  std::filesystem::remove(dotPath, ec);
  return ok;
}

}  // namespace kestrel::tools
