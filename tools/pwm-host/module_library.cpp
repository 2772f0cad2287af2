/*
 * Loads a module library through the shared-library wrapper and hands back its "main" entry, or
 * null with a reason when either step fails.
 */
#include "tools/pwm-host/module_library.h"

namespace kestrel::pwm_host {

std::unique_ptr<ModuleLibrary> ModuleLibrary::Load(const std::string& path, std::string* error) {
  std::string reason;
  auto library = TSharedLibrary::Load(path, reason);
  if (!library) {
    if (error) *error = reason;
    return nullptr;
  }
  auto entry = library->Function<pw::PwEntryPoint>("main");
  if (!library->Symbol("main")) {
    if (error) *error = "no entry \"main\" in " + path;
    return nullptr;
  }
  // The object owns the loaded library together with its entry.
  return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(std::move(library), entry));
}

}  // namespace kestrel::pwm_host
