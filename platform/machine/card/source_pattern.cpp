// source_pattern.cpp: the test pattern: eight colour bars that move four pixels to the left each frame,
// a grey ramp below them, and the frame's number in large digits, all a function of the frame number.
#include "machine/card/source_kinds.h"

#include <cstdio>
#include <cstring>

namespace machine::card {

namespace {

constexpr int kBars = 8;
constexpr int kBarWidth = kInputWidth / kBars;
constexpr int kStepPerFrame = 4;
constexpr int kRampTop = kInputHeight * 2 / 3;
// The counter: six digits of a 3 x 5 font, each font pixel kDigitScale screen pixels, inside the part
// of the frame the card acquires by default.
constexpr int kDigitScale = 8;
constexpr int kCounterX = 48, kCounterY = 64, kCounterDigits = 6;

constexpr uint8_t kBarColours[kBars][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                           {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

// Rows of the digits 0..9, three bits a row, the top bit leftmost.
constexpr uint8_t kFont[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                  {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                  {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

class PatternSource final : public FrameSource {
  public:
    const Frame& frame(uint64_t number) override {
        if (!drawn_ || number != number_) draw(number);
        return frame_;
    }

  private:
    // Every bar row is the same and every ramp row too: one of each is drawn and copied down.
    void draw(uint64_t number) {
        constexpr size_t kRow = static_cast<size_t>(kInputWidth) * 3;
        uint8_t* rows = frame_.rgb.data();
        const int shift = static_cast<int>(number * kStepPerFrame % kInputWidth);
        for (int x = 0; x < kInputWidth; ++x)
            std::memcpy(rows + 3 * x, kBarColours[((x + shift) % kInputWidth) / kBarWidth], 3);
        for (int y = 1; y < kRampTop; ++y) std::memcpy(rows + y * kRow, rows, kRow);
        uint8_t* ramp = rows + kRampTop * kRow;
        for (int x = 0; x < kInputWidth; ++x)
            ramp[3 * x] = ramp[3 * x + 1] = ramp[3 * x + 2] =
                static_cast<uint8_t>(x * 255 / (kInputWidth - 1));
        for (int y = kRampTop + 1; y < kInputHeight; ++y) std::memcpy(rows + y * kRow, ramp, kRow);
        char digits[kCounterDigits + 1];
        std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(number % 1000000));
        for (int d = 0; d < kCounterDigits; ++d) draw_digit(digits[d] - '0', kCounterX + d * 4 * kDigitScale);
        drawn_ = true;
        number_ = number;
    }

    // A digit in white on a black box one font pixel wider than it.
    void draw_digit(int digit, int left) {
        for (int row = -1; row <= 5; ++row)
            for (int col = -1; col <= 3; ++col) {
                const bool on =
                    row >= 0 && row < 5 && col >= 0 && col < 3 && (kFont[digit][row] >> (2 - col) & 1);
                for (int y = 0; y < kDigitScale; ++y)
                    for (int x = 0; x < kDigitScale; ++x) {
                        const int px = left + col * kDigitScale + x, py = kCounterY + row * kDigitScale + y;
                        uint8_t* p =
                            &frame_
                                 .rgb[(static_cast<size_t>(py) * kInputWidth + static_cast<size_t>(px)) * 3];
                        p[0] = p[1] = p[2] = on ? 255 : 0;
                    }
            }
    }

    Frame frame_;
    bool drawn_ = false;
    uint64_t number_ = 0;
};

} // namespace

std::unique_ptr<FrameSource> make_pattern_source() {
    return std::make_unique<PatternSource>();
}

} // namespace machine::card
