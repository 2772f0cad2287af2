#pragma once
// Small text helpers shared by the design reader and the plug-in shell.
#include <string_view>

namespace kestrel {

// Src without the blanks and control characters around it.
inline std::string_view TrimBlanks(std::string_view Src) {
  const auto blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  while (!Src.empty() && blank(Src.front())) Src.remove_prefix(1);
  while (!Src.empty() && blank(Src.back())) Src.remove_suffix(1);
  return Src;
}

}  // namespace kestrel
