// coders.cpp: the PCX run-length code, GIF's LZW code and the four-plane PCX row, a row at a time.
// The LZW encoder keeps its string table in the caller's block as a hash of (string, next pixel) with
// open addressing (no allocation, a probe or two per pixel); the decoder keeps its table and the string being
// given out in the object, and checks every code and every input byte against what it has, so no file can
// make it read or write outside its buffers.
#include "coders.h"

#include <algorithm>
#include <cstring>

namespace orlanda {

// ---- PCX

namespace {
constexpr uint8_t kPcxRunFlag = 0xC0; // a byte with both top bits set starts a run
constexpr int kPcxLongestRun = 63;
constexpr int kPlanes = 4;
} // namespace

int pcx_encode_row(const uint8_t* row, uint8_t* out, int count) {
    int written = 0;
    for (int i = 0; i < count;) {
        const uint8_t value = row[i];
        int run = 1;
        while (i + run < count && run < kPcxLongestRun && row[i + run] == value) ++run;
        if (run == 1 && value < kPcxRunFlag) {
            out[written++] = value;
        } else {
            out[written++] = static_cast<uint8_t>(kPcxRunFlag + run);
            out[written++] = value;
        }
        i += run;
    }
    return written;
}

size_t PcxDecoder::decode_row(const uint8_t* in, size_t available, uint8_t* row, int count) {
    size_t pos = 0;
    filled_ = 0;
    if (awaiting_value_) {
        if (available == 0) return 0;
        pending_value_ = in[pos++];
        awaiting_value_ = false;
    }
    int filled = 0;
    while (filled < count) {
        if (pending_ > 0) {
            const int n = std::min(pending_, count - filled);
            std::memset(row + filled, pending_value_, static_cast<size_t>(n));
            filled += n;
            pending_ -= n;
            continue;
        }
        if (pos >= available) break;
        const uint8_t b = in[pos++];
        if (b < kPcxRunFlag) {
            row[filled++] = b;
            continue;
        }
        pending_ = b - kPcxRunFlag;
        if (pos >= available) {
            awaiting_value_ = true;
            break;
        }
        pending_value_ = in[pos++];
    }
    filled_ = filled;
    return pos;
}

void planes_to_nibbles(const uint8_t* planes, uint8_t* out, int out_bytes) {
    const int plane_bytes = out_bytes / kPlanes;
    auto pixel = [](const uint8_t p[kPlanes], int bit) {
        return ((p[3] >> bit) & 1) << 3 | ((p[2] >> bit) & 1) << 2 | ((p[1] >> bit) & 1) << 1 |
               ((p[0] >> bit) & 1);
    };
    for (int j = 0; j < plane_bytes; ++j) {
        const uint8_t p[kPlanes] = {planes[j], planes[plane_bytes + j], planes[2 * plane_bytes + j],
                                    planes[3 * plane_bytes + j]};
        for (int k = 0; k < 4; ++k) // 8 pixels, two a byte
            out[kPlanes * j + k] = static_cast<uint8_t>(pixel(p, 7 - 2 * k) << 4 | pixel(p, 6 - 2 * k));
    }
}

// ---- GIF LZW

namespace {

constexpr int kFirstFreeCode = 258;
constexpr int kFirstCodeSize = kLzwMinimumCodeSize + 1;
constexpr int kLargestCodeSize = 12;
constexpr int kCodeLimit = 1 << kLargestCodeSize; // 4096: codes run 0..4095
constexpr int kRoots = 256;
constexpr int kSubBlockBytes = 255;

// The encoder's hash slots: the key (string code << 8 | pixel, 20 bits) above the string's code (12
// bits). Codes of strings are 258 and up, so a slot of 0 is empty.
constexpr int kCodeBits = 12;
constexpr uint32_t kCodeMask = (1u << kCodeBits) - 1;
constexpr uint32_t kSlotMask = kLzwTableSlots - 1;
static_assert(kLzwTableSlots >= 2 * kCodeLimit && (kLzwTableSlots & kSlotMask) == 0);

uint32_t first_slot(uint32_t key) {
    return (key * 0x9E3779B1u) >> 19 & kSlotMask; // Fibonacci hashing: the key's bits spread over 13
}

// Codes into bytes and bytes into sub-blocks for one call: each call starts its own sub-block and closes
// the last one it filled. The bits that do not make a whole byte stay with the coder for the next call.
class BlockWriter {
  public:
    BlockWriter(uint8_t* out, uint32_t bits, int bit_count)
        : out_(out), start_(out), bits_(bits), count_(bit_count) {}

    void put_code(int code, int size) {
        bits_ |= static_cast<uint32_t>(code) << count_;
        count_ += size;
        while (count_ >= 8) {
            put_byte(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void flush_bits() { // the last byte, padded with zero bits
        if (count_ > 0) put_byte(static_cast<uint8_t>(bits_));
        bits_ = 0;
        count_ = 0;
    }
    int close() { // bytes written
        if (in_block_ > 0) *length_ = static_cast<uint8_t>(in_block_);
        in_block_ = 0;
        return static_cast<int>(out_ - start_);
    }
    uint32_t bits() const { return bits_; }
    int bit_count() const { return count_; }

  private:
    void put_byte(uint8_t b) {
        if (in_block_ == 0) length_ = out_++;
        *out_++ = b;
        if (++in_block_ == kSubBlockBytes) {
            *length_ = kSubBlockBytes;
            in_block_ = 0;
        }
    }

    uint8_t* out_;
    uint8_t* start_;
    uint8_t* length_ = nullptr;
    int in_block_ = 0;
    uint32_t bits_;
    int count_;
};

} // namespace

LzwEncoder::LzwEncoder(uint32_t* table) : table_(table) {
    reset_table();
}

void LzwEncoder::reset_table() {
    std::memset(table_, 0, kLzwTableBytes);
    code_size_ = kFirstCodeSize;
    limit_ = 1 << kFirstCodeSize;
    next_code_ = kFirstFreeCode;
}

int LzwEncoder::encode_row(const uint8_t* row, uint8_t* out, int count) {
    if (count <= 0) return 0;
    BlockWriter w(out, bits_, bit_count_);
    int i = 0;
    if (pending_ < 0) { // the picture's first row
        w.put_code(kLzwClear, code_size_);
        pending_ = row[i++];
    }
    uint32_t* const slots = table_;
    int pending = pending_;
    for (; i < count; ++i) {
        const uint8_t c = row[i];
        const uint32_t key = static_cast<uint32_t>(pending) << 8 | c;
        uint32_t slot = first_slot(key), entry;
        while ((entry = slots[slot]) != 0 && entry >> kCodeBits != key) slot = (slot + 1) & kSlotMask;
        if (entry != 0) { // the string goes on
            pending = static_cast<int>(entry & kCodeMask);
            continue;
        }
        w.put_code(pending, code_size_);
        if (next_code_ == kCodeLimit) { // table full: start again, the clear still at 12 bits
            w.put_code(kLzwClear, code_size_);
            reset_table();
        } else {
            slots[slot] = key << kCodeBits | static_cast<uint32_t>(next_code_);
            if (next_code_ >= limit_) { // the decoder reads the codes after this one a bit wider
                ++code_size_;
                limit_ <<= 1;
            }
            ++next_code_;
        }
        pending = c;
    }
    pending_ = pending;
    const int written = w.close();
    bits_ = w.bits();
    bit_count_ = w.bit_count();
    return written;
}

int LzwEncoder::finish(uint8_t* out) {
    BlockWriter w(out, bits_, bit_count_);
    if (pending_ < 0) {
        w.put_code(kLzwClear, code_size_); // a picture without pixels: clear and end
    } else {
        w.put_code(pending_, code_size_);
        // The decoder adds an entry for this code too; when that fills the size, the end code is wider.
        if (next_code_ >= limit_ && code_size_ < kLargestCodeSize) ++code_size_, limit_ <<= 1;
    }
    w.put_code(kLzwEnd, code_size_);
    w.flush_bits();
    bits_ = 0;
    bit_count_ = 0;
    pending_ = -1;
    reset_table();
    return w.close();
}

LzwDecoder::LzwDecoder() {
    reset_table();
}

void LzwDecoder::reset_table() {
    code_size_ = kFirstCodeSize;
    limit_ = 1 << kFirstCodeSize;
    next_code_ = kFirstFreeCode;
    previous_ = -1;
}

// The coder's state lives in locals for the length of a call and goes back into the object at its end:
// as far as the compiler knows, the row's bytes may overlap any member, so members would otherwise be
// read and written again at every byte given out.
long LzwDecoder::decode_row(const uint8_t* in, size_t available, uint8_t* row, int count) {
    filled_ = 0;
    if (state_ == State::kEnded) return -1;
    if (state_ != State::kRunning) return 0;
    size_t pos = 0;
    int filled = 0;
    State state = State::kRunning;
    uint32_t bits = bits_;
    int bit_count = bit_count_, block_left = block_left_, top = stack_top_;
    int code_size = code_size_, limit = limit_, next_code = next_code_, previous = previous_;
    uint8_t previous_first = previous_first_;

    const auto read = [&](int& code) {
        while (bit_count < code_size) {
            if (pos >= available) return false;
            if (block_left == 0) {
                block_left = in[pos++];
                if (block_left == 0) { // the block terminator before the end code
                    state = State::kStopped;
                    return false;
                }
                continue;
            }
            bits |= static_cast<uint32_t>(in[pos++]) << bit_count;
            bit_count += 8;
            --block_left;
        }
        code = static_cast<int>(bits & ((1u << code_size) - 1));
        bits >>= code_size;
        bit_count -= code_size;
        return true;
    };
    const auto push = [&](int code) { // a string of two bytes or more, onto the empty stack
        int c = code;
        while (c >= kRoots) {
            if (c < kFirstFreeCode || top >= kTableSize - 1) return false;
            stack_[top++] = character_[c];
            c = prefix_[c];
        }
        stack_[top++] = static_cast<uint8_t>(c);
        return true;
    };
    const auto add_entry = [&](uint8_t last) { // the previous string and one byte more
        prefix_[next_code] = static_cast<uint16_t>(previous);
        character_[next_code] = last;
        ++next_code;
    };

    for (;;) {
        if (top > 0) { // a string, or the rest of one, given out last byte first off the stack
            const int n = std::min(top, count - filled);
            for (int i = 0; i < n; ++i) row[filled + i] = stack_[top - 1 - i];
            filled += n;
            top -= n;
        }
        if (filled >= count) break;
        int code;
        if (!read(code)) break;
        if (code == kLzwClear) {
            code_size = kFirstCodeSize;
            limit = 1 << kFirstCodeSize;
            next_code = kFirstFreeCode;
            previous = -1;
            continue;
        }
        if (code == kLzwEnd) {
            state_ = State::kEnded;
            return -1;
        }
        const bool table_full = next_code >= kTableSize;
        // The string being defined by this very code: the previous one and its own first byte.
        const bool defines_itself = previous >= 0 && code == next_code && !table_full;
        if (defines_itself) {
            add_entry(previous_first);
        } else if (code >= next_code || (previous < 0 && code >= kRoots)) {
            state = State::kBroken; // a code that names no string yet known
            break;
        }
        uint8_t first;
        if (code < kRoots) { // a single pixel, straight into the row
            first = static_cast<uint8_t>(code);
            row[filled++] = first;
        } else {
            if (!push(code)) { // the table's entries always end at a root, so this does not happen
                state = State::kBroken;
                break;
            }
            first = stack_[top - 1];
        }
        if (previous >= 0 && !defines_itself && !table_full) add_entry(first);
        if (previous >= 0 && next_code == limit && code_size < kLargestCodeSize) {
            ++code_size;
            limit <<= 1;
        }
        previous = code;
        previous_first = first;
    }
    state_ = state;
    bits_ = bits;
    bit_count_ = bit_count;
    block_left_ = block_left;
    stack_top_ = top;
    code_size_ = code_size;
    limit_ = limit;
    next_code_ = next_code;
    previous_ = previous;
    previous_first_ = previous_first;
    filled_ = filled;
    return static_cast<long>(pos);
}

} // namespace orlanda
