#pragma once
// Writes 32-bit images (0x00RRGGBB, rows top down) as PNG files.
#include <cstdint>
#include <string>

namespace kestrel::tools {

// False with a reason in Error when the file cannot be written.
bool WritePng(const std::string& Path, const uint32_t* Pixels, int32_t Width, int32_t Height, std::string& Error);

}  // namespace kestrel::tools
