#pragma once
// Packing a plug-in: a copy of the core library with a design appended.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::tools {

// The library image without any design a previous packing appended.
std::vector<uint8_t> CoreImage(const std::vector<uint8_t>& Library);

// Core image + scrambled, compressed Stream + length. False with a reason.
bool WritePackedPlugin(const std::vector<uint8_t>& CoreLibrary, const std::vector<uint8_t>& Stream,
                       const std::string& OutPath, std::string& Error);

}  // namespace kestrel::tools
