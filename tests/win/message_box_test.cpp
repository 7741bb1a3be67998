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

// A quit that is pending when a box comes up (or arrives while it is up) ends the box with its cancelling
// answer and is handed on to the loop outside, never taken away: the box's own painting peeks at the
// queue, and a quit comes whatever a peek asks for.
TEST_F(MessageBoxes, APendingQuitEndsTheBoxAndReachesTheLoopOutside) {
    struct Case {
        UINT style;
        int answer;
    } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}, {MB_YESNOCANCEL, IDCANCEL}};
    int code = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        PostQuitMessage(++code);
        EXPECT_EQ(MessageBox(owner, "Error Creating Config Files!", "KM-ERROR", c.style), c.answer);
        MSG msg{};
        EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0)) << "the quit is still there for the program's loop";
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(msg.wParam, static_cast<WPARAM>(code));
        for (int i = 0; i < 100 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            EXPECT_NE(msg.message, static_cast<UINT>(WM_QUIT)) << "handed on once, not twice";
            DispatchMessage(&msg);
        }
    }
    // Posted while the box waits for its answer.
    win::test::on_message_box([](HWND, const std::string&, const std::string&, UINT) {
        PostQuitMessage(8);
        return 0; // no answer: the box goes on waiting
    });
    EXPECT_EQ(MessageBox(owner, "waiting", "KM-ERROR", MB_OKCANCEL), IDCANCEL);
    win::test::on_message_box(nullptr);
    {
        MSG msg{};
        EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
        EXPECT_EQ(msg.wParam, 8u);
    }
    // Two boxes one after the other, as a failing start shows them: the quit outlives both.
    PostQuitMessage(7);
    MessageBox(owner, "first", "KM-ERROR", MB_OK);
    MessageBox(owner, "second", "KM-FATAL ERROR", MB_OK);
    MSG msg{};
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 7u);
}
