#pragma once
// Old designs (before "1.63") store a processor's settings as a generic
// property list instead of its data block. By default property k is the
// k-th declared stored field; classes with another mapping override
// AssignOldProperties and MakeOldProperties.
#include "design/records.h"
#include "engine/stored_fields.h"

namespace kestrel {

// Value types of a stored property.
namespace prop_type {
inline constexpr int16_t Bool = 1, Integer = 2, Double = 3, String = 4, Single = 5;
}

void AssignPropertiesToFields(const TSignalProcessorProperties& Properties, const TStoredFields& Fields);
void FieldsToProperties(const TStoredFields& Fields, TSignalProcessorProperties& Properties);

}  // namespace kestrel
