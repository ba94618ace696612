// The A/D converter and the refresh controller's interval timer from C, with
// the kit's register names.
#include "kit_board.h"

#include <gtest/gtest.h>

namespace {

TEST(KitChip, ConvertsAfterThreeRefreshTimerInterrupts)
{
    const struct {
        double an1;
        std::uint32_t status;
    } table[] = {{2.5, 0x80}, {1.25, 0x40}, {4.9, 0xFB}};
    for (auto& e : table) {
        kit_board k("kit_chip");
        k.trace.capture();
        k.board.adc().set_input(1, e.an1);
        k.board.adc().set_input(3, 5.0);
        ASSERT_TRUE(k.run_program(2'000'000)) << k.trace.captured().substr(0, 2000);
        EXPECT_EQ(k.board.cpu().er[0] & 0xFF, e.status) << e.an1 << " V";
        std::size_t cmi = 0;
        for (std::size_t at = 0; (at = k.trace.captured().find("interrupt, vector 21", at)) != std::string::npos; ++at)
            ++cmi;
        EXPECT_EQ(cmi, 3u);
    }
}

} // namespace
