#pragma once
// The full path of the library that contains this code (not the host
// program, not the working directory): the plug-in reads its design from it.
#include <string>

namespace kestrel {

// Empty when the operating system cannot tell.
std::string OwnModuleFileName();

}  // namespace kestrel
