/*
 * Implements TSharedLibrary with LoadLibrary, GetProcAddress and FreeLibrary on Windows and
 * dlopen, dlsym and dlclose elsewhere. Load is the only way to build one, so each object holds a
 * handle that loaded, and its destructor unloads it.
 */
#include "platform/shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kestrel {

#ifdef _WIN32

std::unique_ptr<TSharedLibrary> TSharedLibrary::Load(const std::string& Path, std::string& Error) {
  HMODULE h = LoadLibraryA(Path.c_str());
  if (!h) {
    // The text carries GetLastError's number for the failed load.
    Error = "cannot load " + Path + " (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  return std::unique_ptr<TSharedLibrary>(new TSharedLibrary(h));
}

TSharedLibrary::~TSharedLibrary() { FreeLibrary(static_cast<HMODULE>(Handle)); }

void* TSharedLibrary::Symbol(const char* Name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(Handle), Name));
}

#else

std::unique_ptr<TSharedLibrary> TSharedLibrary::Load(const std::string& Path, std::string& Error) {
  // A path without a slash would be searched for on the library path.
  const std::string path = Path.find('/') == std::string::npos ? "./" + Path : Path;
  // RTLD_NOW resolves every symbol at load, so unresolved ones fail here; RTLD_LOCAL keeps this
  // library's symbols out of lookups for libraries loaded later.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    // dlerror can return null; the fallback names the path.
    Error = e ? e : "cannot load " + Path;
    return nullptr;
  }
  return std::unique_ptr<TSharedLibrary>(new TSharedLibrary(h));
}

TSharedLibrary::~TSharedLibrary() { dlclose(Handle); }

void* TSharedLibrary::Symbol(const char* Name) const { return dlsym(Handle, Name); }

#endif

}  // namespace kestrel
