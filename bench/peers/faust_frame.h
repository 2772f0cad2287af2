#pragma once
// The little the generated peer classes expect around them: a base class,
// a metadata sink and a user-interface builder. The builder only records
// the zones of buttons, so the driver can hold a gate down.
#include <vector>

#ifndef FAUSTFLOAT
#define FAUSTFLOAT float
#endif

namespace kestrel::peers {

class Meta {
 public:
  virtual ~Meta() = default;
  virtual void declare(const char*, const char*) {}
};

class UI {
 public:
  virtual ~UI() = default;
  virtual void openTabBox(const char*) {}
  virtual void openHorizontalBox(const char*) {}
  virtual void openVerticalBox(const char*) {}
  virtual void closeBox() {}
  virtual void addButton(const char*, FAUSTFLOAT* Zone) { Buttons.push_back(Zone); }
  virtual void addCheckButton(const char*, FAUSTFLOAT* Zone) { Buttons.push_back(Zone); }
  virtual void addVerticalSlider(const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) {}
  virtual void addHorizontalSlider(const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) {}
  virtual void addNumEntry(const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT, FAUSTFLOAT) {}
  virtual void addHorizontalBargraph(const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) {}
  virtual void addVerticalBargraph(const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) {}
  virtual void declare(FAUSTFLOAT*, const char*, const char*) {}
  std::vector<FAUSTFLOAT*> Buttons;
};

class dsp {
 public:
  virtual ~dsp() = default;
};

}  // namespace kestrel::peers
