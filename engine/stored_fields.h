#pragma once
// A processor declares the fields of its stored data block once, in order.
// The design stream reader and writer and the readable design form all walk
// this one declaration, so the three cannot drift apart.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kestrel {

// Four-character design format version ("1.63"), compared byte by byte.
struct TFormatVersion {
  char Text[4] = {'1', '.', '6', '7'};
  constexpr TFormatVersion() = default;
  constexpr TFormatVersion(const char* S) {  // NOLINT: implicit from literals on purpose
    for (int i = 0; i < 4; ++i) Text[i] = S[i];
  }
  std::string Str() const { return std::string(Text, 4); }
  friend bool operator<(const TFormatVersion& A, const TFormatVersion& B) { return std::memcmp(A.Text, B.Text, 4) < 0; }
  friend bool operator>=(const TFormatVersion& A, const TFormatVersion& B) { return !(A < B); }
  friend bool operator==(const TFormatVersion& A, const TFormatVersion& B) { return std::memcmp(A.Text, B.Text, 4) == 0; }
};

inline constexpr TFormatVersion kOldestFormat{"1.04"};
inline constexpr TFormatVersion kNewestFormat{"1.67"};

enum class TFieldType : uint8_t { Bool, Int8, UInt8, Int16, Int32, Float32, Float64, ShortString, String };

struct TStoredField {
  const char* Name;
  TFieldType Type;
  void* Ptr;
  TFormatVersion Since;  // first format version that stores the field
};

class TStoredFields {
 public:
  TStoredFields& Add(const char* Name, bool& V, TFormatVersion Since = kOldestFormat) { return Push(Name, TFieldType::Bool, &V, Since); }
  TStoredFields& Add(const char* Name, int8_t& V, TFormatVersion Since = kOldestFormat) { return Push(Name, TFieldType::Int8, &V, Since); }
  TStoredFields& Add(const char* Name, uint8_t& V, TFormatVersion Since = kOldestFormat) { return Push(Name, TFieldType::UInt8, &V, Since); }
  TStoredFields& Add(const char* Name, int16_t& V, TFormatVersion Since = kOldestFormat) { return Push(Name, TFieldType::Int16, &V, Since); }
  TStoredFields& Add(const char* Name, int32_t& V, TFormatVersion Since = kOldestFormat) { return Push(Name, TFieldType::Int32, &V, Since); }
  TStoredFields& Add(const char* Name, float& V, TFormatVersion Since = kOldestFormat) { return Push(Name, TFieldType::Float32, &V, Since); }
  TStoredFields& Add(const char* Name, double& V, TFormatVersion Since = kOldestFormat) { return Push(Name, TFieldType::Float64, &V, Since); }
  // ShortString: a short string of up to 255 characters; String: a long one.
  TStoredFields& AddShortString(const char* Name, std::string& V, TFormatVersion Since = kOldestFormat) { return Push(Name, TFieldType::ShortString, &V, Since); }
  TStoredFields& AddString(const char* Name, std::string& V, TFormatVersion Since = kOldestFormat) { return Push(Name, TFieldType::String, &V, Since); }

  const std::vector<TStoredField>& Fields() const { return List; }

  // The class reads and writes its data block itself (its layout changes
  // with the format version); the declaration then only names the fields
  // for the readable design form.
  TStoredFields& StreamedByClass() {
    ClassStreamed = true;
    return *this;
  }
  bool IsStreamedByClass() const { return ClassStreamed; }

 private:
  TStoredFields& Push(const char* Name, TFieldType Type, void* Ptr, TFormatVersion Since) {
    List.push_back({Name, Type, Ptr, Since});
    return *this;
  }
  std::vector<TStoredField> List;
  bool ClassStreamed = false;
};

}  // namespace kestrel
