// Protocol checks of the module frame. A failed check is reported (in debug
// builds on stderr, or to a handler a test installs) and the caller then
// takes its defined fallback: a host that slips never causes undefined
// behaviour, in any build type.
#pragma once

namespace kestrel::pw {

inline constexpr const char* kPwModuleSource = "pw_sdk\\PWModule_base";
inline constexpr const char* kPwPinSource = "pw_sdk\\PWPin";

using PwCheckHandler = void (*)(const char* source, const char* text);

// Replaces the reporter; returns the previous one. Null restores the default.
PwCheckHandler SetPwCheckHandler(PwCheckHandler handler);

// Returns ok; reports text when it is false.
bool PwCheck(bool ok, const char* source, const char* text);

}  // namespace kestrel::pw
