// Declaring a module's stream pins once, as a table beside its buffers.
#pragma once

#include <array>
#include <cstddef>

#include "modules/pw_sdk/pw_types.h"

namespace kestrel::pw {

struct PwPinDeclaration {
  const char* name;
  PwDirection direction;
  const char* default_value;          // in the host's volts
  const char* datatype_extra = nullptr;
};

// Fills properties for pin index of a module whose pins are all streams;
// buffers[i] is where the host puts the address of pin i's buffer.
template <std::size_t N>
bool DescribeStreamPin(const std::array<PwPinDeclaration, N>& declared, std::array<float*, N>& buffers,
                       int index, PwPinProperties* properties) {
  if (index < 0 || static_cast<std::size_t>(index) >= N || !properties) return false;
  const PwPinDeclaration& pin = declared[static_cast<std::size_t>(index)];
  properties->variable_address = &buffers[static_cast<std::size_t>(index)];
  properties->direction = pin.direction;
  properties->datatype = kPwStream;
  properties->name = pin.name;
  properties->default_value = pin.default_value;
  if (pin.datatype_extra) properties->datatype_extra = pin.datatype_extra;
  return true;
}

}  // namespace kestrel::pw
