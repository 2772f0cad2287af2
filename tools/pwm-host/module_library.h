// Loading a module library and finding its entry "main". The operating
// system's loader sits behind this one small interface.
#pragma once

#include <memory>
#include <string>

#include "modules/pw_sdk/pw_types.h"

namespace kestrel::pwm_host {

class ModuleLibrary {
 public:
  // Null with a reason in *error when the file cannot be loaded or has no entry.
  static std::unique_ptr<ModuleLibrary> Load(const std::string& path, std::string* error);
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  pw::PwEntryPoint Entry() const { return m_entry; }

 private:
  ModuleLibrary(void* handle, pw::PwEntryPoint entry) : m_handle(handle), m_entry(entry) {}
  void* m_handle;
  pw::PwEntryPoint m_entry;
};

}  // namespace kestrel::pwm_host
