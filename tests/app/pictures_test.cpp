// The contact's picture on the card (read again at every paint; a grey box without one; nothing drawn
// for an unreadable one), pasting a picture from the clipboard, and the notes and picture files handed to
// the outside programs as one argument each.
#include "bmp_maker.h"
#include "global_block.h"
#include "program_fixture.h"

#include <chrono>
#include <thread>

namespace {

class Pictures : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        start();
        dialog_answer = [](HWND, const std::string&) {};
        add_contact("SMITH", "JOHN", "555-0100", 42);
        D4GO(customer, 2);
    }
    // The card's pixel at a client point, after a fresh paint.
    uint32_t card_pixel(int x, int y) {
        InvalidateRect(hPVWindow, nullptr, TRUE);
        UpdateWindow(hPVWindow);
        win::WindowImage image = win::window_image(hPVWindow);
        POINT origin{0, 0};
        ClientToScreen(hPVWindow, &origin);
        RECT window;
        GetWindowRect(hPVWindow, &window);
        return image.pixels[static_cast<size_t>(y + origin.y - window.top) * image.width +
                            (x + origin.x - window.left)];
    }
    std::string picture() const { return dir / "P42.BMP"; }
};

} // namespace

TEST_F(Pictures, TheCardShowsThePictureFileAsItIsNow) {
    EXPECT_EQ(card_pixel(390, 100), 0xC0C0C0u) << "no picture: the grey box";
    EXPECT_EQ(PictureLoaded, 0);
    EXPECT_EQ(std::string(ContactPicture), here + "P42.BMP");
    EXPECT_EQ(std::string(ContactNotes), here + "N42.PVN");

    pvtest::write_file(picture(), pvtest::make_bmp({.bits = 24, .width = 32, .height = 20}));
    EXPECT_EQ(card_pixel(390, 100), 0x0000FFu) << "blue, scaled into the box";
    EXPECT_EQ(card_pixel(315, 50), 0x0000FFu);
    EXPECT_EQ(card_pixel(465, 100), 0xC0C0C0u) << "just outside the box";

    pvtest::write_file(picture(), "BM but nothing else of a bitmap");
    const uint32_t behind = card_pixel(390, 100);
    EXPECT_EQ(PictureLoaded, 1);
    EXPECT_EQ(MainBitMap, nullptr);
    EXPECT_NE(behind, 0x0000FFu) << "an unreadable picture draws nothing (the window's own grey shows)";

    std::filesystem::remove(picture());
    EXPECT_EQ(card_pixel(390, 100), 0xC0C0C0u);
}

TEST_F(Pictures, NamesLoseTheirBlanksAndFollowTheTable) {
    char picture_name[256], notes[256];
    std::snprintf(privatepath, sizeof privatepath, "C:\\MY DATA\\");
    std::snprintf(publicpath, sizeof publicpath, "C:\\SHARED\\");
    ContactFileNames("     42", picture_name, notes);
    EXPECT_STREQ(picture_name, "C:\\MYDATA\\P42.BMP");
    EXPECT_STREQ(notes, "C:\\MYDATA\\N42.PVN");
    PUBDATABASE = 1;
    ContactFileNames("  4 2", picture_name, notes);
    PUBDATABASE = 0;
    EXPECT_STREQ(picture_name, "C:\\SHARED\\P42.BMP");
    EXPECT_STREQ(notes, "C:\\MYDATA\\P42.PVN");
}

TEST_F(Pictures, PastingReplacesThePictureOnlyFromADibAndOnlyOnYes) {
    card_pixel(0, 0); // names built for contact 42
    std::vector<std::string> asked;
    int answer = IDNO;
    win::test::on_message_box([&](HWND, const std::string& text, const std::string&, UINT) {
        asked.push_back(text);
        return answer;
    });
    const std::string bmp = pvtest::make_bmp({.bits = 8, .width = 8, .height = 4});
    auto put_on_clipboard = [&](UINT format) {
        OpenClipboard(hPVWindow);
        EmptyClipboard();
        SetClipboardData(format, pvtest::block_of(bmp.data() + 14, bmp.size() - 14));
        CloseClipboard();
    };

    put_on_clipboard(CF_TEXT); // no DIB among the formats
    PasteConPicture(hPVWindow);
    EXPECT_EQ(asked,
              std::vector<std::string>{"You can only paste Device Independant Bitmaps\ninto Parvela."});
    EXPECT_FALSE(std::filesystem::exists(picture()));

    put_on_clipboard(CF_DIB);
    asked.clear();
    PasteConPicture(hPVWindow); // No
    EXPECT_EQ(asked, std::vector<std::string>{
                         "This operation will replace the\ncurrent contact's image. Continue ?"});
    EXPECT_FALSE(std::filesystem::exists(picture()));

    answer = IDYES;
    PasteConPicture(hPVWindow);
    EXPECT_EQ(PictureLoaded, 1);
    EXPECT_EQ(pvtest::read_file(picture()).substr(14), bmp.substr(14)) << "written as the contact's picture";
    EXPECT_EQ(card_pixel(390, 100), 0x0000FFu);
    OpenClipboard(hPVWindow);
    EXPECT_NE(GetClipboardData(CF_DIB), MainBitMap) << "the clipboard keeps its own block";
    CloseClipboard();
}

// A picture in the shared folder crafted to make the drawing read past its block: every station that shows
// the contact refuses it (nothing is drawn), and pasting it from the clipboard is refused like no picture.
TEST_F(Pictures, CraftedPicturesAreRefusedOnTheCardAndOnTheClipboard) {
    card_pixel(0, 0); // names built for contact 42
    std::vector<std::string> asked;
    win::test::on_message_box([&](HWND, const std::string& text, const std::string&, UINT) {
        asked.push_back(text);
        return IDYES;
    });
    for (const std::string& crafted : {pvtest::crafted_header_size(), pvtest::crafted_colours_used()}) {
        pvtest::write_file(picture(), crafted);
        EXPECT_NE(card_pixel(390, 100), 0x0000FFu);
        EXPECT_EQ(PictureLoaded, 1) << "the file is there";
        EXPECT_EQ(MainBitMap, nullptr) << "but it is no picture";

        OpenClipboard(hPVWindow);
        EmptyClipboard();
        SetClipboardData(CF_DIB, pvtest::block_of(crafted.data() + 14, crafted.size() - 14));
        CloseClipboard();
        asked.clear();
        PasteConPicture(hPVWindow);
        EXPECT_EQ(asked,
                  std::vector<std::string>{"You can only paste Device Independant Bitmaps\ninto Parvela."});
        EXPECT_EQ(pvtest::read_file(picture()), crafted) << "the contact's file is left alone";
        EXPECT_EQ(MainBitMap, nullptr);
    }
}

TEST_F(Pictures, NotesAndPictureGoToTheOutsidePrograms) {
    // The "editor" writes what it was given, one argument a line.
    const std::string editor = dir / "editor.sh", seen = dir / "seen.txt";
    pvtest::write_file(editor, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out\"\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    setenv("PARVELA_EDITOR", editor.c_str(), 1);
    setenv("PARVELA_PAINT", editor.c_str(), 1);
    std::snprintf(ContactNotes, sizeof ContactNotes, "%s$(touch%%20X);N42.PVN", here.c_str());
    EditContactNotes();
    auto wait_for_output = [&] {
        for (int i = 0; i < 200 && !std::filesystem::exists(editor + ".out"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string out = pvtest::read_file(editor + ".out");
        std::filesystem::remove(editor + ".out");
        return out;
    };
    EXPECT_EQ(wait_for_output(), (dir / "$(touch%20X);N42.PVN") + "\n") << "one argument, no shell";
    std::snprintf(ContactPicture, sizeof ContactPicture, "%sP42.BMP", here.c_str());
    LoadPaintBrush();
    EXPECT_EQ(wait_for_output(), (dir / "P42.BMP") + "\n");
    unsetenv("PARVELA_EDITOR");
    unsetenv("PARVELA_PAINT");
}
