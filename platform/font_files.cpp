/*
 * Finds font files for text drawing. On Linux it asks fontconfig for the best scalable match of a
 * family list, weight and slant. On Windows matching returns empty and the Fonts folder under the
 * Windows directory is named instead, for the caller to scan with FilesIn. FilesIn lists a
 * folder's regular files and reports failure as an empty list, not an exception.
 */
#include "platform/font_files.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fontconfig/fontconfig.h>
#endif

namespace kestrel {

#ifdef _WIN32

std::string MatchSystemFont(const std::vector<std::string>&, bool, bool) { return {}; }

std::string SystemFontDirectory() {
  char dir[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryA(dir, MAX_PATH);
  // Zero means the call failed, and a value at or above MAX_PATH means the buffer was too small;
  // either way the usual default folder is used.
  if (n == 0 || n >= MAX_PATH) return "C:\\Windows\\Fonts";
  return std::string(dir) + "\\Fonts";
}

#else

std::string MatchSystemFont(const std::vector<std::string>& Families, bool Bold, bool Italic) {
  // Each failure returns an empty path, the same answer as no match.
  if (!FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  for (const std::string& f : Families)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Config and default substitution fill in aliases and default properties, which fontconfig needs
  // before FcFontMatch.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  FcChar8* path = nullptr;
  // The path points into match, so it is copied into a string before match is destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
    file = reinterpret_cast<const char*>(path);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

std::string SystemFontDirectory() { return {}; }

#endif

std::vector<std::string> FilesIn(const std::string& Dir) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overloads keep the loop from throwing: an unreadable Dir or a failed step ends
  // it with what was gathered so far.
  for (std::filesystem::directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  return files;
}

}  // namespace kestrel
