# Libraries the command-line tools share, for native and Windows builds.
#   kestrel::cli11    command-line parsing (header-only)
#   kestrel::sndfile  WAV reading and writing
if(TARGET kestrel::cli11)
  return()
endif()

add_library(kestrel::cli11 INTERFACE IMPORTED GLOBAL)
add_library(kestrel::sndfile INTERFACE IMPORTED GLOBAL)

if(CMAKE_CROSSCOMPILING)
  # CLI11 is header-only: the Debian headers serve the cross-build too.
  find_path(KESTREL_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(cli11_dir ${CMAKE_BINARY_DIR}/cli11-include)
  # Only CLI11's own folder, so no other host header leaks into the build.
  file(MAKE_DIRECTORY ${cli11_dir})
  file(CREATE_LINK ${KESTREL_CLI11_INCLUDE}/CLI ${cli11_dir}/CLI SYMBOLIC)
  target_include_directories(kestrel::cli11 INTERFACE ${cli11_dir})
  find_package(SndFile CONFIG REQUIRED)
  target_link_libraries(kestrel::sndfile INTERFACE SndFile::sndfile)
else()
  find_package(CLI11 CONFIG REQUIRED)
  target_link_libraries(kestrel::cli11 INTERFACE CLI11::CLI11)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  target_link_libraries(kestrel::sndfile INTERFACE PkgConfig::SNDFILE)
endif()
