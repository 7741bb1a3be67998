// card_fixture.h: the simulated card with the library's state as at load, for tests that link the
// library's parts; and the card initialized with its video frozen, for tests that put pixels in video
// memory and read them back.
#pragma once

#include "init.h"
#include "overlay.h"
#include "registers.h"
#include "simulated_card.h"
#include "state.h"

#include <cstdint>
#include <filesystem>

namespace pvtest {

class OnCard : public SimulatedCard {
  protected:
    void SetUp() override {
        SimulatedCard::SetUp();
        orlanda::state() = orlanda::State{};
    }
};

// An initialized card of a test's variant, its memory mapped and its video frozen (so that the pictures
// a test puts in memory stay there); the test's folder is the current directory, where the library puts
// its working files. Words of video memory are read and put directly.
class OnFrozenCard : public OnCard {
  protected:
    void start(int variant) {
        OnCard::SetUp();
        use_card(variant, 1);
        ASSERT_EQ(orlanda::ORL_INITIALIZE(), 1);
        ASSERT_TRUE(orlanda::map_video_memory());
        orlanda::ORL_FREEZEVIDEO();
        if (old_dir_.empty()) old_dir_ = std::filesystem::current_path(); // a second start keeps the first's
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override {
        if (!old_dir_.empty()) std::filesystem::current_path(old_dir_);
        OnCard::TearDown();
    }

    static uint16_t word(int x, int y) {
        const uint8_t* p = orlanda::video_pixel_address(x, y);
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    static void put(int x, int y, uint16_t w) {
        uint8_t* p = orlanda::video_pixel_address(x, y);
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
    }

  private:
    std::filesystem::path old_dir_;
};

} // namespace pvtest
