/*
 * Reads and writes themes in their stream form and keeps the process-wide theme list. A style
 * record reads its picture block and fixed fields inside a BeginUpdate/EndUpdate pair, so its
 * Changed runs once at the end: it copies Picture into Bitmap and then notifies the owning entry,
 * whose override may replace Bitmap (a VU meter builds a 24-frame blended strip). Entries read
 * their name and two styles, and subclasses append their own fields. ForEachList fixes the order
 * of the thirteen lists for reading, writing and stripping, and the version gates the last four
 * lists and AltTextColor. TSPThemes guards its list with a mutex and accepts only the first inline
 * theme.
 */
#include "editor/theme.h"

#include <algorithm>
#include <cmath>

#include "design/stream_blocks.h"

namespace kestrel {

namespace {
// Smallest stored entry: a name length, two style records and no extras.
constexpr size_t kMinEntryBytes = 4 + 2 * 31;
}  // namespace

// ---- styles -----------------------------------------------------------------

void TSPThemeControlStyle::EndUpdate() {
  // Only the call that brings the count back to zero runs Changed; an EndUpdate with no open batch
  // leaves the count at zero and does nothing.
  if (UpdateCount > 0 && --UpdateCount == 0) Changed();
}

void TSPThemeControlStyle::Changed() {
  // Inside a batch the change is deferred; EndUpdate calls Changed again when the count reaches
  // zero.
  if (UpdateCount > 0) return;
  Bitmap = Picture;
  // -1 marks that no blended strip is built, so PaintVUMeter falls back to Frames.
  BuiltFrames = -1;
  // The owner is told after Bitmap is reset so that an override such as TSPThemeVUMeter::Changed
  // can replace the plain copy with its strip.
  if (Owner) Owner->StyleChanged();
}

void TSPThemeControlStyle::ReadFromStream(TByteReader& R, int32_t V) {
  BeginUpdate();
  TPictureSlot slot;
  ReadPictureBlock(R, slot);
  PicturePresent = slot.Present;
  PictureFile = slot.FileName;
  PictureBytes = std::move(slot.FileBytes);
  Picture = std::move(slot.Image);
  // Field order here must match WriteToStream byte for byte, or every later field and entry is
  // misread.
  Frames = R.ReadInt32();
  Transparent = R.ReadByte();
  TileX = R.ReadByte();
  TileY = R.ReadByte();
  SliceMode = R.ReadByte();
  ReadFontBlock(R, Font);
  NoFill = R.ReadByte();
  Color = R.ReadInt32();
  BevelWidth = R.ReadByte();
  LightColor = R.ReadInt32();
  DarkColor = R.ReadInt32();
  HAlign = R.ReadByte();
  VAlign = R.ReadByte();
  // AltTextColor is stored only from theme version 3 on; older streams keep the default.
  if (V >= 3) AltTextColor = R.ReadInt32();
  EndUpdate();
}

void TSPThemeControlStyle::WriteToStream(TByteWriter& W, int32_t V) const {
  // The image slot is passed empty: only the presence flag, file name and stored file bytes are
  // written, never the decoded Picture.
  WritePictureBlock(W, TPictureSlot{PicturePresent, PictureFile, PictureBytes, {}});
  W.WriteInt32(Frames);
  W.WriteByte(Transparent);
  W.WriteByte(TileX);
  W.WriteByte(TileY);
  W.WriteByte(SliceMode);
  WriteFontBlock(W, Font);
  W.WriteByte(NoFill);
  W.WriteInt32(Color);
  W.WriteByte(BevelWidth);
  W.WriteInt32(LightColor);
  W.WriteInt32(DarkColor);
  W.WriteByte(HAlign);
  W.WriteByte(VAlign);
  if (V >= 3) W.WriteInt32(AltTextColor);
}

// ---- entries ----------------------------------------------------------------

void TSPThemeControl::Strip() {
  // Changed is not called, so Bitmap keeps the prepared copy and drawing is unaffected.
  Name.clear();
  for (TSPThemeControlStyle* s : {&MainStyle, &TextStyle}) {
    s->Picture = TPicture{};
    s->PictureFile.clear();
    s->PictureBytes.clear();
    s->PicturePresent = false;
  }
}

void TSPThemeControl::ReadFromStream(TByteReader& R, int32_t V) {
  // The name is trimmed of blanks on reading, so a write after a read may differ from the input.
  Name = TrimBlanks(R.ReadLongString());
  MainStyle.ReadFromStream(R, V);
  TextStyle.ReadFromStream(R, V);
}

void TSPThemeControl::WriteToStream(TByteWriter& W, int32_t V) const {
  W.WriteLongString(Name);
  MainStyle.WriteToStream(W, V);
  TextStyle.WriteToStream(W, V);
}

void TSPThemeFader::ReadFromStream(TByteReader& R, int32_t V) {
  // The base part (name and both styles) precedes the fader fields in the stream.
  TSPThemeControl::ReadFromStream(R, V);
  IsSlider = R.ReadByte();
  Horizontal = R.ReadByte();
  IndicatorStyle = R.ReadByte();
  IndicatorWidth = R.ReadInt32();
  IndicatorColor = R.ReadInt32();
}

void TSPThemeFader::WriteToStream(TByteWriter& W, int32_t V) const {
  TSPThemeControl::WriteToStream(W, V);
  W.WriteByte(IsSlider);
  W.WriteByte(Horizontal);
  W.WriteByte(IndicatorStyle);
  W.WriteInt32(IndicatorWidth);
  W.WriteInt32(IndicatorColor);
}

void TSPThemeVUMeter::ReadFromStream(TByteReader& R, int32_t V) {
  TSPThemeControl::ReadFromStream(R, V);
  BlendFrames = R.ReadByte();
  Horizontal = R.ReadByte();
  // Runs again now that BlendFrames is known: the styles' own Changed calls during their reads
  // reached this entry while BlendFrames still held its earlier value.
  Changed();
}

void TSPThemeVUMeter::WriteToStream(TByteWriter& W, int32_t V) const {
  TSPThemeControl::WriteToStream(W, V);
  W.WriteByte(BlendFrames);
  W.WriteByte(Horizontal);
}

void TSPThemeVUMeter::Changed() {
  const TPicture& main = MainStyle.Picture;
  const TPicture& text = TextStyle.Picture;
  // Otherwise Bitmap stays the plain copy set by the style's Changed: blending needs BlendFrames
  // set, a main picture of at most one frame, two same-sized pictures, and a strip 24 times as
  // wide within kMaxPictureSide.
  if (!BlendFrames || MainStyle.Frames > 1 || main.Empty() || text.Empty() || main.Width != text.Width ||
      main.Height != text.Height || main.Width > kMaxPictureSide / kVUBlendFrames)
    return;
  // Frame i shows the main picture with every pixel that differs from the
  // text picture blended towards it: x * main + (1 - x) * text, x = i / 24.
  TPicture strip;
  strip.Width = main.Width * kVUBlendFrames;
  strip.Height = main.Height;
  strip.Rgba.assign(static_cast<size_t>(strip.Width) * static_cast<size_t>(strip.Height) * 4, 0);
  for (int32_t f = 0; f < kVUBlendFrames; ++f) {
    // x runs from 0 to 23/24, so the last frame still holds a little of the text picture.
    const float x = static_cast<float>(f) / kVUBlendFrames;
    for (int32_t y = 0; y < main.Height; ++y)
      for (int32_t px = 0; px < main.Width; ++px) {
        const uint8_t* m = main.Pixel(px, y);
        const uint8_t* t = text.Pixel(px, y);
        // Frame f occupies columns f * Width to f * Width + Width - 1 of each strip row.
        uint8_t* d = strip.Rgba.data() + 4 * (static_cast<size_t>(y) * static_cast<size_t>(strip.Width) +
                                              static_cast<size_t>(f * main.Width + px));
        const bool differs = std::equal(m, m + 4, t) == false;
        for (int c = 0; c < 4; ++c) {
          // Alpha always comes from the main picture, and pixels equal in all four bytes are
          // copied unchanged.
          if (!differs || c == 3) {
            d[c] = m[c];
            continue;
          }
          // Example: m 200, t 40 in frame 12 gives x 0.5 and 0.5 * 200 + 0.5 * 40 = 120.
          const float v = std::nearbyint(x * m[c] + (1.0f - x) * t[c]);
          d[c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
      }
  }
  MainStyle.Bitmap = std::move(strip);
  // Makes PaintVUMeter use the 24 built frames instead of the stored Frames.
  MainStyle.BuiltFrames = kVUBlendFrames;
}

// ---- theme ------------------------------------------------------------------

namespace {

template <class T>
bool ReadList(TByteReader& R, int32_t V, TThemeList<T>& List) {
  // The list is emptied first, so a failed read leaves only the entries read before the failure.
  List.clear();
  const int32_t n = R.ReadInt32();
  // The count goes to the reader's check with kMinEntryBytes, the smallest possible entry, before
  // any entry is created; a refusal returns false with the list empty.
  if (!R.CheckCount(n, kMinEntryBytes, "theme entry")) return false;
  for (int32_t i = 0; i < n && R.Ok(); ++i) {
    auto e = std::make_unique<T>();
    e->ReadFromStream(R, V);
    // An entry whose read failed is dropped, and the loop ends on the failed reader.
    if (R.Ok()) List.push_back(std::move(e));
  }
  return R.Ok();
}

template <class T>
void WriteList(TByteWriter& W, int32_t V, const TThemeList<T>& List) {
  W.WriteInt32(static_cast<int32_t>(List.size()));
  for (const auto& e : List) e->WriteToStream(W, V);
}

// Every list in stream order; the last four exist from theme version 2 on.
template <class Theme, class Fn>
void ForEachList(Theme& T, int32_t V, Fn&& F) {
  F(T.VerticalSliders);
  F(T.HorizontalSliders);
  F(T.Knobs);
  F(T.LEDs);
  F(T.VerticalMeters);
  F(T.HorizontalMeters);
  F(T.Labels);
  F(T.Surfaces);
  F(T.Switches);
  if (V > 1) {
    F(T.Scopes);
    F(T.Envelopes);
    F(T.Buttons);
    F(T.ValueEdits);
  }
}

}  // namespace

bool TSPTheme::ReadTheme(TByteReader& R) {
  if (!R.Match("SPTT")) return R.Ok();
  Version = R.ReadInt32();
  Name = TrimBlanks(R.ReadLongString());
  // Lists after a failure are skipped; ReadList's result is ignored and the final R.Ok() reports.
  ForEachList(*this, Version, [&](auto& List) {
    if (R.Ok()) ReadList(R, Version, List);
  });
  return R.Ok();
}

void TSPTheme::WriteTheme(TByteWriter& W, int32_t V) const {
  W.WriteText("SPTT");
  W.WriteInt32(V);
  W.WriteLongString(Name);
  // Lists and fields follow V, not Version, so a theme read at version 1 is written with all
  // thirteen lists at the default 3.
  ForEachList(*this, V, [&](const auto& List) { WriteList(W, V, List); });
}

void TSPTheme::Strip() {
  Name.clear();
  // Version 2 makes ForEachList visit all thirteen lists, whatever the theme's own Version.
  ForEachList(*this, 2, [](auto& List) {
    for (auto& e : List) e->Strip();
  });
}

TSPThemes& TSPThemes::Global() {
  // A function-local static, created on the first call; C++ makes that creation happen once even
  // across threads.
  static TSPThemes themes;
  return themes;
}

bool TSPThemes::AcceptInlineTheme(std::unique_ptr<TSPTheme> Theme) {
  std::lock_guard<std::mutex> guard(Lock);
  // A null theme is refused without setting InlineLoaded; after one acceptance every later theme
  // is refused until Clear.
  if (InlineLoaded || !Theme) return false;
  InlineLoaded = true;
  // Names and pictures are stripped before the theme replaces every earlier item.
  Theme->Strip();
  Items.clear();
  Items.push_back(std::move(Theme));
  return true;
}

TSPTheme* TSPThemes::Current() {
  std::lock_guard<std::mutex> guard(Lock);
  // The pointer is used after the lock is released; it stays valid until Clear or an accepting
  // AcceptInlineTheme empties the list.
  return Items.empty() ? nullptr : Items.front().get();
}

size_t TSPThemes::Count() {
  std::lock_guard<std::mutex> guard(Lock);
  return Items.size();
}

void TSPThemes::Clear() {
  std::lock_guard<std::mutex> guard(Lock);
  Items.clear();
  InlineLoaded = false;
}

}  // namespace kestrel
