/*
 * Registers every maths processor class with the factory, pairing each class with a fixed integer
 * key. The calls run in ascending key order, and the keys are not contiguous: 29, 50 to 96, 98 to
 * 111 and several ranges above 121 go unused here.
 */
#include "engine/factory.h"
#include "processors/maths/maths.h"
#include "processors/maths/multi_op.h"
#include "processors/maths/one_operand.h"
#include "processors/maths/two_operand.h"

namespace kestrel {

void RegisterMathsProcessors(TProcessorFactory& F) {
  F.Register<TSPMultiply2>(27);
  F.Register<TSPConstant>(28);
  F.Register<TSPMultiAdd>(30);
  F.Register<TSPDivide>(31);
  F.Register<TSPSubtract>(32);
  F.Register<TSPSine>(33);
  F.Register<TSPCosine>(34);
  F.Register<TSPArctan>(35);
  F.Register<TSPTan>(36);
  F.Register<TSPCotan>(37);
  F.Register<TSPPower>(38);
  F.Register<TSPSquareRoot>(39);
  F.Register<TSPSquare>(40);
  F.Register<TSPFloor>(41);
  F.Register<TSPCeil>(42);
  F.Register<TSPRound>(43);
  F.Register<TSPArcSine>(44);
  F.Register<TSPArcCos>(45);
  F.Register<TSPAbs>(46);
  F.Register<TSPLog2>(47);
  F.Register<TSPLog10>(48);
  F.Register<TSPSign>(49);
  // Invert, at 97, is the only maths class keyed between 50 and 111.
  F.Register<TSPInvert>(97);
  F.Register<TSPMin>(112);
  F.Register<TSPMax>(113);
  F.Register<TSPWrap>(114);
  F.Register<TSPPhase>(115);
  F.Register<TSPParabolicSine>(116);
  F.Register<TSP4ThOrderSine>(117);
  F.Register<TSP6ThOrderSine>(118);
  F.Register<TSP8ThOrderSine>(119);
  F.Register<TSPFMop>(120);
  F.Register<TSPFMop6ThOrder>(121);
  F.Register<TSPAdd2>(127);
  F.Register<TSPMultiMultiply>(128);
  F.Register<TSPExp>(129);
  F.Register<TSPLn>(130);
  F.Register<TSPLogN>(131);
  F.Register<TSPFrac>(132);
  F.Register<TSPCycleToRad>(133);
  F.Register<TSPDegToRad>(134);
  F.Register<TSPGradToRad>(135);
  F.Register<TSPRadToCycle>(136);
  F.Register<TSPRadToDeg>(137);
  F.Register<TSPRadToGrad>(138);
  F.Register<TSPUnDenormalize>(139);
  F.Register<TSPUnDenormalize2>(140);
  F.Register<TSPSampleAndHold>(148);
  F.Register<TSPFMSineop>(162);
  // Subtract2 has its own key, 169, apart from Subtract's 32, although both processors carry the
  // Sub2 texts.
  F.Register<TSPSubtract2>(169);
}

}  // namespace kestrel
