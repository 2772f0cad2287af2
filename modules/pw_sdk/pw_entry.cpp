/*
 * Connects the host's two record-level calls to the module. Each recovers the PWModule_base from
 * the record's module pointer, forwards the call and swallows any exception.
 */
#include "modules/pw_sdk/pw_entry.h"

#include "modules/pw_sdk/PWModule_base.h"

namespace kestrel::pw {

// Nothing may unwind into the host: a failure answers 0.
std::int32_t PW_CDECL PwRecordDispatcher(HostRecord* record, std::int32_t opcode,
                                         std::int32_t index, std::int32_t value, void* ptr,
                                         float option) {
  if (!record || !record->module) return 0;
  auto* module = static_cast<PWModule_base*>(record->module);
  std::int32_t result = 0;
  try {
    result = module->Dispatch(opcode, index, value, ptr, option);
  } catch (...) {
    result = 0;
  }
  // After a Close the module is deleted even if Dispatch threw, and the answer is then 1. The
  // record is a member of the module, so the host must not use it again.
  if (opcode == kPwClose) {
    std::unique_ptr<PWModule_base> closed(module);
    return 1;
  }
  return result;
}

void PW_CDECL PwRecordProcess(HostRecord* record, std::int32_t offset, std::int32_t sample_frames) {
  if (!record || !record->module) return;
  try {
    static_cast<PWModule_base*>(record->module)->ProcessEvents(offset, sample_frames);
  } catch (...) {
  }
}

}  // namespace kestrel::pw
