/*
 * Loads a module library with dlopen and looks up its "main" entry; the handle lives as long as
 * the object and is closed on destruction.
 */
#include <dlfcn.h>

#include "tools/pwm-host/module_library.h"

namespace kestrel::pwm_host {

std::unique_ptr<ModuleLibrary> ModuleLibrary::Load(const std::string& path, std::string* error) {
  // RTLD_NOW makes unresolved symbols fail here rather than at first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = dlerror();
    return nullptr;
  }
  // A handle-scoped lookup sees the library's own "main", not the program's.
  void* symbol = dlsym(handle, "main");
  if (!symbol) {
    if (error) *error = "no entry \"main\" in " + path;
    dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<ModuleLibrary>(
      new ModuleLibrary(handle, reinterpret_cast<pw::PwEntryPoint>(symbol)));
}

ModuleLibrary::~ModuleLibrary() { dlclose(m_handle); }

}  // namespace kestrel::pwm_host
