// Message boxes: answered through the test hook, by keys and by clicks; the owner waits meanwhile.
#include "win/display.h"
#include "win/test_support.h"

#include "win_test_util.h"
#include <functional>

#include <gtest/gtest.h>

namespace {

class MessageBoxes : public ::testing::Test {
  protected:
    void SetUp() override {
        pvtest::register_plain_class("OwnerWindow");
        owner = CreateWindow("OwnerWindow", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        win::test::on_message_box(nullptr);
        DestroyWindow(owner);
    }
    HWND owner = nullptr;
};

} // namespace

TEST_F(MessageBoxes, TheHookSeesTheBoxAndAnswersIt) {
    std::string seen_text, seen_caption;
    bool owner_disabled = false;
    int dark_pixels = 0;
    win::test::on_message_box([&](HWND box, const std::string& text, const std::string& caption, UINT style) {
        seen_text = text;
        seen_caption = caption;
        owner_disabled = !IsWindowEnabled(owner);
        win::WindowImage image = win::window_image(box); // drawn by now: the text is on it
        for (uint32_t p : image.pixels) dark_pixels += p == 0;
        EXPECT_EQ(style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        return IDNO;
    });
    EXPECT_EQ(MessageBox(owner, "Delete picture and/or notes?", "Question", MB_YESNO | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(seen_text, "Delete picture and/or notes?");
    EXPECT_EQ(seen_caption, "Question");
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner)); // and enabled again after
    EXPECT_GT(dark_pixels, 30);
}

TEST_F(MessageBoxes, KeysAndClicksChooseButtons) {
    struct Case {
        UINT style;
        std::function<void(HWND)> act;
        int result;
    } cases[] = {
        {MB_OK, [](HWND box) { win::test::press_key(VK_RETURN, box); }, IDOK},
        {MB_OKCANCEL, [](HWND box) { win::test::press_key(VK_ESCAPE, box); }, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, [](HWND box) { win::test::press_key(VK_RETURN, box); }, IDNO},
        // Esc does nothing in a Yes/No box; "Y" then chooses Yes.
        {MB_YESNO,
         [](HWND box) {
             win::test::press_key(VK_ESCAPE, box);
             win::test::press_key('Y', box);
         },
         IDYES},
        {MB_YESNOCANCEL,
         [](HWND box) {
             RECT client;
             GetClientRect(box, &client);
             win::test::click(box, client.right / 2, client.bottom - 20); // the middle button: No
         },
         IDNO},
    };
    for (const Case& c : cases) {
        win::test::on_message_box([&](HWND box, const std::string&, const std::string&, UINT) {
            c.act(box);
            return 0; // let the posted input decide
        });
        EXPECT_EQ(MessageBox(
                      owner,
                      "Record is currently being updated and is not\navailable for editing. Try again later.",
                      "Network Courtesy", c.style),
                  c.result)
            << "style " << c.style;
    }
}
