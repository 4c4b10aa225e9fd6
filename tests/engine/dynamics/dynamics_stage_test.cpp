// What the chain's dynamics stage does around its modules.
#include "tests/engine/dynamics/listening.h"

namespace {

TEST(DynamicsStage, HoldsBandsUnderACeilingThatIsLowerBeforeAFold) {
  // The tone is 28 dB over full scale, and the volume brings it back. The ceilings are at 32 and 22 dB.
  const auto cut_db = [](uint32_t mode) {
    const auto output_db = [&](bool stage_runs) {
      test::PlainEngine engine(48000, mode);
      mivo_vr_system_gain_set(engine, -960);
      mivo_vr_dialog_enhancer_enable_set(engine, stage_runs);  // with no amount
      return test::rms_db(test::settled(engine.run(test::only_in(0, 6, engine.tone(5813, 28, 0.2)))[0]));
    };
    return output_db(false) - output_db(true);
  };
  EXPECT_NEAR(cut_db(MIVO_VR_MODE_5_1), 0, 0.1);
  EXPECT_NEAR(cut_db(MIVO_VR_MODE_STEREO), 6, 0.5);
}

}  // namespace
