#pragma once
// Writes a control's data block with one format version and reads it into a
// fresh control of the same class; the read must take every byte written.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "design/design_reader.h"
#include "design/design_writer.h"

namespace kestrel::test {

template <class T>
std::unique_ptr<T> RoundTrip(T& Src, const TFormatVersion& V) {
  TDesignWriter w;
  Src.WriteDataToStream(w, V);
  const std::vector<uint8_t> bytes = w.Bytes;
  TDesignReader r(bytes);
  auto dst = std::make_unique<T>();
  EXPECT_TRUE(dst->ReadDataFromStream(r, V)) << V.Str();
  EXPECT_EQ(r.Position(), bytes.size()) << V.Str();
  return dst;
}

}  // namespace kestrel::test
