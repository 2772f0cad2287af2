// Loading a module library and finding its entry "main".
#pragma once

#include <memory>
#include <string>

#include "modules/pw_sdk/pw_types.h"
#include "platform/shared_library.h"

namespace kestrel::pwm_host {

class ModuleLibrary {
 public:
  // Null with a reason in *error when the file cannot be loaded or has no entry.
  static std::unique_ptr<ModuleLibrary> Load(const std::string& path, std::string* error);

  pw::PwEntryPoint Entry() const { return m_entry; }

 private:
  ModuleLibrary(std::unique_ptr<TSharedLibrary> library, pw::PwEntryPoint entry)
      : m_library(std::move(library)), m_entry(entry) {}
  std::unique_ptr<TSharedLibrary> m_library;
  pw::PwEntryPoint m_entry;
};

}  // namespace kestrel::pwm_host
