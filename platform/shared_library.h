#pragma once
// Loading a shared library and looking up its exports; the operating
// system's loader sits behind this one small class.
#include <memory>
#include <string>

namespace kestrel {

class TSharedLibrary {
 public:
  // Null with a reason in Error when the file cannot be loaded.
  static std::unique_ptr<TSharedLibrary> Load(const std::string& Path, std::string& Error);
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // The library's own export (never one of the program's), or null.
  void* Symbol(const char* Name) const;
  template <class F>
  F Function(const char* Name) const {
    // Through void (*)(): the one function type any other converts to quietly.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(Symbol(Name)));
  }

 private:
  explicit TSharedLibrary(void* H) : Handle(H) {}
  void* Handle;
};

}  // namespace kestrel
