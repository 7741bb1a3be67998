// coders_test.cpp: the PCX run-length code, the four-plane PCX row and GIF's LZW code: the bytes the
// encoders write, round trips through our decoders over many rows, a GIF that Pillow reads back, a coder
// that never clears its full table, and damaged streams that must not take the decoder out of bounds.
#include "images/coders.h"
#include "run_command.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace orlanda;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes pcx(const Bytes& row) {
    Bytes out(2 * row.size());
    out.resize(static_cast<size_t>(pcx_encode_row(row.data(), out.data(), static_cast<int>(row.size()))));
    return out;
}

TEST(Pcx, EncodeRow) {
    struct Case {
        Bytes row, coded;
    } cases[] = {
        {Bytes(100, 0x11), {0xFF, 0x11, 0xE5, 0x11}}, // 63 + 37
        {{0xC5}, {0xC1, 0xC5}},                       // a single byte that looks like a run
        {Bytes(64, 0x22), {0xFF, 0x22, 0x22}},        // 63 + a single byte below 0xC0
        {{1, 2, 2, 0xC0, 0xBF}, {0x01, 0xC2, 0x02, 0xC1, 0xC0, 0xBF}},
    };
    for (const Case& c : cases) EXPECT_EQ(pcx(c.row), c.coded);
}

// A run that passes the row's end goes on in the next row; a run byte at the end of the input takes its
// value from the next call's input.
TEST(Pcx, DecodeCarriesRunsIntoTheNextRow) {
    const Bytes coded = {0xFF, 0x07, 0x05, 0xC3};
    PcxDecoder d;
    Bytes row(40, 0xEE);
    EXPECT_EQ(d.decode_row(coded.data(), coded.size(), row.data(), 40), 2u);
    EXPECT_EQ(row, Bytes(40, 0x07));
    row.assign(40, 0xEE);
    EXPECT_EQ(d.decode_row(coded.data() + 2, 2, row.data(), 40), 2u); // 23 of the run, 5, then 0xC3 ends
    Bytes expected(23, 0x07);
    expected.push_back(0x05);
    expected.resize(40, 0xEE); // the rest of the row as it was
    EXPECT_EQ(row, expected);
    const Bytes rest = {0x09, 0x01};
    row.assign(4, 0xEE);
    EXPECT_EQ(d.decode_row(rest.data(), rest.size(), row.data(), 4), 2u);
    EXPECT_EQ(row, (Bytes{0x09, 0x09, 0x09, 0x01}));
}

TEST(Pcx, PlanesToNibbles) {
    // two bytes a plane: plane 0, 1, 2, 3
    const Bytes planes = {0xAA, 0x00, 0xCC, 0x00, 0xF0, 0x00, 0x00, 0xFF};
    Bytes out(8);
    planes_to_nibbles(planes.data(), out.data(), 8);
    EXPECT_EQ(out, (Bytes{0x76, 0x54, 0x32, 0x10, 0x88, 0x88, 0x88, 0x88}));
}

// ---- LZW

// Pixels with long runs, short repeats and noise, so strings of every length occur and the table fills.
Bytes picture(int width, int height, uint32_t seed) {
    Bytes p(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < p.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        const int y = static_cast<int>(i) / width, x = static_cast<int>(i) % width;
        if (y % 3 == 0)
            p[i] = static_cast<uint8_t>(x / 16); // runs
        else if (y % 3 == 1)
            p[i] = static_cast<uint8_t>((x * 7) % 13); // repeats
        else
            p[i] = static_cast<uint8_t>(seed >> 16); // noise
    }
    return p;
}

// The encoder's output for `pixels` coded `width` at a time, with the finish; each row's output is
// checked to be whole sub-blocks and to fit the room the header promises.
Bytes lzw(const Bytes& pixels, int width) {
    std::vector<uint32_t> table(kLzwTableSlots);
    LzwEncoder e(table.data());
    Bytes out;
    for (size_t at = 0; at < pixels.size(); at += static_cast<size_t>(width)) {
        const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(width), pixels.size() - at));
        Bytes coded(2 * static_cast<size_t>(count) + 8);
        coded.resize(static_cast<size_t>(e.encode_row(pixels.data() + at, coded.data(), count)));
        size_t block = 0;
        while (block < coded.size()) {
            EXPECT_NE(coded[block], 0);
            block += coded[block] + 1u;
        }
        EXPECT_EQ(block, coded.size()) << "row at " << at;
        out.insert(out.end(), coded.begin(), coded.end());
    }
    Bytes last(16);
    last.resize(static_cast<size_t>(e.finish(last.data())));
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

// Our decoder over `coded`, `width` pixels a row; stops at the end code. Input buffers are exactly the
// bytes left, so a read past them shows in the sanitizer build.
Bytes unlzw(const Bytes& coded, int width, size_t rows, long* last = nullptr) {
    LzwDecoder d;
    Bytes pixels;
    size_t pos = 0;
    for (size_t r = 0; r < rows; ++r) {
        Bytes input(coded.begin() + static_cast<long>(pos), coded.end());
        Bytes row(static_cast<size_t>(width), 0xEE);
        const long used = d.decode_row(input.data(), input.size(), row.data(), width);
        if (last) *last = used;
        EXPECT_LE(used, static_cast<long>(input.size()));
        pixels.insert(pixels.end(), row.begin(), row.end());
        if (used < 0) break;
        pos += static_cast<size_t>(used);
    }
    return pixels;
}

TEST(Lzw, FirstRowStartsWithBlockLengthAndClear) {
    const Bytes row(320, 0x2A);
    const Bytes coded = lzw(row, 320);
    std::vector<uint32_t> table(kLzwTableSlots);
    LzwEncoder e(table.data());
    Bytes out(2 * 320 + 8);
    const int n = e.encode_row(row.data(), out.data(), 320);
    EXPECT_EQ(out[0], n - 1); // one short sub-block
    EXPECT_LT(n, 40);         // strings of 1, 2, 3 ... pixels: about 25 codes of 9 bits
    EXPECT_EQ(out[1] | (out[2] & 1) << 8, kLzwClear);
    EXPECT_EQ(unlzw(coded, 320, 1), Bytes(320, 0x2A));
}

// Many rows, far more than 4096 codes (the table fills and is cleared at 12 bits), decoded with the row
// width it was coded with and with another, so strings and bits run across rows.
TEST(Lzw, RoundTripOverManyRows) {
    const Bytes pixels = picture(640, 60, 7);
    const Bytes coded = lzw(pixels, 640);
    ASSERT_GT(coded.size(), 6000u); // well past 4096 codes of 12 bits
    long last = 0;
    EXPECT_EQ(unlzw(coded, 640, 60), pixels);
    Bytes odd = unlzw(coded, 37, pixels.size() / 37 + 2, &last);
    EXPECT_EQ(last, -1); // the end code was met
    odd.resize(pixels.size());
    EXPECT_EQ(odd, pixels);
    EXPECT_EQ(unlzw(lzw(pixels, 1), 640, 60), pixels); // a row call per pixel
}

// A minimal GIF87a with our coded data, read back by Pillow.
TEST(Lzw, PillowReadsOurGif) {
    const int width = 320, height = 100;
    const Bytes pixels = picture(width, height, 99);
    Bytes gif = {'G', 'I', 'F', '8', '7', 'a', width & 0xFF, width >> 8, height, 0, 0x87, 0, 0};
    for (int i = 0; i < 256; ++i) gif.insert(gif.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    gif.insert(gif.end(), {',', 0, 0, 0, 0, width & 0xFF, width >> 8, height, 0, 0, kLzwMinimumCodeSize});
    const Bytes coded = lzw(pixels, width);
    gif.insert(gif.end(), coded.begin(), coded.end());
    gif.insert(gif.end(), {0, ';'});

    pvtest::TempDir dir;
    pvtest::write_file(dir / "our.gif", std::string(gif.begin(), gif.end()));
    const std::string read = pvtest::run_command(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "sys.stdout.buffer.write(im.tobytes())\" " +
        dir / "our.gif");
    EXPECT_EQ(Bytes(read.begin(), read.end()), pixels);
}

// A coder that never clears: once 4095 is given it keeps writing 12-bit codes and adds nothing.
Bytes lzw_without_clears(const Bytes& pixels) {
    Bytes bytes;
    uint32_t bits = 0;
    int count = 0, size = 9, next = 258;
    auto put = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        for (count += size; count >= 8; count -= 8, bits >>= 8) bytes.push_back(static_cast<uint8_t>(bits));
    };
    std::map<std::pair<int, int>, int> strings;
    put(kLzwClear);
    int w = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        auto found = strings.find({w, pixels[i]});
        if (found != strings.end()) {
            w = found->second;
            continue;
        }
        put(w);
        if (next < 4096) {
            strings[{w, pixels[i]}] = next;
            if (next >= (1 << size) && size < 12) ++size;
            ++next;
        }
        w = pixels[i];
    }
    put(w);
    if (next == (1 << size) && size < 12) ++size;
    put(kLzwEnd);
    if (count > 0) bytes.push_back(static_cast<uint8_t>(bits));
    Bytes blocks;
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - at);
        blocks.push_back(static_cast<uint8_t>(n));
        blocks.insert(blocks.end(), bytes.begin() + static_cast<long>(at),
                      bytes.begin() + static_cast<long>(at + n));
    }
    return blocks;
}

TEST(Lzw, DecodesATableThatIsNeverCleared) {
    const Bytes pixels = picture(400, 90, 3);
    const Bytes coded = lzw_without_clears(pixels);
    ASSERT_GT(coded.size(), 8000u); // thousands of codes after the table filled
    long last = 0;
    Bytes decoded = unlzw(coded, 400, 91, &last);
    EXPECT_EQ(last, -1);
    decoded.resize(pixels.size());
    EXPECT_EQ(decoded, pixels);
}

// Damaged streams: the decoder stays inside its input and rows, stops at a code it cannot know, and
// leaves the rest of that row as it was.
TEST(Lzw, DamagedStreamsStayInBounds) {
    // clear, 'A' (65), then 300 while the next free code is 258 (9-bit codes, one sub-block)
    Bytes bits;
    uint32_t acc = 0;
    int count = 0;
    for (int code : {256, 65, 300, 65}) {
        acc |= static_cast<uint32_t>(code) << count;
        for (count += 9; count >= 8; count -= 8, acc >>= 8) bits.push_back(static_cast<uint8_t>(acc));
    }
    bits.push_back(static_cast<uint8_t>(acc));
    Bytes beyond = {static_cast<uint8_t>(bits.size())};
    beyond.insert(beyond.end(), bits.begin(), bits.end());
    {
        LzwDecoder d;
        Bytes row(8, 0xEE);
        const long used = d.decode_row(beyond.data(), beyond.size(), row.data(), 8);
        EXPECT_GE(used, 0);
        EXPECT_LE(used, static_cast<long>(beyond.size()));
        EXPECT_TRUE(d.failed());
        EXPECT_EQ(row, (Bytes{65, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(d.decode_row(beyond.data(), beyond.size(), row.data(), 8), 0); // nothing more
    }

    // Cut short anywhere: what comes out is the picture's start, longer the more input there is, and
    // nothing past the input is read.
    const Bytes pixels = picture(64, 20, 5);
    const Bytes coded = lzw(pixels, 64);
    size_t good = 0;
    for (size_t cut = 0; cut <= coded.size(); cut += 7) {
        const Bytes part(coded.begin(), coded.begin() + static_cast<long>(cut));
        const Bytes decoded = unlzw(part, 64, 20);
        const size_t same = static_cast<size_t>(
            std::mismatch(pixels.begin(), pixels.end(), decoded.begin(), decoded.end()).first -
            pixels.begin());
        EXPECT_GE(same, good) << "cut at " << cut;
        good = same;
    }
    EXPECT_GT(good, pixels.size() - 2 * 64);

    // Garbage: any bytes at all.
    uint32_t seed = 1;
    for (int trial = 0; trial < 200; ++trial) {
        Bytes junk(static_cast<size_t>(1 + trial * 3));
        for (uint8_t& b : junk) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        unlzw(junk, 50, 20);
    }
}

} // namespace
