// simulated_card.h: a simulated card at port 0x2AD6 on line 11, STROBIXCF naming this test's folder (as
// drive C:), the manual clock and a 640 x 480 display; for tests that initialize the video library.
#pragma once

#include "machine/card/card.h"
#include "machine/machine.h"
#include "temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace pvtest {

class SimulatedCard : public ::testing::Test {
  protected:
    void SetUp() override {
        machine::reset();
        machine::use_manual_clock(true);
        machine::set_vga_mode(640, 480, false);
        machine::card::install(0x2AD6, 0, 1);
        setenv("PARVELA_DRIVE_C", dir.path().c_str(), 1);
        setenv("STROBIXCF", "C:\\ A2AD6 I11", 1);
    }
    void TearDown() override {
        unsetenv("STROBIXCF");
        unsetenv("PARVELA_DRIVE_C");
        machine::reset();
    }
    void use_card(int variant, int revision) { machine::card::install(0x2AD6, variant, revision); }
    std::string config_file() const { return dir / "orlanda.cfg"; }

    TempDir dir;
};

} // namespace pvtest
