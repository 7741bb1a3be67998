// e2e_clipboard: the clipboard between the windowing layer and another program of the desktop.
//   e2e_clipboard put DONE_FILE   puts CF_TEXT "line one\r\nline two" and a 2 x 2 CF_DIB on the clipboard
//                                 and serves them until DONE_FILE exists
//   e2e_clipboard get             prints the CF_TEXT it finds (CR and LF shown as \r and \n) and the
//                                 CF_DIB's size and pixels
#include "global_block.h"
#include "win/gdi.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using pvtest::block_of;

// Red and green over blue and white, 24 bits, bottom-up.
std::vector<uint8_t> picture() {
    std::vector<uint8_t> dib(40 + 2 * 8, 0);
    BITMAPINFOHEADER h{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(dib.data(), &h, sizeof h);
    const uint8_t rows[16] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    std::memcpy(dib.data() + 40, rows, sizeof rows);
    return dib;
}

int put(const char* done_file) {
    // A window of our own, so that the loop runs as in the program.
    const char text[] = "line one\r\nline two";
    const std::vector<uint8_t> dib = picture();
    if (!OpenClipboard(nullptr)) return 1;
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block_of(text, sizeof text));
    SetClipboardData(CF_DIB, block_of(dib.data(), dib.size()));
    CloseClipboard();
    std::printf("put\n");
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    MSG msg;
    while (access(done_file, F_OK) != 0 && std::chrono::steady_clock::now() < until) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int get() {
    if (!OpenClipboard(nullptr)) return 1;
    if (HGLOBAL h = GetClipboardData(CF_TEXT)) {
        std::string shown;
        for (const char* p = static_cast<const char*>(GlobalLock(h)); *p; ++p)
            shown += *p == '\r' ? std::string("\\r") : *p == '\n' ? std::string("\\n") : std::string(1, *p);
        GlobalUnlock(h);
        std::printf("text=%s\n", shown.c_str());
    }
    if (HGLOBAL h = GetClipboardData(CF_DIB)) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        BITMAPINFOHEADER info;
        std::memcpy(&info, p, sizeof info);
        std::printf("dib=%dx%d/%d", info.biWidth, info.biHeight, info.biBitCount);
        const int stride = (info.biWidth * 3 + 3) / 4 * 4;
        for (int y = info.biHeight - 1; y >= 0; --y) // top row first, as red green blue
            for (int x = 0; x < info.biWidth; ++x) {
                const uint8_t* px = p + 40 + y * stride + x * 3;
                std::printf(" %02x%02x%02x", px[2], px[1], px[0]);
            }
        std::printf("\n");
        GlobalUnlock(h);
    }
    CloseClipboard();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "put") == 0) return put(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "get") == 0) return get();
    std::fprintf(stderr, "usage: e2e_clipboard put DONE_FILE | get\n");
    return 2;
}
