// The built-in settings of both card variants.
#include "defaults.h"
#include "machine/card/card_map.h"

#include <gtest/gtest.h>
#include <tuple>
#include <vector>

TEST(Defaults, BothVariants) {
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        orlanda::ConfigBlock c{};
        orlanda::load_variant_defaults(c, variant);
        ASSERT_EQ(c.register_count, 43);
        EXPECT_EQ(c.RegisterDefaults[0][0], 0x01);
        EXPECT_EQ(c.RegisterDefaults[42][0], 0x50);
        // The six registers that differ.
        std::vector<int> differing;
        for (int i = 0; i < 43; ++i)
            for (auto [reg, v0, v1] : std::vector<std::tuple<int, int, int>>{{0x12, 0x26, 0x2A},
                                                                             {0x21, 0x0D, 0x1D},
                                                                             {0x22, 0x10, 0x00},
                                                                             {0x24, 0x20, 0x1C},
                                                                             {0x26, 0xBC, 0x78},
                                                                             {0x28, 0xEC, 0xF4}})
                if (c.RegisterDefaults[i][0] == reg) {
                    EXPECT_EQ(c.RegisterDefaults[i][1], variant ? v1 : v0) << reg;
                    differing.push_back(reg);
                }
        EXPECT_EQ(differing.size(), 6u);
        ASSERT_EQ(c.decoder_count, 2);
        EXPECT_EQ(c.DecoderDefaults[0].device, machine::card::kI2cDecoder);
        EXPECT_EQ(c.DecoderDefaults[0].count, variant ? 25 : 12);
        EXPECT_EQ(c.DecoderDefaults[1].device,
                  variant ? machine::card::kI2cColorTable : machine::card::kI2cColorControl);
        EXPECT_EQ(c.DecoderDefaults[1].pairs[0][1], variant ? 0x6A : 0x3F);
        EXPECT_EQ(c.ColorSettings[0], variant ? 0x80 : 0xFF);
        // Mode keys, and alignment values where the table gives them.
        EXPECT_EQ(c.ModeTable[8].DisplayWidth, 800);
        EXPECT_EQ(c.ModeTable[8].flags, 0x40);
        EXPECT_EQ(c.ModeTable[13].DisplayHeight, 384);
        EXPECT_EQ(c.ModeTable[13].register_40_high, 0);
        EXPECT_EQ(c.ModeTable[12].register_40_high, 2);
        EXPECT_EQ(c.ModeTable[14].DisplayWidth, 0);
        EXPECT_EQ(c.ModeTable[0].display_x_offset, variant ? 0x2E : 0x2D);
        EXPECT_EQ(c.ModeTable[0].zoom_x_offset[0], variant ? 0xC : -2);
    }
    orlanda::ConfigBlock c{};
    orlanda::load_variant_defaults(c, 0);
    EXPECT_EQ(c.ModeTable[0].register_12_pair[0], 0x1B); // A31B, low byte first
    EXPECT_EQ(c.ModeTable[0].register_12_pair[1], 0xA3);
    EXPECT_EQ(c.ModeTable[7].register_12_pair[1], 0xA3);
    EXPECT_EQ(c.ModeTable[7].register_12_pair[0], 0x30);
    EXPECT_EQ(c.ModeTable[5].zoom_x_offset[1], -4);
}
