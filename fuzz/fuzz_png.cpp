// fuzz_png: any bytes as a PNG picture from the desktop's clipboard. The conversion gives a DIB or says
// no, never crashes, throws or asks for memory beyond its cap; a DIB it gives is whole, and it goes back
// to PNG and comes again as the same DIB.
#include "win/dib_check.h"
#include "win/dib_png.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#ifdef PV_LIBFUZZER
// Random changes to a PNG nearly always break a chunk's checksum, and libpng (not instrumented, so the
// fuzzer cannot learn its way past) stops there. After each change the checksums are made right again,
// so that the changed sizes, types and data reach the decoder and our use of it.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

uint32_t crc_of(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int) {
    size = LLVMFuzzerMutate(data, size, max_size);
    constexpr size_t kSignature = 8, kLength = 4, kType = 4, kCrc = 4;
    for (size_t at = kSignature; at + kLength + kType + kCrc <= size;) { // chunk: length, type, data, crc
        const size_t length = static_cast<size_t>(data[at]) << 24 | static_cast<size_t>(data[at + 1]) << 16 |
                              static_cast<size_t>(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - kLength - kType - kCrc) break;
        const uint32_t crc = crc_of(data + at + kLength, kType + length);
        uint8_t* out = data + at + kLength + kType + length;
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += kLength + kType + length + kCrc;
    }
    return size;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> dib;
    if (!win::dib_of_png(data, size, dib)) return 0;
    win::DibLayout layout;
    if (win::check_dib(dib.data(), dib.size(), layout) != win::DibFault::none) std::abort();
    if (static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height) > win::kMaxConvertedPixels)
        std::abort();
    std::vector<uint8_t> png, again;
    if (!win::png_of_dib(dib.data(), dib.size(), png)) std::abort();
    if (!win::dib_of_png(png.data(), png.size(), again) || again != dib) std::abort();
    return 0;
}
