// fuzz_jpeg: any bytes as a JPEG file read by the codec into the simulated card's video memory, through
// the video library's row-store callback, at positions in and around video memory, in both width modes.
// The read succeeds or fails with one of the codec's results and a text that ends inside its 80 bytes;
// a file it read whole is also one the codec's test takes for a JPEG file.
#include "card_fixture.h"
#include "images/jpeg.h"
#include "qzjpeg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Where the picture goes: inside, across each edge and far outside video memory.
constexpr int16_t kPlaces[][2] = {{0, 0}, {1000, 500}, {-64, -16}, {32000, 32000}, {-32768, 100}, {8, 480}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pvfuzz::start_card(0);
    // The codec reads files by name: the input is one in memory.
    const int fd = memfd_create("fuzz_jpeg", 0);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const size_t pick = size % (sizeof kPlaces / sizeof kPlaces[0]);
    orlanda::state().HalfWidthMode = static_cast<uint8_t>(size / 7 % 2);

    char text[QZ_TEXT_SIZE + 1];
    std::memset(text, 0x55, sizeof text);
    const int16_t result =
        qz_jpegReadPic(path.c_str(), kPlaces[pick][0], kPlaces[pick][1], orlanda::JpegStoreRows, 0, text, 0);
    if (result < QZ_OK || result > QZ_ERR_UNSUPPORTED) std::abort();
    if (result != QZ_OK && !std::memchr(text, '\0', QZ_TEXT_SIZE)) std::abort();
    if (text[QZ_TEXT_SIZE] != 0x55) std::abort(); // nothing past the 80 bytes
    if (result == QZ_OK && qz_jpegIsImageCompressed(path.c_str()) != 1) std::abort();
    close(fd);
    return 0;
}
