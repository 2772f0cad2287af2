/*
 * Sends an error text to the sink tests install, or else to a message box on Windows and standard
 * error elsewhere.
 */
#include "platform/messages.h"

#include <atomic>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrel {

namespace {
std::atomic<TMessageSink> gSink{nullptr};
}

void SetMessageSink(TMessageSink Sink) { gSink = Sink; }

void ShowErrorMessage(const std::string& Text) {
  if (TMessageSink sink = gSink.load()) {
    sink(Text);
    return;
  }
#ifdef _WIN32
  MessageBoxA(nullptr, Text.c_str(), "Kestrel", MB_OK | MB_ICONERROR);
#else
  std::fprintf(stderr, "%s\n", Text.c_str());
#endif
}

}  // namespace kestrel
