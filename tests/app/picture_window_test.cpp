// The picture window with the video library loaded on a simulated card: it opens once, at its place, named
// after the contact; live video programs the card only when it starts and follows the window only while
// live; Save Live stores the frame under the name of the contact shown at that moment and the card shows
// it; the colour key follows the display's colours; without a card the live items are greyed.
#include "program_fixture.h"

#include "machine/card/card.h"
#include "machine/machine.h"
#include "orlanda/ordinals.h"
#include "win/kernel.h"

#include <algorithm>

namespace {

constexpr uint8_t kRegColorKey = 0x4E;
constexpr uint32_t kMagenta = 0xFF00FF, kLightGrey = 0xC0C0C0;

class PictureWindow : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        machine::reset();
        machine::use_manual_clock(true);
        machine::card::install(0x2AD6, 0, 1);
        setenv("STROBIXCF", (here + " A2AD6 I11").c_str(), 1);
        library_ = LoadLibrary("ORLANDA.DLL");
        ASSERT_GE(reinterpret_cast<uintptr_t>(library_), 32u);
        using InitError = int16_t();
        auto* init_error = reinterpret_cast<InitError*>(
            GetProcAddress(library_, MAKEINTRESOURCE(orlanda::ordinal::SKXGETDLLINITERROR)));
        ASSERT_NE(init_error, nullptr);
        ASSERT_EQ(init_error(), 0);
        VIDCAP = 1;
        BindVideoLibrary(library_);
        start();
        dialog_answer = [](HWND, const std::string&) {};
        add_contact("SMITH", "JOHN", "555-0100", 42);
        D4GO(customer, 2);
        repaint_card();
    }
    void TearDown() override {
        Program::TearDown(); // the picture window goes with the contact window, switching the overlay off
        BindVideoLibrary(nullptr);
        FreeLibrary(library_);
        unsetenv("STROBIXCF");
        machine::reset();
        win::set_display_depth(32);
        VIDCAP = 0;
    }
    static void repaint_card() {
        InvalidateRect(hPVWindow, nullptr, TRUE);
        UpdateWindow(hPVWindow);
        pump();
    }
    HWND open_picture() {
        SendMessage(hPVWindow, WM_COMMAND, IDM_PICTURE, 0);
        pump();
        return hPICWindow;
    }
    static void picture_command(int id) {
        SendMessage(hPICWindow, WM_COMMAND, id, 0);
        pump();
    }
    // Lets frames of the card's source arrive, on the machine's clock.
    static void let_frames_pass(int frames) {
        const uint64_t start = machine::clock_us(), period = machine::card::frame_period_us();
        for (int i = 1; i <= frames; ++i) {
            machine::skip_clock_to(start + static_cast<uint64_t>(i) * period);
            machine::card::update();
        }
    }
    // The client area of a window in screen pixels.
    static machine::card::ScreenRect client_on_screen(HWND hwnd) {
        RECT client;
        GetClientRect(hwnd, &client);
        POINT corner{0, 0};
        ClientToScreen(hwnd, &corner);
        return {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
    }
    // The pixels of a window's client area as the screen shows them (video where the overlay keys).
    static std::vector<uint32_t> client_pixels(HWND hwnd) {
        const win::WindowImage image = win::window_image(hwnd);
        RECT window;
        GetWindowRect(hwnd, &window);
        const machine::card::ScreenRect c = client_on_screen(hwnd);
        std::vector<uint32_t> pixels;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x)
                pixels.push_back(
                    image.pixels[static_cast<size_t>(y - window.top) * image.width + (x - window.left)] &
                    0xFFFFFF);
        return pixels;
    }
    static bool greyed(int id) {
        return (GetMenuState(GetMenu(hPICWindow), id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    static void expect_area(const machine::card::ScreenRect& a, const machine::card::ScreenRect& b) {
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.top, b.top);
        EXPECT_EQ(a.right, b.right);
        EXPECT_EQ(a.bottom, b.bottom);
    }

    HINSTANCE library_ = nullptr;
};

} // namespace

TEST_F(PictureWindow, OpensOnceAtItsPlaceNamedAfterTheContact) {
    HWND pic = open_picture();
    ASSERT_TRUE(pic && IsWindow(pic));
    EXPECT_EQ(PicWindowOpen, 1);
    RECT r;
    GetWindowRect(pic, &r);
    EXPECT_EQ(r.left, 321);
    EXPECT_EQ(r.top, 45);
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 245);
    EXPECT_EQ(text_of_window(pic), "JOHN SMITH") << "the first paint names it after the contact";
    for (int id :
         {IDM_LIVEVIDEO, IDM_QUITLIVE, IDM_SAVELIVE, IDM_PASTEPICTURE, IDM_PAINTBRUSH, IDM_CLOSEPICTURE})
        EXPECT_FALSE(greyed(id)) << id;

    EXPECT_EQ(open_picture(), pic);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The Picture is already open!\nSelect the icon or window to use it.");

    picture_command(IDM_CLOSEPICTURE);
    EXPECT_FALSE(IsWindow(pic));
    EXPECT_EQ(PicWindowOpen, 0);
    HWND again = open_picture();
    EXPECT_TRUE(again && IsWindow(again)) << "it opens again once closed";
}

TEST_F(PictureWindow, LiveVideoProgramsTheCardOnceAndFollowsTheWindowOnlyWhileLive) {
    HWND pic = open_picture();
    const auto& writes = machine::card::write_log();

    // Still: the live commands that need live video, and moving, leave the card alone.
    machine::card::clear_write_log();
    picture_command(IDM_QUITLIVE);
    picture_command(IDM_SAVELIVE);
    MoveWindow(pic, 300, 60, 320, 245, TRUE);
    pump();
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "P42.BMP"));

    picture_command(IDM_LIVEVIDEO);
    EXPECT_EQ(iLiveVideo, 1);
    EXPECT_FALSE(writes.empty());
    EXPECT_TRUE(machine::card::overlay_active());
    EXPECT_TRUE(machine::card::acquiring());
    expect_area(machine::card::overlay_area(), client_on_screen(pic));
    let_frames_pass(2);
    const std::vector<uint32_t> live = client_pixels(pic);
    EXPECT_EQ(std::count(live.begin(), live.end(), kMagenta), 0) << "the card's picture covers the magenta";
    EXPECT_GT(std::count_if(live.begin(), live.end(), [](uint32_t p) { return p != 0; }), 0);

    machine::card::clear_write_log();
    picture_command(IDM_LIVEVIDEO);
    EXPECT_TRUE(writes.empty()) << "a second Live Video does not start again";

    MoveWindow(pic, 400, 100, 320, 245, TRUE);
    pump();
    EXPECT_FALSE(writes.empty());
    expect_area(machine::card::overlay_area(), client_on_screen(pic));

    picture_command(IDM_QUITLIVE);
    EXPECT_EQ(iLiveVideo, 0);
    EXPECT_FALSE(machine::card::acquiring()) << "the frame is frozen";
    EXPECT_FALSE(std::filesystem::exists(dir / "P42.BMP")) << "and not saved";
    const std::vector<uint32_t> still = client_pixels(pic);
    EXPECT_EQ(std::count(still.begin(), still.end(), kLightGrey), static_cast<long>(still.size()))
        << "no picture yet: the window's own grey, no video";

    picture_command(IDM_LIVEVIDEO);
    picture_command(IDM_CLOSEPICTURE);
    EXPECT_FALSE(machine::card::overlay_active()) << "closing ends the overlay";
    EXPECT_EQ(iLiveVideo, 0);
}

TEST_F(PictureWindow, SaveLiveStoresTheFrameAsThePictureOfTheContactShownThen) {
    open_picture();
    picture_command(IDM_LIVEVIDEO);
    let_frames_pass(3);
    // Another contact comes onto the card while the video runs: the frame is saved as its picture.
    SendMessage(hPVWindow, WM_COMMAND, IDM_PREVIOUS, 0);
    pump();
    std::string number = current("NTNUM");
    number.erase(0, number.find_first_not_of(' '));
    ASSERT_NE(number, "42");
    const std::filesystem::path saved = dir / ("P" + number + ".BMP");
    EXPECT_EQ(std::string(ContactPicture), here + "P" + number + ".BMP");

    picture_command(IDM_SAVELIVE);
    EXPECT_EQ(iLiveVideo, 0);
    EXPECT_FALSE(machine::card::acquiring());
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(std::filesystem::exists(dir / "P42.BMP"));
    HGLOBAL dib = ReadBitmapFile(saved.c_str());
    ASSERT_NE(dib, nullptr);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    EXPECT_EQ(header->biWidth, 320);
    EXPECT_EQ(header->biHeight, 200);
    EXPECT_EQ(header->biBitCount, 8);
    EXPECT_LE(header->biClrUsed, 236u);
    GlobalUnlock(dib);
    GlobalFree(dib);

    // Both windows show it now: the card's small picture is no longer the grey box.
    pump();
    EXPECT_EQ(PictureLoaded, 1);
    const win::WindowImage card = win::window_image(hPVWindow);
    POINT box{390, 100};
    ClientToScreen(hPVWindow, &box);
    RECT window;
    GetWindowRect(hPVWindow, &window);
    const uint32_t in_box =
        card.pixels[static_cast<size_t>(box.y - window.top) * card.width + (box.x - window.left)] & 0xFFFFFF;
    EXPECT_NE(in_box, kLightGrey);
    const std::vector<uint32_t> shown = client_pixels(hPICWindow);
    EXPECT_LT(std::count(shown.begin(), shown.end(), kLightGrey), static_cast<long>(shown.size()) / 2);
}

TEST_F(PictureWindow, TheColourKeyIsTheDisplaysMagenta) {
    // Palette entry 13 of the VGA's attribute controller names the colour index a 16-colour display keys.
    machine::inp(0x3DA);
    machine::outp(0x3C0, 13);
    machine::outp(0x3C0, 0x2B);
    machine::outp(0x3C0, 0x20);
    struct Case {
        int depth;
        uint8_t key;
    } cases[] = {{8, 0xFD}, {32, 0xFD}, {24, 0xFD}, {4, 0x2B}};
    for (const Case& c : cases) {
        win::set_display_depth(c.depth);
        open_picture();
        picture_command(IDM_LIVEVIDEO);
        EXPECT_EQ(machine::card::register_value(kRegColorKey), c.key) << c.depth << " bits";
        picture_command(IDM_CLOSEPICTURE);
    }
}

TEST_F(PictureWindow, WithoutTheCardTheLiveItemsAreGreyed) {
    VIDCAP = 0;
    open_picture();
    for (int id : {IDM_LIVEVIDEO, IDM_QUITLIVE, IDM_SAVELIVE}) EXPECT_TRUE(greyed(id)) << id;
    for (int id : {IDM_PASTEPICTURE, IDM_PAINTBRUSH, IDM_CLOSEPICTURE}) EXPECT_FALSE(greyed(id)) << id;
}
