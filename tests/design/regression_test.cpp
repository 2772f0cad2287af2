// Every input the fuzzer ever found crashing the payload or stream reader
// is kept in fuzz/regressions; each must now load (or fail) cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "design/payload.h"
#include "tests/design/design_fixture.h"

namespace kestrel::test {
namespace {

TEST(FuzzRegressions, EveryKeptInputLoadsOrFailsCleanly) {
  namespace fs = std::filesystem;
  const fs::path dir = KESTREL_FUZZ_REGRESSIONS;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(entry.path().string(), bytes, error)) << error;
    // As the fuzz target does: as a library file, then as a raw stream.
    const TPayloadResult payload = ExtractPayload(bytes);
    const std::vector<uint8_t>* streams[] = {&payload.Design, &bytes};
    for (const auto* stream : streams) {
      TSPList list(nullptr, nullptr, &TProcessorFactory::Global());
      list.SetIsTopLevel(true);
      const TDesignLoad r = LoadDesign(*stream, list);
      EXPECT_TRUE(r.Ok || !r.Error.empty()) << entry.path();
    }
  }
}

}  // namespace
}  // namespace kestrel::test
