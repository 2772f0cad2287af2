// Loading a built module into the test host.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tools/pwm-host/module_host.h"
#include "tools/pwm-host/module_library.h"

namespace kestrel::pwm_host::testing {

// One loaded library with one module instance; the instance goes first.
struct LoadedModule {
  std::unique_ptr<ModuleLibrary> library;
  std::unique_ptr<ModuleHost> host;

  ModuleHost* operator->() const { return host.get(); }
  ModuleHost& operator*() const { return *host; }
};

inline LoadedModule LoadModule(const std::string& path, int block_size = 64, int host_pins = 0,
                               float sample_rate = 44100.0f) {
  LoadedModule loaded;
  std::string error;
  loaded.library = ModuleLibrary::Load(path, &error);
  if (!loaded.library) {
    ADD_FAILURE() << "cannot load " << path << ": " << error;
    return loaded;
  }
  loaded.host = std::make_unique<ModuleHost>(loaded.library->Entry(), host_pins);
  loaded.host->Open(sample_rate, block_size);
  return loaded;
}

}  // namespace kestrel::pwm_host::testing
