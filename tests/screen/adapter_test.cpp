// The display adapter and the line modes.
#include "screen/adapter.h"

#include "screen/text_screen.h"
#include "test_support.h"

namespace {

TEST(Adapter, EachCombinationGivesItsCodeAndTheSecondCallAsksNothing) {
  for (int code = 1; code <= 11; ++code) {
    SCOPED_TRACE(code);
    StartPc(code);
    EXPECT_EQ(DetectAdapter(), code);
    // The counters are sampled after the first detection, so its own cost does not matter. The
    // second call must answer from what was remembered, and StartPc must make it forget, or the
    // next code in the loop would get this one's answer.
    const uint32_t bios = testpc::g_test.videoBiosCalls;
    const uint32_t ports = testpc::g_test.portReads3BA + testpc::g_test.portReads3DA;
    EXPECT_EQ(DetectAdapter(), code);
    EXPECT_EQ(testpc::g_test.videoBiosCalls, bios);
    EXPECT_EQ(testpc::g_test.portReads3BA + testpc::g_test.portReads3DA, ports);
  }
}

TEST(Adapter, HerculesTestReadsThePortAtMost32769Times) {
  StartPc(1);  // an MDA: bit 7 never changes, so every reading is made
  EXPECT_EQ(DetectAdapter(), 1);
  EXPECT_EQ(testpc::g_test.portReads3BA, 32769u);
  StartPc(2);
  EXPECT_EQ(DetectAdapter(), 2);
  // Here the bit does change, so the loop ends before its bound.
  EXPECT_LT(testpc::g_test.portReads3BA, 32769u);
  StartPc(7);  // a colour controller is never tested for Hercules
  DetectAdapter();
  EXPECT_EQ(testpc::g_test.portReads3BA, 0u);
}

TEST(Adapter, EgaWithNormalDisplaySwitchesInMonochromeModeFallsThrough) {
  pc::Adapter ega = pc::AdapterFor(Adapters::EgaNormalColour);
  ega.egaMode = 1;
  ega.equipment = 0x30;
  ega.crtc = BiosDataArea::MonochromeCrtc;
  // StartPc comes first because it sets up the machine these assignments then alter, and
  // DetectAdapter comes last because its answer is kept.
  StartPc();
  pc::g_pc.adapter = ega;
  pc::g_pc.low[BiosDataArea::CrtcPort] = ega.crtc;
  EXPECT_EQ(DetectAdapter(), 1);
}

TEST(Adapter, FontSelectorsLoadTheirSetsAndClearScreenFollowsTheRows) {
  struct {
    int adapter;
    uint16_t selector;
    uint8_t request;
    uint16_t rows;
  } cases[] = {{7, 0, 0x12, 50}, {7, 2, 0x14, 25}, {7, 9, 0x14, 25}, {5, 0, 0x12, 43},
               {5, 1, 0x11, 25}, {6, 0, 0x12, 25}};  // monochrome controller: 25 cleared
  for (const auto& c : cases) {
    // Adapter 7 with selector 2 is traced as 702.
    SCOPED_TRACE(c.adapter * 100 + c.selector);
    StartPc(c.adapter);
    LoadTextFont(c.selector);
    ASSERT_EQ(testpc::g_test.fontLoads.size(), 1u);
    EXPECT_EQ(testpc::g_test.fontLoads[0], c.request);
    // Sixty rows go past the largest clear, 50, so rows left alone still show 'x' (78h) in
    // attribute 1Fh.
    for (int row = 0; row < 60; ++row)
      PutText(std::string(80, 'x'), 0x1F, 0, static_cast<uint16_t>(row));
    ClearScreen();
    // With adapter 5 and selector 0, rows 0 to 42 must be blank and 43 to 59 untouched.
    for (int row = 0; row < 60; ++row) {
      EXPECT_EQ(pc::Cell(row, 79), row < c.rows ? 0x0720 : 0x1F78) << row;
    }
  }
}

}  // namespace
