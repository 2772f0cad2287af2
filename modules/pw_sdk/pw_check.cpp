/*
 * Keeps one process-wide reporter for failed frame checks. PwCheck calls it only on failure and
 * passes the result through, and a null replacement restores the default.
 */
#include "modules/pw_sdk/pw_check.h"

#include <cstdio>

namespace kestrel::pw {
namespace {

// Prints only when NDEBUG is undefined; release builds report nothing.
void DefaultReport([[maybe_unused]] const char* source, [[maybe_unused]] const char* text) {
#ifndef NDEBUG
  std::fprintf(stderr, "%s: assertion failed: %s\n", source, text);
#endif
}

PwCheckHandler g_handler = DefaultReport;

}  // namespace

PwCheckHandler SetPwCheckHandler(PwCheckHandler handler) {
  PwCheckHandler previous = g_handler;
  g_handler = handler ? handler : DefaultReport;
  return previous;
}

bool PwCheck(bool ok, const char* source, const char* text) {
  if (!ok) g_handler(source, text);
  return ok;
}

}  // namespace kestrel::pw
