#pragma once
// The host's view of a design: a flat table of normalised (0..1) parameters,
// each bound to a panel control, and a bank of programs holding one value per
// parameter. Answers the host's parameter and program requests, pushes values
// into the bound controls, and saves and loads the bank or one program as an
// opaque state chunk:
//
//   program record: "PgCn", int16 version 2, int32 L, L name bytes,
//                   int32 V, V IEEE singles            (little-endian, packed)
//   bank chunk:     "DcHnK", int16 version 2, int32 N, N program records,
//                   then "CrPg", int32 4, int32 current program
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp_control.h"
#include "engine/text.h"
#include "plugin/parameter_control.h"

namespace kestrel {

struct TDSPPluginProgram {
  std::string Name;
  std::vector<float> Values;  // ParamCount entries, each 0..1
};

struct TDSPPluginParamsInfo {
  int32_t DisplayType = 0;
  float Min = 0.0f;
  float Max = 1.0f;
  float Default = 0.0f;
  uint8_t MidiType = 0;
  int16_t MidiNumber = -1;
  std::string Name;
  std::string Label;
  IParameterControl* Control = nullptr;  // owned by the design
  int32_t ControlId = 0;
};

// Texts handed to the host are cut to this many characters.
inline constexpr size_t kHostTextLength = 24;
inline constexpr int32_t kDefaultProgramCount = 128;
inline constexpr int16_t kChunkVersion = 2;

// Copies at most MaxChars characters of Src to Dest and terminates it
// (Dest needs MaxChars + 1 bytes). A null Dest is ignored.
void CopyHostText(char* Dest, std::string_view Src, size_t MaxChars = kHostTextLength);
// 0..1; a value that is not a number counts as 0.
float ClampNormalised(float Value);

class TDSPBasePlugin : public TDSPBaseControl {
 public:
  TDSPBasePlugin();
  ~TDSPBasePlugin() override;

  // ---- host requests
  virtual float getParameter(int32_t Index);
  virtual void setParameter(int32_t Index, float Value);
  // setParameter, and the host is told.
  void setParameterAutomated(int32_t Index, float Value) {
    setParameter(Index, Value);
    TellHostAutomated(Index, Value);
  }
  // Tells the host that parameter Index now holds Value (the frame makes
  // the host call); never called with the engine lock held.
  virtual void TellHostAutomated(int32_t /*Index*/, float /*Value*/) {}
  virtual void getParameterName(int32_t Index, char* Text);
  virtual void getParameterLabel(int32_t Index, char* Text);
  virtual void getParameterDisplay(int32_t Index, char* Text);
  virtual void setProgram(int32_t Index);
  virtual int32_t getProgram();
  virtual void setProgramName(const char* Text);
  virtual void getProgramName(char* Text);
  virtual bool getProgramNameIndexed(int32_t Category, int32_t Index, char* Text);
  virtual bool copyProgram(int32_t Destination);
  virtual bool beginSetProgram() { return true; }
  virtual bool endSetProgram() { return true; }

  // ---- state chunks
  // Appends the bank (or the current program) to Stream; answers the bytes written.
  int32_t SaveChunk(std::vector<uint8_t>& Stream, bool IsPreset) const;
  // Reads a chunk of Size bytes into the stored programs; the engine gets
  // the values with the next setProgram. The chunk is read whole before any
  // program changes: one whose records run past its end, or whose counts
  // contradict its size, is refused (false) and the programs stay as they
  // were. A bank that names its current program after its records returns
  // to that program and applies it at once; other trailing bytes are left
  // alone.
  bool LoadChunk(const uint8_t* Data, size_t Size, bool IsPreset);

  // ---- towards the engine
  // Pushes parameter Index into its bound control.
  virtual void ParameterChanged(int32_t Index);
  // Pushes every parameter of the current program into the design.
  virtual void ApplyProgram();
  // Start of every processed block: applies a newly selected program.
  virtual void BeforeBlock();
  virtual void BeginBusy() { ++BusyCount; }
  virtual void EndBusy() { --BusyCount; }
  virtual void LockEngine();
  virtual void UnlockEngine();
  // A bound control was moved on the panel: the host parameter follows
  // without writing the control back.
  virtual void ControlChanged(int32_t Index, bool Automate);
  virtual void BuildPrograms() {}
  virtual std::string FormatValue(int32_t DisplayType, float Max, float Min, float Value);

  // ---- building the table and the bank
  void ClearParameters();
  // Appends a parameter bound to Control; answers its index.
  int32_t AddParameter(IParameterControl& Control);
  // ProgramCount programs with empty names and ParamCount values of 0.
  void ResetPrograms();

  // The counts the host was given (the AEffect's once the frame exists).
  virtual int32_t HostParamCount() const { return ParamCount; }
  virtual int32_t HostProgramCount() const { return ProgramCount; }

  int32_t BusyCount = 0;
  bool ProgramDirty = true;
  std::string ModuleFileName;
  std::vector<TDSPPluginProgram> Programs;
  std::vector<TDSPPluginParamsInfo> Params;
  int16_t CurProgram = 0;
  int32_t ProgramCount = kDefaultProgramCount;
  int32_t ParamCount = 0;
  std::string EffectName;
  int32_t VendorVersion = 0;
  std::string VendorName;
  std::string BankName = "Default Bank";
  bool BankAsChunks = true;
  // Engine blocks run or skipped since the last sign of activity.
  int32_t IdleBlocks = 0;
  // Above zero while a change that came from a control is being stored, so
  // the control is not written back.
  int32_t ParamEchoLock = 0;

 protected:
  // The count changed; the frame mirrors it into the AEffect.
  virtual void ParamCountChanged() {}

 private:
  bool ValidParam(int32_t Index) const;
  TDSPPluginProgram* CurrentProgram();
  // A loaded bank's current program, when it is one of ours.
  void SelectLoadedProgram(int32_t Index);
  void SaveProgram(std::vector<uint8_t>& Stream, const TDSPPluginProgram& P) const;
};

}  // namespace kestrel
