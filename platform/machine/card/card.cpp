// card.cpp: the card's register file, mixer, I2C bus, interrupt request, video memory, and its timing on
// the machine's clock: status bits, the vertical-sync interrupt and acquisition from its frame source.
#include "machine/card/card.h"
#include "machine/card/acquisition.h"
#include "machine/card/strobixcf.h"

#include "machine/machine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace machine::card {

namespace {

constexpr uint32_t kVideoBytes = 0x100000;
constexpr double kMicrosecondsPerSecond = 1e6;
// The input's vertical sync is high this long at the start of each field; the VGA's retrace this long at
// the start of each of its frames.
constexpr uint64_t kSyncMicroseconds = 160;
constexpr double kVgaFramesPerSecond = 60;
constexpr uint64_t kRetraceMicroseconds = 600;

// Something periodic on the machine's clock: which period a time lies in, and when a period begins.
struct Period {
    double per_second;
    uint64_t index(uint64_t us) const {
        auto n =
            static_cast<uint64_t>(std::floor(static_cast<double>(us) * per_second / kMicrosecondsPerSecond));
        if (n > 0 && start(n) > us) --n; // rounding must not put a time before its period's start
        if (start(n + 1) <= us) ++n;
        return n;
    }
    uint64_t start(uint64_t n) const {
        return static_cast<uint64_t>(std::ceil(static_cast<double>(n) * kMicrosecondsPerSecond / per_second));
    }
};
// The logs are for tests, which clear them often; in a long run they stop growing here instead of
// taking memory without end.
constexpr size_t kLogLimit = size_t{1} << 20;

// What a register reads before anything was written: stable, and never all 0xFF.
uint8_t power_on_value(uint8_t reg) {
    return static_cast<uint8_t>(reg * 7 + 3);
}

// The I2C bus as the devices on it see it: start and stop conditions, bits on the clock's rising edge,
// a ninth clock for the acknowledge.
class I2cBus {
  public:
    std::vector<I2cWrite> log;

    void lines(bool clock, bool data, size_t writes_so_far) {
        if (clock && clock_ && data != data_) { // data changing while the clock is high: start or stop
            if (!data)
                begin();
            else
                finish(writes_so_far);
        } else if (clock && !clock_ && active_) {
            bit(data);
        } else if (!clock && clock_) {
            acknowledging_ = false; // the acknowledge lasts until the clock falls
        }
        clock_ = clock;
        data_ = data;
    }
    bool acknowledging() const { return acknowledging_; }

  private:
    void begin() {
        active_ = true;
        bytes_.clear();
        bits_ = 0;
        current_ = 0;
    }
    void finish(size_t writes_so_far) {
        for (size_t i = 2; i < bytes_.size() && log.size() < kLogLimit; ++i) // device, subaddress, data...
            log.push_back(
                I2cWrite{bytes_[0], static_cast<uint8_t>(bytes_[1] + (i - 2)), bytes_[i], writes_so_far});
        active_ = false;
    }
    void bit(bool value) {
        if (bits_ == 8) { // the acknowledge clock: every device here answers
            bytes_.push_back(current_);
            bits_ = 0;
            current_ = 0;
            acknowledging_ = true;
            return;
        }
        current_ = static_cast<uint8_t>(current_ << 1 | (value ? 1 : 0));
        ++bits_;
    }
    bool clock_ = true, data_ = true, active_ = false, acknowledging_ = false;
    int bits_ = 0;
    uint8_t current_ = 0;
    std::vector<uint8_t> bytes_;
};

class Card final : public PortDevice {
  public:
    Card(uint16_t port, int variant, int revision) : port_(port), variant_(variant), revision_(revision) {
        for (int r = 0; r < 256; ++r) regs[r] = power_on_value(static_cast<uint8_t>(r));
        regs[kRegControl] = kControlNormal;
        regs[kRegI2c] = kI2cClock | kI2cDataOut; // both lines idle high
        // Neither acquiring nor overlaying until the driver says so.
        regs[kRegAcquisition] &= static_cast<uint8_t>(~kAcquisitionLive);
        regs[kRegOverlayControl] &= static_cast<uint8_t>(~kOverlayOn);
        memory.assign(kVideoBytes, 0);
        place_memory();
        use_source(make_source(""));
    }
    ~Card() override { machine::provide_memory(placed_at_, 0, nullptr); }

    uint8_t regs[256];
    uint8_t mixer[256] = {};
    I2cBus i2c;
    std::vector<uint8_t> memory;
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    Alignment alignment;
    uint64_t frames_acquired = 0;

    uint8_t read(uint16_t port) override {
        update();
        if (port == port_) return index_;
        return read_register(index_);
    }

    void write(uint16_t port, uint8_t value) override {
        update();
        if (port == port_) {
            index_ = value;
            return;
        }
        write_register(index_, value);
    }

    int variant() const { return variant_; }
    uint64_t frame_period_us() const { return frames_.start(1); }

    void use_source(std::unique_ptr<FrameSource> source) {
        source_ = std::move(source);
        fields_ = Period{2 * source_->frames_per_second()};
        frames_ = Period{source_->frames_per_second()};
        const uint64_t now = machine::clock_us();
        last_field_ = fields_.index(now);
        acquired_frame_ = frames_.index(now);
        has_acquired_ = false;
    }

    // Brings the card up to the machine's clock: the syncs that passed raise the interrupt they are
    // enabled for, and a new frame of the source is acquired while acquisition is live.
    void update() {
        const uint64_t now = machine::clock_us();
        const uint64_t field = fields_.index(now);
        if (field != last_field_) {
            bool raise = false;
            for (uint64_t n = std::max(last_field_ + 1, field > 1 ? field - 1 : 0); n <= field; ++n)
                raise = raise || (regs[kRegStatus] & (1u << (n & 1)));
            last_field_ = field;
            if (raise) raise_line();
        }
        const uint64_t frame = frames_.index(now);
        if ((regs[kRegAcquisition] & kAcquisitionLive) && (frame != acquired_frame_ || !has_acquired_)) {
            acquire_frame(regs, variant_, source_->frame(frame), memory.data());
            // Frames that arrived while this one was stored are let go: the next acquired is the first
            // that starts after it is done. (A slow build, or a busy machine, would otherwise store a
            // frame at every register access once storing one outlasts a frame, and the library's
            // thousands of accesses on the I2C bus would take minutes.)
            acquired_frame_ = frames_.index(machine::clock_us());
            has_acquired_ = true;
            ++frames_acquired;
        }
    }

  private:
    uint8_t read_register(uint8_t r) {
        if (regs[kRegControl] == kControlAllOnes && r >= 1 && r <= 81) return 0xFF; // detection
        switch (r) {
        case kRegControl: return static_cast<uint8_t>(revision_ << 4 | (regs[kRegControl] & 0x0F));
        case 0x13:
            return static_cast<uint8_t>((regs[0x13] & ~3) | (variant_ == 1 ? 1 : 0)); // the variant probe
        case kRegStatus: return status();
        case kRegI2c:
            return static_cast<uint8_t>((regs[kRegI2c] & (kI2cClock | kI2cDataOut)) |
                                        (i2c.acknowledging() ? 0 : kI2cDataIn));
        case kRegMixerData: return mixer[regs[kRegMixerSelect]];
        default: return regs[r];
        }
    }

    void write_register(uint8_t r, uint8_t value) {
        if (writes.size() < kLogLimit) writes.emplace_back(r, value);
        regs[r] = value;
        switch (r) {
        case kRegI2c: i2c.lines(value & kI2cClock, value & kI2cDataOut, writes.size()); break;
        case kRegMixerData: mixer[regs[kRegMixerSelect]] = value; break;
        case kRegVideoAddress: place_memory(); break;
        case kRegIrqTest:
            if (value & 1) raise_line();
            break;
        default: break;
        }
    }

    void raise_line() {
        for (int k = 0; k < 4; ++k)
            if (regs[kRegIrqRoute] & (1 << k)) machine::raise_irq(kIrqLines[k]);
    }

    // The input's sync and field and the VGA's retrace at the machine's time. A reading that shows what
    // the one before it showed is a poll waiting for a change: the clock moves on to that change, and the
    // reading shows it, however long the card then takes to catch up (acquiring a frame in a slow build
    // can outlast the 160 us sync pulse, which a poll would then never see).
    uint8_t status() {
        const uint64_t now = machine::clock_us();
        uint8_t value = status_at(now);
        if (status_read_ && value == last_status_) {
            const uint64_t change = next_change(now);
            machine::skip_clock_to(change);
            update();
            value = status_at(change);
        }
        status_read_ = true;
        last_status_ = value;
        return value;
    }

    uint8_t status_at(uint64_t now) const {
        const uint64_t field = fields_.index(now);
        const bool sync = now - fields_.start(field) < kSyncMicroseconds;
        const bool retrace = now - vga_.start(vga_.index(now)) < kRetraceMicroseconds;
        return static_cast<uint8_t>((regs[kRegStatus] & 0x03) | (sync ? kStatusVerticalSync : 0) |
                                    ((field & 1) ? kStatusField : 0) | (retrace ? kStatusRetrace : 0));
    }

    uint64_t next_change(uint64_t now) const {
        const uint64_t field = fields_.index(now), frame = vga_.index(now);
        const uint64_t sync_fall = fields_.start(field) + kSyncMicroseconds;
        const uint64_t retrace_fall = vga_.start(frame) + kRetraceMicroseconds;
        const uint64_t next = std::min(now < sync_fall ? sync_fall : fields_.start(field + 1),
                                       now < retrace_fall ? retrace_fall : vga_.start(frame + 1));
        return std::max(next, now + 1);
    }

    void place_memory() {
        machine::provide_memory(placed_at_, 0, nullptr);
        placed_at_ = static_cast<uint32_t>(regs[kRegVideoAddress] & 0x0F) << 20;
        machine::provide_memory(placed_at_, kVideoBytes, memory.data());
    }

    uint16_t port_;
    int variant_, revision_;
    uint8_t index_ = 0;
    uint32_t placed_at_ = 0;
    std::unique_ptr<FrameSource> source_;
    Period fields_{2 * kDefaultFramesPerSecond}, frames_{kDefaultFramesPerSecond}, vga_{kVgaFramesPerSecond};
    uint64_t last_field_ = 0, acquired_frame_ = 0;
    bool has_acquired_ = false;
    bool status_read_ = false;
    uint8_t last_status_ = 0;
};

// Made and removed explicitly; at the process's end it is left alone (the machine it sits in may already
// be gone).
Card*& the_card() {
    static Card* card = nullptr;
    return card;
}

// The "A" item of STROBIXCF, read by the library's own rules; the card's usual port without one.
uint16_t port_from_environment() {
    const Strobixcf v = read_strobixcf();
    return v.has_port ? v.port : kDefaultPort;
}

int number_from_environment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

} // namespace

void install(uint16_t port, int variant, int revision) {
    remove();
    the_card() = new Card(port, variant, revision);
    machine::attach(port, 2, the_card());
}

void remove() {
    if (!the_card()) return;
    machine::detach(the_card());
    delete the_card();
    the_card() = nullptr;
}

bool installed() {
    return the_card() != nullptr;
}

void install_from_environment() {
    const char* presence = std::getenv("PARVELA_CARD");
    if (presence && std::strcmp(presence, "none") == 0) {
        remove();
        return;
    }
    install(port_from_environment(), number_from_environment("PARVELA_CARD_VARIANT", 0),
            number_from_environment("PARVELA_CARD_REVISION", 1));
    const char* source = std::getenv("PARVELA_CARD_SOURCE");
    if (source && *source) use_source(make_source(source));
}

void use_source(std::unique_ptr<FrameSource> source) {
    if (the_card() && source) the_card()->use_source(std::move(source));
}

void update() {
    if (the_card()) the_card()->update();
}

void set_alignment(const Alignment& alignment) {
    if (the_card()) the_card()->alignment = alignment;
}

void compose_overlay(uint32_t* pixels, int width, int height, int pitch_pixels, int origin_x, int origin_y) {
    Card* card = the_card();
    if (!card) return;
    card->update();
    compose(card->regs, card->variant(), card->alignment, card->memory.data(), pixels, width, height,
            pitch_pixels, origin_x, origin_y);
}

bool overlay_active() {
    return the_card() && overlay_enabled(the_card()->regs);
}

ScreenRect overlay_area() {
    return the_card() ? display_window_on_screen(the_card()->regs, the_card()->alignment) : ScreenRect{};
}

bool acquiring() {
    return the_card() && (the_card()->regs[kRegAcquisition] & kAcquisitionLive);
}

uint64_t frame_period_us() {
    return the_card() ? the_card()->frame_period_us()
                      : static_cast<uint64_t>(kMicrosecondsPerSecond / kDefaultFramesPerSecond);
}

uint64_t frame_count() {
    if (!the_card()) return 0;
    the_card()->update();
    return the_card()->frames_acquired;
}

uint8_t register_value(uint8_t reg) {
    return the_card() ? the_card()->regs[reg] : 0xFF;
}

uint8_t mixer_value(uint8_t reg) {
    return the_card() ? the_card()->mixer[reg] : 0;
}

const std::vector<I2cWrite>& i2c_log() {
    static const std::vector<I2cWrite> none;
    return the_card() ? the_card()->i2c.log : none;
}

void clear_i2c_log() {
    if (the_card()) the_card()->i2c.log.clear();
}

const std::vector<std::pair<uint8_t, uint8_t>>& write_log() {
    static const std::vector<std::pair<uint8_t, uint8_t>> none;
    return the_card() ? the_card()->writes : none;
}

void clear_write_log() {
    if (the_card()) the_card()->writes.clear();
}

uint8_t* video_memory() {
    return the_card() ? the_card()->memory.data() : nullptr;
}

namespace {
// The machine has the card the environment asks for from the start.
const bool g_card_present = (install_from_environment(), true);
} // namespace

} // namespace machine::card
