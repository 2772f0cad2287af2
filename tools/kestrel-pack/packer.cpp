/*
 * Builds a packed plug-in file: CoreImage strips any design already appended to a library, and
 * WritePackedPlugin appends the PackPayload output to that image and writes it with execute
 * permission added.
 */
#include "tools/kestrel-pack/packer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "design/payload.h"

namespace kestrel::tools {

std::vector<uint8_t> CoreImage(const std::vector<uint8_t>& Library) {
  // A library that already carries a design loses it: packing twice must
  // not stack two payloads.
  const TPayloadResult existing = ExtractPayload(Library);
  // The library comes back unchanged when ExtractPayload finds no design in it.
  if (!existing.Ok() || Library.size() < 4) return Library;
  // The last four bytes hold the payload length, little-endian: bytes 10 00 00 00 mean 16, so 20
  // bytes are cut from the end.
  const uint32_t length = uint32_t(Library[Library.size() - 4]) | uint32_t(Library[Library.size() - 3]) << 8 |
                          uint32_t(Library[Library.size() - 2]) << 16 | uint32_t(Library[Library.size() - 1]) << 24;
  return std::vector<uint8_t>(Library.begin(), Library.end() - 4 - static_cast<std::ptrdiff_t>(length));
}

bool WritePackedPlugin(const std::vector<uint8_t>& CoreLibrary, const std::vector<uint8_t>& Stream,
                       const std::string& OutPath, std::string& Error) {
  std::vector<uint8_t> out = CoreImage(CoreLibrary);
  const std::vector<uint8_t> payload = PackPayload(Stream);
  out.insert(out.end(), payload.begin(), payload.end());
  std::ofstream f(OutPath, std::ios::binary | std::ios::trunc);
  if (!f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()))) {
    Error = "cannot write " + OutPath;
    return false;
  }
  f.close();
  // A library is loaded by hosts like a program: keep it executable.
  std::error_code ec;
  // Any failure to add the execute bits lands in ec, and the result stays true.
  std::filesystem::permissions(OutPath,
                               std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add, ec);
  return true;
}

}  // namespace kestrel::tools
