#pragma once
// Where the operating system keeps its fonts. The editor draws text with
// FreeType from font files; these two calls find those files.
#include <string>
#include <vector>

namespace kestrel {

// The font file the system's own font matcher chooses for the first
// available family of Families (fontconfig on Linux); empty where the
// system has no matcher (Windows) or nothing matches.
std::string MatchSystemFont(const std::vector<std::string>& Families, bool Bold, bool Italic);

// The folder whose font files stand in for a matcher: the Windows fonts
// folder on Windows, empty elsewhere.
std::string SystemFontDirectory();

// The regular files directly inside Dir (no recursion); empty when Dir
// cannot be read.
std::vector<std::string> FilesIn(const std::string& Dir);

}  // namespace kestrel
