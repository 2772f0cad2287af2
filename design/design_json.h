#pragma once
// The readable form of a design: a JSON document with the design's texts,
// panel and voice settings, its processors (by class name or type id, with
// their stored fields by the names each class declares), connections,
// presets and nested designs. docs/design-files.md describes it with a
// complete example.
//
// DesignToJson writes everything the design stream would carry, so
// DesignFromJson(DesignToJson(L)) written with SaveDesign gives the bytes
// SaveDesign(L) gives. Texts are single-byte (Windows-1252) in the design
// and UTF-8 in the JSON.
#include <string>

#include "engine/stored_fields.h"

namespace kestrel {

class TSPList;

// Fills an empty top-level List from the readable form. False with an error that names the place
// ("processors[3].fields.Attack: expected a number") and the problem.
bool DesignFromJson(const std::string& Text, TSPList& List, TFormatVersion& Version, std::string& Error);
// The readable form of List, to be written with Version.
std::string DesignToJson(const TSPList& List, const TFormatVersion& Version);
// A stored field's value as the readable form writes it ("0.5", "true", "\"text\"").
std::string StoredFieldText(const TStoredField& Field);

}  // namespace kestrel
