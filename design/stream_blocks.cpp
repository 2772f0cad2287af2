/*
 * Reads and writes the picture and font blocks through the byte reader and writer. Each reader
 * fills its record and returns the reader's state, so a short or bad stream shows up as a false
 * result.
 */
#include "design/stream_blocks.h"

namespace kestrel {

bool ReadPictureBlock(TByteReader& R, TPictureSlot& Slot, bool Decode) {
  // Resetting first means an untagged block leaves Present false, with no name or bytes.
  Slot = TPictureSlot{};
  if (!R.Match("XSPPICTX")) return R.Ok();
  Slot.Present = true;
  Slot.FileName = R.ReadShortString();
  // A blank name ends the block, so no size or bytes follow it.
  if (TrimBlanks(Slot.FileName).empty()) return R.Ok();
  const int32_t size = R.ReadInt32();
  if (!R.CheckCount(size, 1, "picture byte")) return false;
  Slot.FileBytes = R.ReadBlock(static_cast<size_t>(size));
  // The stored bytes are kept even when decoding fails, which leaves only Image empty.
  if (R.Ok() && Decode) Slot.Image = DecodePicture(TrimBlanks(Slot.FileName), Slot.FileBytes);
  return R.Ok();
}

void WritePictureBlock(TByteWriter& W, const TPictureSlot& Slot) {
  if (!Slot.Present) return;
  W.WriteText("XSPPICTX");
  W.WriteShortString(Slot.FileName);
  // This mirrors the reader: a blank name is written without a size or bytes.
  if (TrimBlanks(Slot.FileName).empty()) return;
  W.WriteInt32(static_cast<int32_t>(Slot.FileBytes.size()));
  W.WriteBytes(Slot.FileBytes.data(), Slot.FileBytes.size());
}

bool ReadFontBlock(TByteReader& R, TFontRecord& Font) {
  const bool tagged = R.Match("XfNt");
  Font.Name = R.ReadShortString();
  Font.Size = R.ReadInt16();
  Font.Color = R.ReadInt32();
  const uint8_t style = R.ReadByte();
  // Untagged style bits sit one place lower, so 0x03 (bold, italic) becomes 0x06.
  Font.Style = tagged ? style : static_cast<uint8_t>((style << 1) & 0x1E);
  Font.Charset = tagged ? R.ReadInt16() : int16_t{1};
  return R.Ok();
}

void WriteFontBlock(TByteWriter& W, const TFontRecord& Font) {
  W.WriteText("XfNt");
  W.WriteShortString(Font.Name);
  W.WriteInt16(Font.Size);
  W.WriteInt32(Font.Color);
  W.WriteByte(Font.Style);
  W.WriteInt16(Font.Charset);
}

}  // namespace kestrel
