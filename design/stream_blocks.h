#pragma once
// Optional tagged blocks shared by the design stream and the theme stream.
//
// Picture block: optional tag "XSPPICTX"; short string FileName; when the
// trimmed name is not empty, int32 S and S bytes of the image file.
// Font block: optional tag "XfNt"; short string name, int16 size, int32
// colour, byte style; int16 charset only when tagged. Untagged style bits
// are 1 bold, 2 italic, 4 underline, 8 strike-out.
#include "design/byte_stream.h"
#include "design/picture.h"
#include "design/records.h"
#include "engine/text.h"

namespace kestrel {

// Decode false keeps only the stored bytes (pictures the plug-in discards).
bool ReadPictureBlock(TByteReader& R, TPictureSlot& Slot, bool Decode = true);
void WritePictureBlock(TByteWriter& W, const TPictureSlot& Slot);
bool ReadFontBlock(TByteReader& R, TFontRecord& Font);
// Always written with the tag.
void WriteFontBlock(TByteWriter& W, const TFontRecord& Font);


}  // namespace kestrel
