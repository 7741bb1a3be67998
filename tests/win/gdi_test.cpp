// Drawing: the old pixel rules for lines and rectangles, pens and brushes, and the paint cycle.
#include "win/display.h"
#include "win/gdi.h"

#include <cstdlib>
#include <fstream>

#include "win_test_util.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Drawing : public ::testing::Test {
  protected:
    void SetUp() override {
        pvtest::register_plain_class("GreyWindow", LTGRAY_BRUSH);
        hwnd = CreateWindow("GreyWindow", "card", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override {
        DestroyWindow(hwnd);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // The window's client area as characters: '#' black, '.' white, 'g' light grey, '?' anything else.
    std::vector<std::string> picture(int width, int height) {
        HDC dc = GetDC(hwnd);
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                row += c == RGB(0, 0, 0)         ? '#'
                       : c == RGB(255, 255, 255) ? '.'
                       : c == RGB(192, 192, 192) ? 'g'
                                                 : '?';
            }
            rows.push_back(row);
        }
        ReleaseDC(hwnd, dc);
        return rows;
    }
    void clear(COLORREF color) {
        HDC dc = GetDC(hwnd);
        HBRUSH b = CreateSolidBrush(color);
        RECT all{0, 0, 60, 40};
        FillRect(dc, &all, b);
        DeleteObject(b);
        ReleaseDC(hwnd, dc);
    }
    HWND hwnd = nullptr;
};

} // namespace

TEST_F(Drawing, ASunkenFrameHasExactlyItsBlackAndWhitePixels) {
    clear(RGB(192, 192, 192));
    HDC dc = GetDC(hwnd);
    // Black along the top and the left, then white along the bottom and up the right.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveTo(dc, 1, 1);
    LineTo(dc, 6, 1);
    MoveTo(dc, 1, 1);
    LineTo(dc, 1, 4);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveTo(dc, 1, 4);
    LineTo(dc, 6, 4);
    LineTo(dc, 6, 1);
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(picture(8, 6),
              (std::vector<std::string>{
                  "gggggggg",
                  "g#####gg", // the top line stops before (6, 1), which the right line never reaches
                  "g#gggg.g",
                  "g#gggg.g",
                  "g......g",
                  "gggggggg",
              }));
}

TEST_F(Drawing, RectanglesLeaveOutTheirRightAndBottomEdges) {
    clear(RGB(255, 255, 255));
    HDC dc = GetDC(hwnd);
    RECT r{1, 1, 4, 3};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    Rectangle(dc, 5, 0, 10, 4); // outlined: the pen covers 5..9 x 0..3, the brush the inside
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 11, 0, 14, 3); // no pen: the brush covers one less each way
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(picture(15, 5), (std::vector<std::string>{
                                  ".....#####.gg..",
                                  ".###.#ggg#.gg..",
                                  ".###.#ggg#.....",
                                  ".....#####.....",
                                  "...............",
                              }));
}

// A brush value of a system colour's index + 1 (as a class background names one) fills in that colour.
TEST_F(Drawing, ASystemColourIndexPlusOneFillsInThatColour) {
    clear(RGB(0, 0, 0));
    HDC dc = GetDC(hwnd);
    RECT window{0, 0, 2, 1}, face{2, 0, 4, 1}, text{4, 0, 6, 1};
    FillRect(dc, &window, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    FillRect(dc, &face, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    SetPixel(dc, 4, 0, RGB(255, 255, 255));
    FillRect(dc, &text, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOWTEXT + 1)));
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(picture(7, 1), (std::vector<std::string>{"..gg###"}));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
}

TEST_F(Drawing, PaintingErasesWithTheClassBrushAndIsClippedToWhatWasInvalid) {
    ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    DispatchMessage(&msg);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)); // painted: nothing left
    EXPECT_EQ(picture(3, 2), (std::vector<std::string>{"ggg", "ggg"}));

    clear(RGB(255, 255, 255));
    RECT part{1, 0, 2, 1};
    InvalidateRect(hwnd, &part, TRUE);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessage(&msg);
    EXPECT_EQ(picture(3, 2), (std::vector<std::string>{".g.", "..."}));
}

TEST_F(Drawing, AChildDrawsInsideItsOwnClientArea) {
    HWND child = CreateWindow("GreyWindow", "panel", WS_CHILD | WS_VISIBLE, 2, 1, 3, 2, hwnd, nullptr,
                              nullptr, nullptr);
    clear(RGB(255, 255, 255));
    HDC dc = GetDC(child);
    RECT big{-5, -5, 50, 50};
    FillRect(dc, &big, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(child, dc);
    EXPECT_EQ(picture(6, 4), (std::vector<std::string>{"......", "..###.", "..###.", "......"}));
}

TEST_F(Drawing, TextInTheCardFontLandsInsideItsLine) {
    clear(RGB(255, 255, 255));
    HDC dc = GetDC(hwnd);
    HFONT font = CreateFont(-9, -6, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_GE(tm.tmHeight, 9);
    EXPECT_LE(tm.tmHeight, 14);
    EXPECT_NEAR(tm.tmAveCharWidth, 6, 1); // the width asked for
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint(dc, "SMITH", 5, &size));
    EXPECT_GT(size.cx, 20);
    EXPECT_EQ(size.cy, tm.tmHeight);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOut(dc, 5, 10, "SMITH", 5);
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            bool dark = GetPixel(dc, x, y) != RGB(255, 255, 255);
            bool in_line = x >= 5 && x < 5 + size.cx + 1 && y >= 10 && y < 10 + tm.tmHeight;
            (in_line ? inside : outside) += dark;
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);

    SetBkMode(dc, OPAQUE); // an opaque background covers the whole cell
    SetBkColor(dc, RGB(0, 0, 0));
    TextOut(dc, 0, 25, "I", 1);
    EXPECT_EQ(GetPixel(dc, 0, 25), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 25 + tm.tmHeight - 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 25 + tm.tmHeight), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(font);

    TEXTMETRIC system;
    ASSERT_TRUE(GetTextMetrics(dc, &system)); // the system font is there too
    EXPECT_EQ(system.tmHeight, 16);
    ReleaseDC(hwnd, dc);
}

TEST_F(Drawing, AWindowIsWrittenAsAPngThatOthersRead) {
    clear(RGB(255, 0, 0));
    std::string path = ::testing::TempDir() + "window.png";
    std::string why;
    ASSERT_TRUE(win::write_window_png(hwnd, path, why)) << why;
    // Python's imaging library reads it back: its size and a pixel.
    std::string command = "/usr/bin/python3 -c \"from PIL import Image; i = Image.open('" + path +
                          "'); print(i.size, i.convert('RGB').getpixel((5, 5)))\" > " + path + ".txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path + ".txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "(60, 40) (255, 0, 0)");
    EXPECT_FALSE(win::write_window_png(reinterpret_cast<HWND>(0x5), path, why));
}

TEST_F(Drawing, ACaptionIsDarkWhileItsWindowIsActive) {
    HWND a = CreateWindow("GreyWindow", "First", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 120, 80, nullptr,
                          nullptr, nullptr, nullptr);
    auto caption_pixel = [](HWND w) {
        win::WindowImage image = win::window_image(w);
        return image.pixels[static_cast<size_t>(6) * image.width +
                            30]; // in the caption, between system box and title
    };
    auto frame_pixel = [](HWND w) { return win::window_image(w).pixels[0]; };
    EXPECT_EQ(caption_pixel(a), 0x000080u);
    EXPECT_EQ(frame_pixel(a), 0x000000u); // the black line round the frame
    HWND b = CreateWindow("GreyWindow", "Second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 120, 80, nullptr,
                          nullptr, nullptr, nullptr);
    EXPECT_EQ(caption_pixel(a), 0xFFFFFFu);
    EXPECT_EQ(caption_pixel(b), 0x000080u);
    DestroyWindow(b);
    DestroyWindow(a);
}

TEST_F(Drawing, UpdateWindowPaintsAtOnce) {
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    clear(RGB(255, 255, 255));
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(picture(2, 1), (std::vector<std::string>{"gg"}));
}
