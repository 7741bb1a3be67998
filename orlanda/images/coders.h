// coders.h: the two compressed pixel codes of the image files, a row at a time: the PCX run-length code
// and GIF's variable-length LZW code (8-bit pixels, codes of 9 to 12 bits, clear 256, end 257), and the
// routine that turns a four-plane 16-colour PCX row into packed 4-bit pixels. Runs and strings that do not
// fit a row go on into the next row's call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orlanda {

// ---- PCX

// Codes `count` bytes of one row into `out` (room for 2 x count bytes); runs never cross the row's end.
// Returns the bytes written.
int pcx_encode_row(const uint8_t* row, uint8_t* out, int count);

// Decodes rows: fills `count` bytes of `row` from `in` (`available` bytes) and returns the bytes of `in`
// it consumed. A run that goes past the row's end is finished at the start of the next call's row. When
// `in` ends before the row is full, the rest of the row is left as it was and everything is consumed (a
// run byte that ends `in` takes its value from the next call's first byte).
class PcxDecoder {
  public:
    size_t decode_row(const uint8_t* in, size_t available, uint8_t* row, int count);
    // Bytes the last call put into its row: a row can be whole from a run carried over while it consumes
    // nothing, and a row the input ran out on is short.
    int filled() const { return filled_; }

  private:
    int filled_ = 0;
    int pending_ = 0; // bytes of a run still to give
    uint8_t pending_value_ = 0;
    bool awaiting_value_ = false; // a run byte was the last byte of the input: its value comes next
};

// Four planes of `out_bytes` / 4 bytes each, one after another, to packed 4-bit pixels: bit by bit, most
// significant first, plane 3 gives the pixel's high bit and plane 0 its low bit; the first pixel of a
// byte goes to the high nibble. Writes `out_bytes` bytes (a multiple of 4; a remainder is not written).
void planes_to_nibbles(const uint8_t* planes, uint8_t* out, int out_bytes);

// ---- GIF LZW

// The encoder's string table, a block the caller gives it: a hash of (string, next pixel) -> code, 8192
// slots for at most 3838 strings, so that a look-up takes a probe or two.
constexpr int kLzwTableSlots = 8192;
constexpr int kLzwTableBytes = kLzwTableSlots * 4;
constexpr int kLzwClear = 256;
constexpr int kLzwEnd = 257;
constexpr int kLzwMinimumCodeSize = 8;

// Output of a row call: the codes packed least significant bit first into sub-blocks of at most 255
// bytes, each after its length byte; every call closes its last sub-block, so a row's output is whole
// sub-blocks. Room needed in `out`: 2 x count + 8 bytes for a row, 16 for the finish.
class LzwEncoder {
  public:
    // Resets the table kept in `table` (kLzwTableSlots, the caller's block) for a new picture.
    explicit LzwEncoder(uint32_t* table);
    int encode_row(const uint8_t* row, uint8_t* out, int count); // bytes written
    int finish(uint8_t* out);                                    // the last string, the end code, the bits

  private:
    void reset_table();

    uint32_t* table_;   // slots of (string << 8 | pixel) << 12 | code; 0 is empty
    int code_size_ = 9; // bits of the codes now written
    int limit_ = 512;   // 1 << code_size_
    int next_code_ = 0; // the code the next new string gets
    uint32_t bits_ = 0; // bits not yet written, from the low end
    int bit_count_ = 0; // how many
    int pending_ = -1;  // the string being extended; -1 before the first row
};

// Decodes sub-blocks of codes (each after its length byte) into rows.
class LzwDecoder {
  public:
    LzwDecoder();
    // Fills `count` bytes of `row` from `in` (`available` bytes from the start of a sub-block's length
    // byte, or from where the last call stopped) and returns the bytes consumed, or -1 once the end code
    // is met (and on every later call). A string that does not fit the row goes on into the next call's
    // row; input that runs out is taken whole, the rest of the row left as it was, and the next call goes
    // on from there. A code that names no string yet known (beyond the next free code, or a first code
    // after a clear that is no single pixel) or a zero-length block ends the picture: the call returns
    // what it consumed and leaves the rest of the row as it was, later calls consume nothing and leave
    // their rows, and failed() tells a broken picture from one that only stopped. Once the table is full
    // the codes stay 12 bits and add no entries until a clear comes.
    long decode_row(const uint8_t* in, size_t available, uint8_t* row, int count);

    bool failed() const { return state_ == State::kBroken; }
    // Bytes the last call put into its row (a long string carried over can fill a row by itself).
    int filled() const { return filled_; }

  private:
    enum class State { kRunning, kEnded, kBroken, kStopped };
    static constexpr int kTableSize = 4096;

    void reset_table();

    uint16_t prefix_[kTableSize];
    uint8_t character_[kTableSize];
    uint8_t stack_[kTableSize]; // a string's bytes, last first; the top is given out first
    int stack_top_ = 0;         // bytes of the string still to give
    int filled_ = 0;
    int code_size_ = 9;
    int limit_ = 512;
    int next_code_ = 258;
    int previous_ = -1;          // the last string's code; -1 right after a clear
    uint8_t previous_first_ = 0; // and its first byte
    uint32_t bits_ = 0;
    int bit_count_ = 0;
    int block_left_ = 0; // bytes left in the current sub-block; 0: a length byte comes next
    State state_ = State::kRunning;
};

} // namespace orlanda
