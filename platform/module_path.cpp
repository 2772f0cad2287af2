/*
 * Finds the path of the module that holds Anchor by its address: GetModuleHandleEx and
 * GetModuleFileName on Windows, dladdr elsewhere. Both give an empty string on failure.
 */
#include "platform/module_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kestrel {

namespace {
// Any address inside this library identifies it.
void Anchor() {}
}  // namespace

#ifdef _WIN32

std::string OwnModuleFileName() {
  HMODULE self = nullptr;
  // No reference is taken, so no FreeLibrary is needed.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&Anchor), &self))
    return {};
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
  // n equal to MAX_PATH means the path was cut short, so it is rejected.
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

#else

std::string OwnModuleFileName() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Anchor), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

#endif

}  // namespace kestrel
