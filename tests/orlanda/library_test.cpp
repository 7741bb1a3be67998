// The library as the program loads it: the load entry initializes the card, programs the mixer and maps
// the video memory; the ordinal table gives the exports; WEP saves (only after a good initialization),
// switches the overlay off and mutes the master volume.
#include "init_error.h"
#include "ordinals.h"
#include "simulated_card.h"
#include "win/kernel.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace ordinal = orlanda::ordinal;

class Library : public pvtest::SimulatedCard {
  protected:
    HINSTANCE load() {
        HINSTANCE library = LoadLibrary("ORLANDA.DLL");
        EXPECT_GE(reinterpret_cast<uintptr_t>(library), 32u);
        return library;
    }
    template <typename F>
    static F* entry(HINSTANCE library, int ordinal) {
        auto* proc = reinterpret_cast<F*>(GetProcAddress(library, MAKEINTRESOURCE(ordinal)));
        EXPECT_NE(proc, nullptr) << "ordinal " << ordinal;
        return proc;
    }
    static int16_t init_error(HINSTANCE library) {
        return entry<int16_t()>(library, ordinal::SKXGETDLLINITERROR)();
    }
    bool saved() const { return std::filesystem::exists(config_file()); }
};

} // namespace

TEST_F(Library, LoadingInitializesTheCardAndUnloadingSaves) {
    machine::set_vga_mode(1024, 768, false);
    HINSTANCE library = load();
    EXPECT_EQ(init_error(library), orlanda::kInitOk);
    EXPECT_EQ(machine::card::mixer_value(0x22), 0xCC); // master from its default level
    EXPECT_EQ(machine::card::mixer_value(0x0A), 0x00); // microphone silent
    EXPECT_EQ(machine::card::mixer_value(0x2E), 0x77); // line-in

    // The video memory is mapped: clearing through the compatible member reaches the card's memory.
    uint8_t* memory = machine::card::video_memory();
    std::memset(memory, 0xAB, 2048 * 40);
    using ClearRect = int16_t(int16_t, int16_t, int16_t, int16_t);
    EXPECT_EQ((entry<ClearRect>(library, ordinal::SKXCLEARVIDEORECT)(0, 0, 1024, 40)), 1);
    EXPECT_EQ(memory[0], 0);
    EXPECT_EQ(memory[2048 * 39 + 2047], 0);

    // Names find the same entries as ordinals, without regard to case.
    // (Literal numbers here: they are what callers bind, whatever ordinals.h says.)
    EXPECT_EQ(GetProcAddress(library, "orl_getregister"), GetProcAddress(library, MAKEINTRESOURCE(40)));
    EXPECT_EQ(GetProcAddress(library, "SKXGETDLLINITERROR"), GetProcAddress(library, MAKEINTRESOURCE(111)));
    EXPECT_EQ(GetProcAddress(library, "SKXSAVEIMAGERECT"), GetProcAddress(library, MAKEINTRESOURCE(127)));
    EXPECT_EQ(GetProcAddress(library, "ORL_SAVEIMAGERECT"), GetProcAddress(library, MAKEINTRESOURCE(14)));
    // The row routines are handed out by number only.
    EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCE(1000)), nullptr);
    EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCE(1001)), nullptr);
    EXPECT_EQ(GetProcAddress(library, "ReadVideoRows"), nullptr);
    EXPECT_EQ((entry<uint16_t(uint16_t)>(library, ordinal::SKXGETREGISTER)(0x4E)), 0x2D);
    entry<void(uint16_t, uint16_t)>(library, ordinal::SKXSETREGISTER)(0x40, 0x1243); // low byte only
    EXPECT_EQ(machine::card::register_value(0x40), 0x43);

    EXPECT_FALSE(saved());
    FreeLibrary(library);
    EXPECT_EQ(std::filesystem::file_size(config_file()), 1324u);
    EXPECT_EQ(machine::card::register_value(0x40), 0x40) << "overlay off";
    EXPECT_EQ(machine::card::mixer_value(0x22), 0x00) << "master muted";
}

// Half-width mode is kept in the display mode's record: WEP saves it, and the next initialization in the
// same mode finds it there (first switched on, then off again).
TEST_F(Library, HalfWidthModeComesBackInTheSameDisplayMode) {
    machine::set_vga_mode(1024, 768, false);
    for (const uint16_t mode : {1, 0}) {
        HINSTANCE library = load();
        ASSERT_EQ(init_error(library), orlanda::kInitOk);
        entry<void(uint16_t)>(library, ordinal::SKXSETC800MODE)(mode);
        FreeLibrary(library);

        library = load();
        ASSERT_EQ(init_error(library), orlanda::kInitOk);
        EXPECT_EQ(entry<uint16_t()>(library, ordinal::SKXGETC800MODE)(), mode) << "after setting " << mode;
        FreeLibrary(library);
    }
}

TEST_F(Library, AFailedInitializationIsReportedAndNotSaved) {
    unsetenv("STROBIXCF");
    HINSTANCE library = load();
    EXPECT_EQ(init_error(library), orlanda::kInitStrobixcfUnset);
    FreeLibrary(library);

    setenv("STROBIXCF", "C:\\ A2AD6 I11", 1);
    machine::fail_service("map");
    library = load();
    EXPECT_EQ(init_error(library), orlanda::kInitMappingFailed)
        << "the card answered, but its memory could not be mapped";
    EXPECT_EQ(machine::vga_overscan(), 3) << "the failing step shows as the border colour";
    FreeLibrary(library);
    EXPECT_FALSE(saved());
}
