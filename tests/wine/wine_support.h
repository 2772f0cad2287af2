#pragma once
// Running the Windows builds under Wine from a test: one prefix under the
// Windows build tree, no debug chatter.
#include <cstdlib>
#include <string>

namespace kestrel::wine {

inline std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

inline std::string Win32Path(const std::string& Relative) { return std::string(KESTREL_WIN32_DIR) + "/" + Relative; }

// A Unix path as Windows programs see it under Wine (drive Z: is the root).
inline std::string WindowsPath(const std::string& UnixPath) { return "Z:" + UnixPath; }

// Runs a Windows program with arguments; answers its exit code. Launcher,
// when given, runs Wine (xvfb-run for programs that open windows).
inline int RunWine(const std::string& Program, const std::string& Arguments, const std::string& Log,
                   const std::string& Launcher = "") {
  const std::string command = std::string("WINEPREFIX=") + Quoted(Win32Path("wineprefix")) +
                              " WINEDEBUG=-all WINEDLLOVERRIDES=\"mscoree,mshtml=\" " + Launcher + " " +
                              Quoted(KESTREL_WINE) + " " + Quoted(Program) + " " + Arguments + " > " + Quoted(Log) +
                              " 2>&1";
  return std::system(command.c_str());
}

inline int RunNative(const std::string& Program, const std::string& Arguments, const std::string& Log) {
  const std::string command = Quoted(Program) + " " + Arguments + " > " + Quoted(Log) + " 2>&1";
  return std::system(command.c_str());
}

}  // namespace kestrel::wine
