/*
 * Converts between the generic property list of old designs and a processor's declared stored
 * fields, pairing them by position. AssignPropertiesToFields reads a loaded list into the fields,
 * coercing each numeric value to the field's type. FieldsToProperties builds a list back from the
 * fields for writing. The TSPBAse defaults declare the fields afresh on each call and pass them to
 * these two functions.
 */
#include "design/old_properties.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>

#include "engine/signal_processor.h"

namespace kestrel {

namespace {

// The same set of types the writer streams as four raw bytes.
bool CarriesFourBytes(int16_t T) { return T == 2 || (T >= 5 && T <= 15); }

int32_t AsInt(const TSPStoredProperty& P) {
  int32_t v;
  std::memcpy(&v, P.IntValue.data(), 4);
  return v;
}

float AsSingle(const TSPStoredProperty& P) {
  float v;
  std::memcpy(&v, P.IntValue.data(), 4);
  return v;
}

// The property's value as a number, reading four-byte values as the field
// expects them (an integer, or a single for real-valued fields).
bool Numeric(const TSPStoredProperty& P, bool RealField, double& Out) {
  // Strings and unknown types give no number, so the caller leaves that field as it was.
  if (P.ValueType == prop_type::Bool) return Out = P.BoolValue != 0, true;
  if (P.ValueType == prop_type::Double) return Out = P.DoubleValue, true;
  // The four bytes are reinterpreted, not converted: as a float for Float32 and Float64 fields, as
  // an int32 otherwise.
  if (CarriesFourBytes(P.ValueType)) return Out = RealField ? AsSingle(P) : AsInt(P), true;
  return false;
}

template <class T>
void SetInt(void* Ptr, double V) {
  // Non-finite values leave the field unchanged; finite ones are truncated toward zero and
  // clamped, so 300.7 into an int8 gives 127 and -5 into a uint8 gives 0.
  if (!std::isfinite(V)) return;
  const double lo = static_cast<double>(std::numeric_limits<T>::min());
  const double hi = static_cast<double>(std::numeric_limits<T>::max());
  *static_cast<T*>(Ptr) = static_cast<T>(std::clamp(std::trunc(V), lo, hi));
}

}  // namespace

void AssignPropertiesToFields(const TSignalProcessorProperties& Properties, const TStoredFields& Fields) {
  const auto& fields = Fields.Fields();
  // Pairing stops at the shorter list; surplus properties or fields are left alone.
  for (size_t k = 0; k < Properties.size() && k < fields.size(); ++k) {
    const TSPStoredProperty& p = Properties[k];
    const TStoredField& f = fields[k];
    if (f.Type == TFieldType::ShortString || f.Type == TFieldType::String) {
      // A string field takes only a String property; any other type leaves it unchanged.
      if (p.ValueType == prop_type::String) *static_cast<std::string*>(f.Ptr) = p.StrValue;
      continue;
    }
    const bool real = f.Type == TFieldType::Float32 || f.Type == TFieldType::Float64;
    double v = 0;
    if (!Numeric(p, real, v)) continue;
    switch (f.Type) {
      // Any nonzero number makes a bool field true.
      case TFieldType::Bool: *static_cast<bool*>(f.Ptr) = v != 0; break;
      case TFieldType::Int8: SetInt<int8_t>(f.Ptr, v); break;
      case TFieldType::UInt8: SetInt<uint8_t>(f.Ptr, v); break;
      case TFieldType::Int16: SetInt<int16_t>(f.Ptr, v); break;
      case TFieldType::Int32: SetInt<int32_t>(f.Ptr, v); break;
      case TFieldType::Float32: *static_cast<float*>(f.Ptr) = static_cast<float>(v); break;
      case TFieldType::Float64: *static_cast<double*>(f.Ptr) = v; break;
      default: break;
    }
  }
}

void FieldsToProperties(const TStoredFields& Fields, TSignalProcessorProperties& Properties) {
  Properties.clear();
  for (const TStoredField& f : Fields.Fields()) {
    TSPStoredProperty p;
    p.Name = f.Name;
    int32_t i = 0;
    float s = 0;
    switch (f.Type) {
      case TFieldType::Bool:
        p.ValueType = prop_type::Bool;
        p.BoolValue = *static_cast<const bool*>(f.Ptr) ? 1 : 0;
        break;
      case TFieldType::Int8: i = *static_cast<const int8_t*>(f.Ptr); break;
      case TFieldType::UInt8: i = *static_cast<const uint8_t*>(f.Ptr); break;
      case TFieldType::Int16: i = *static_cast<const int16_t*>(f.Ptr); break;
      case TFieldType::Int32: i = *static_cast<const int32_t*>(f.Ptr); break;
      case TFieldType::Float32:
        p.ValueType = prop_type::Single;
        s = *static_cast<const float*>(f.Ptr);
        std::memcpy(p.IntValue.data(), &s, 4);
        break;
      case TFieldType::Float64:
        p.ValueType = prop_type::Double;
        p.DoubleValue = *static_cast<const double*>(f.Ptr);
        break;
      case TFieldType::ShortString:
      case TFieldType::String:
        p.ValueType = prop_type::String;
        // Strings are cut to 255 characters because the property carries them as a short string.
        p.StrValue = static_cast<const std::string*>(f.Ptr)->substr(0, 255);
        break;
    }
    // The integer cases set no type in the switch; their value, widened to int32, is stored here
    // in the four value bytes.
    if (p.ValueType == 0) {
      p.ValueType = prop_type::Integer;
      std::memcpy(p.IntValue.data(), &i, 4);
    }
    Properties.push_back(std::move(p));
  }
}

// The engine's default mapping lives here, beside the property records.
void TSPBAse::AssignOldProperties(const std::vector<TSPStoredProperty>& Properties) {
  TStoredFields f;
  DeclareStoredFields(f);
  AssignPropertiesToFields(Properties, f);
}

void TSPBAse::MakeOldProperties(std::vector<TSPStoredProperty>& Properties) {
  TStoredFields f;
  DeclareStoredFields(f);
  FieldsToProperties(f, Properties);
}

}  // namespace kestrel
