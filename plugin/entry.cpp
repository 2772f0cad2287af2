// The library's entry: the host hands its callback and gets the plug-in's
// record back (or null when it is no usable host).
#include <new>

#include "platform/fpu.h"
#include "plugin/kestrel_core.h"

namespace kestrel {

vst2::AEffect* CreateKestrelPlugin(vst2::HostCallback AudioMaster) {
  TFpuGuard fpu;
  if (!AudioMaster) return nullptr;
  if (AudioMaster(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  try {
    auto* core = new TKestrelVSTCore();
    try {
      core->SetupPlugin(AudioMaster);
    } catch (...) {
      delete core;
      return nullptr;
    }
    // The host owns the instance from here; effClose deletes it.
    return &core->Effect;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace kestrel

// Exported names: hosts look up "VSTPluginMain" first, then "main". A C++
// function cannot be called main, so on Linux an assembler name gives it
// that name; on Windows the module-definition file exports it as "main".
extern "C" {

#if defined(_WIN32)
kestrel::vst2::AEffect* kestrel_vst_main(kestrel::vst2::HostCallback AudioMaster) {
  return kestrel::CreateKestrelPlugin(AudioMaster);
}
#else
__attribute__((visibility("default"))) kestrel::vst2::AEffect* VSTPluginMain(kestrel::vst2::HostCallback AudioMaster) {
  return kestrel::CreateKestrelPlugin(AudioMaster);
}
__attribute__((visibility("default"))) kestrel::vst2::AEffect* KestrelLegacyMain(kestrel::vst2::HostCallback AudioMaster)
    __asm__("main");
kestrel::vst2::AEffect* KestrelLegacyMain(kestrel::vst2::HostCallback AudioMaster) {
  return kestrel::CreateKestrelPlugin(AudioMaster);
}
#endif

}  // extern "C"
