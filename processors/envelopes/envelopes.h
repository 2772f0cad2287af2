#pragma once
// Envelope processors: the ports and texts of each member, one element per
// voice, input changes forwarded to the element's setters, and the stored
// Curved byte that picks the curved output form.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/signal_processor.h"
#include "processors/envelopes/envelope_elements.h"

namespace kestrel {

class TProcessorFactory;

class TSPEnvelope : public TSPAlwaysCritical {
 public:
  TSPEnvelope();
  void CreateVoiceElement(int Voice) override;
  void InputChanged(TSPChangeInfo& Info) override;
  // Live handlers when any input is fed at audio rate, static otherwise.
  void AfterLink() override;
  void DeclareStoredFields(TStoredFields& F) override;
  void AssignOldProperties(const std::vector<TSPStoredProperty>& Props) override;

  TDSPEnvelope* Envelope(int Voice) const;

  uint8_t Curved = 0;

 protected:
  virtual std::unique_ptr<TDSPEnvelope> NewElement() const = 0;
};

class TSPAEnvelope final : public TSPEnvelope {
 public:
  TSPAEnvelope();
 protected:
  std::unique_ptr<TDSPEnvelope> NewElement() const override;
};

class TSPADEnvelope final : public TSPEnvelope {
 public:
  TSPADEnvelope();
 protected:
  std::unique_ptr<TDSPEnvelope> NewElement() const override;
};

class TSPADREnvelope final : public TSPEnvelope {
 public:
  TSPADREnvelope();
 protected:
  std::unique_ptr<TDSPEnvelope> NewElement() const override;
};

class TSPADSREnvelope final : public TSPEnvelope {
 public:
  TSPADSREnvelope();
 protected:
  std::unique_ptr<TDSPEnvelope> NewElement() const override;
};

class TSPDEnvelope final : public TSPEnvelope {
 public:
  TSPDEnvelope();
 protected:
  std::unique_ptr<TDSPEnvelope> NewElement() const override;
};

class TSPDREnvelope final : public TSPEnvelope {
 public:
  TSPDREnvelope();
 protected:
  std::unique_ptr<TDSPEnvelope> NewElement() const override;
};

class TSPDSREnvelope final : public TSPEnvelope {
 public:
  TSPDSREnvelope();
 protected:
  std::unique_ptr<TDSPEnvelope> NewElement() const override;
};

class TSPDBDREnvelope final : public TSPEnvelope {
 public:
  TSPDBDREnvelope();
 protected:
  std::unique_ptr<TDSPEnvelope> NewElement() const override;
};

void RegisterEnvelopeProcessors(TProcessorFactory& Factory);

}  // namespace kestrel
