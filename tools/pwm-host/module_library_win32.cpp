/*
 * Loads a module library with LoadLibraryA and finds its "main" export; a library without it is
 * freed at once, and the module is freed when the object is destroyed.
 */
#include <windows.h>

#include "tools/pwm-host/module_library.h"

namespace kestrel::pwm_host {

std::unique_ptr<ModuleLibrary> ModuleLibrary::Load(const std::string& path, std::string* error) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (!handle) {
    // The Windows error code goes into the reason, since LoadLibraryA itself returns only a null
    // handle.
    if (error) *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  FARPROC symbol = GetProcAddress(handle, "main");
  if (!symbol) {
    if (error) *error = "no entry \"main\" in " + path;
    FreeLibrary(handle);
    return nullptr;
  }
  return std::unique_ptr<ModuleLibrary>(
      // Through void (*)(): the one function type any other converts to quietly.
      new ModuleLibrary(handle, reinterpret_cast<pw::PwEntryPoint>(reinterpret_cast<void (*)()>(symbol))));
}

ModuleLibrary::~ModuleLibrary() { FreeLibrary(static_cast<HMODULE>(m_handle)); }

}  // namespace kestrel::pwm_host
