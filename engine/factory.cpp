/*
 * Maps the type ids of stored designs to processor creators. A fixed id-to-name table, filled from
 * an included list, decides which ids exist. Per-id arrays hold the creator and the family name
 * that each registration records. Lookups by id or by name search that table linearly.
 */
#include "engine/factory.h"

#include "engine/signal_processor.h"

namespace kestrel {

namespace {

struct TTypeName {
  int32_t Id;
  const char* Name;
};

constexpr TTypeName kTypeTable[] = {
#include "engine/type_table.inc"
};

const char* NameOf(int32_t TypeId) {
  for (const auto& t : kTypeTable)
    if (t.Id == TypeId) return t.Name;
  return nullptr;
}

}  // namespace

TProcessorFactory::TProcessorFactory() = default;

TProcessorFactory& TProcessorFactory::Global() {
  // Built once, on first use, with every family registered; later calls return the same factory.
  static TProcessorFactory factory = [] {
    TProcessorFactory f;
    RegisterAllProcessors(f);
    return f;
  }();
  return factory;
}

bool TProcessorFactory::Register(int32_t TypeId, TProcessorCreator Create) {
  // Ids outside the table are refused; the family recorded is whatever BeginFamily last set.
  if (!InTable(TypeId)) return false;
  Creators[static_cast<size_t>(TypeId)] = Create;
  Families[static_cast<size_t>(TypeId)] = CurrentFamily;
  return true;
}

std::unique_ptr<TSPBAse> TProcessorFactory::Create(int32_t TypeId) const {
  // Unknown ids and table ids with no registered creator both give nullptr.
  if (!HasClass(TypeId)) return nullptr;
  std::unique_ptr<TSPBAse> p = Creators[static_cast<size_t>(TypeId)]();
  // What the class builds is what its code may reach; a stored record may
  // later say otherwise (TSPBAse::PortsComplete).
  if (p) {
    p->BuiltInputCount = p->InputCount;
    p->BuiltOutputCount = p->OutputCount;
  }
  return p;
}

bool TProcessorFactory::InTable(int32_t TypeId) const { return NameOf(TypeId) != nullptr; }

bool TProcessorFactory::HasClass(int32_t TypeId) const {
  // Table membership is checked before the creator slot is read.
  return InTable(TypeId) && Creators[static_cast<size_t>(TypeId)] != nullptr;
}

std::string_view TProcessorFactory::ClassName(int32_t TypeId) const {
  const char* n = NameOf(TypeId);
  return n ? std::string_view(n) : std::string_view();
}

std::string_view TProcessorFactory::Family(int32_t TypeId) const {
  if (!HasClass(TypeId)) return {};
  const char* f = Families[static_cast<size_t>(TypeId)];
  return f ? std::string_view(f) : std::string_view();
}

int32_t TProcessorFactory::TypeIdOf(std::string_view ClassName) const {
  // The first matching name wins.
  for (const auto& t : kTypeTable)
    if (ClassName == t.Name) return t.Id;
  return -1;
}

}  // namespace kestrel
