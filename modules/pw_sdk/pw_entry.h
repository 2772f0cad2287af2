// The library entry point and the two record-level functions the host calls.
//
// Each module library ends with PW_MODULE_ENTRY(ItsClass). The entry is
// exported under the name "main" only: on ELF targets through an assembler
// name (C++ cannot define a ::main of another form), on Windows through the
// module-definition file exports.def, which renames kestrel_pw_main.
#pragma once

#include <memory>
#include <new>

#include "modules/pw_sdk/pw_types.h"

namespace kestrel::pw {

std::int32_t PW_CDECL PwRecordDispatcher(HostRecord* record, std::int32_t opcode,
                                         std::int32_t index, std::int32_t value, void* ptr,
                                         float option);
void PW_CDECL PwRecordProcess(HostRecord* record, std::int32_t offset, std::int32_t sample_frames);

// One call, one module instance; the host owns it until it sends Close.
template <class Module>
HostRecord* CreateModule(PwHostCallback callback) noexcept {
  try {
    auto module = std::make_unique<Module>(callback);
    return module.release()->Record();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace kestrel::pw

#if defined(_WIN32)
#define PW_ENTRY_DECLARATION(name) extern "C" ::kestrel::pw::HostRecord* PW_CDECL name(::kestrel::pw::PwHostCallback)
#else
#define PW_ENTRY_DECLARATION(name)                                                           \
  extern "C" __attribute__((visibility("default"))) ::kestrel::pw::HostRecord* name( \
      ::kestrel::pw::PwHostCallback) __asm__("main")
#endif

#define PW_MODULE_ENTRY(ModuleClass)                                                          \
  PW_ENTRY_DECLARATION(kestrel_pw_main);                                                      \
  extern "C" ::kestrel::pw::HostRecord* PW_CDECL kestrel_pw_main(                             \
      ::kestrel::pw::PwHostCallback callback) {                                               \
    return ::kestrel::pw::CreateModule<ModuleClass>(callback);                                \
  }
