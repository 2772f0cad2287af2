/*
 * Tests the processor factory's type table and its use by a design. The table is checked for which
 * ids it knows, the class name of each id and the id of each name. Registration is accepted only
 * for table ids, and the global factory must create every table id. A design's processor list adds
 * only known ids and copies the record's fields and the design's links into the new processor.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/factory.h"
#include "engine/signal_processor.h"
#include "tests/support/test_design.h"

namespace kestrel {
namespace {

TEST(Factory, TableHoldsExactlyTheKnownIds) {
  TProcessorFactory f;
  int known = 0;
  // Scanning −5 to 300 must find 156 known ids, the same count the global factory creates.
  for (int id = -5; id <= 300; ++id) known += f.InTable(id) ? 1 : 0;
  EXPECT_EQ(known, 156);
  // These ids lie in gaps of the table, or past its end for 1000.
  for (int id : {0, 5, 9, 14, 24, 71, 83, 175, 1000}) EXPECT_FALSE(f.InTable(id)) << id;
  EXPECT_EQ(f.ClassName(61), "TSPVoiceCombiner");
  EXPECT_EQ(f.ClassName(174), "TSPRampOsc");
  EXPECT_EQ(f.TypeIdOf("TSPADSREnvelope"), 65);
  EXPECT_EQ(f.TypeIdOf("TNoSuchClass"), -1);
}

TEST(Factory, RegistersOnlyTableIdsAndCreatesRegisteredClasses) {
  TProcessorFactory f;
  // Id 71 is outside the table and is refused; id 27 is in the table but has no class in a fresh
  // factory until it is registered.
  EXPECT_FALSE(f.Register<TSignalProcessor>(71));
  EXPECT_FALSE(f.HasClass(27));
  EXPECT_EQ(f.Create(27), nullptr);
  EXPECT_TRUE(f.Register<TSignalProcessor>(27));
  EXPECT_NE(f.Create(27), nullptr);
}

// Every id of the type table is a class the library builds, so no stored
// design is refused for an unknown processor.
TEST(Factory, CreatesEveryTableId) {
  const TProcessorFactory& f = TProcessorFactory::Global();
  std::string missing;
  int created = 0;
  for (int32_t id = 0; id <= kMaxTypeId; ++id) {
    if (!f.InTable(id)) continue;
    if (f.Create(id)) ++created;
    else missing += " " + std::to_string(id) + " " + std::string(f.ClassName(id));
  }
  EXPECT_EQ(missing, "") << "table ids the factory does not create";
  EXPECT_EQ(created, 156);
}

TEST(Factory, UnknownIdsAddNothingToTheList) {
  test::TTestDesign d;  // global factory
  for (int id : {5, 71, 83, 0, 999}) {
    TProcessorInfo info;
    info.TypeId = id;
    // Ids 5, 71 and 83 are outside the table; 0 and 999 are also refused, and none may add a
    // processor.
    EXPECT_FALSE(d.List().AddProcessor(info)) << id;
  }
  EXPECT_EQ(d.List().ProcessorCount(), 0);
}

TEST(Factory, AddProcessorCopiesTheDescriptionAndLinks) {
  test::TTestDesign d;
  TProcessorInfo info;
  info.TypeId = 1;
  info.Id = 4711;
  info.DesignX = 30;
  info.DesignY = 40;
  info.PanelX = 5;
  info.Caption = "Main";
  info.Description = "the main output";
  ASSERT_TRUE(d.List().AddProcessor(info));
  // AddProcessor stores the processor it created back into info.Processor.
  TSPBAse* p = info.Processor;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Id, 4711);
  EXPECT_EQ(p->TypeId, 1);
  EXPECT_EQ(p->DesignX, 30);
  EXPECT_EQ(p->PanelX, 5);
  EXPECT_EQ(p->Caption, "Main");
  // The name comes from the class for type 1, not from the record.
  EXPECT_EQ(p->Name, "Stereo Output Channel");
  EXPECT_EQ(p->Master, &d.Master);
  EXPECT_EQ(p->Core, &d.Core);
  EXPECT_EQ(p->List, &d.List());
  // The processor's links must point at this design's master, core, list and timing.
  EXPECT_EQ(p->Timing, &d.Core.Timing);
}

}  // namespace
}  // namespace kestrel
