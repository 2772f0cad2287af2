#pragma once
// Fixed error texts the engine shows to the user (a message box on Windows,
// standard error elsewhere). Never throws.
#include <string>

namespace kestrel {

void ShowErrorMessage(const std::string& Text);

// Tests install a sink to see the texts; nullptr restores the default.
using TMessageSink = void (*)(const std::string&);
void SetMessageSink(TMessageSink Sink);

}  // namespace kestrel
