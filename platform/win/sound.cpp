// sound.cpp: sndPlaySound: wave files read here, played through ALSA on a thread of their own.
#include "win/kernel.h"

#include "dos/dos_file.h"
#include "dos/dos_path.h"
#include "dos/shipped_file.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Wave {
    unsigned channels = 0, rate = 0, bits = 0;
    std::vector<uint8_t> samples;
};

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A RIFF WAVE file of PCM samples; false for anything else.
bool parse_wave(const std::vector<uint8_t>& f, Wave& w) {
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0)
        return false;
    bool have_format = false;
    for (size_t at = 12; at + 8 <= f.size();) {
        uint32_t size = le32(f.data() + at + 4);
        const uint8_t* body = f.data() + at + 8;
        if (size > f.size() - at - 8)
            size = static_cast<uint32_t>(f.size() - at - 8); // a cut-short last chunk
        if (std::memcmp(f.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (le16(body) != 1) return false; // PCM only
            w.channels = le16(body + 2);
            w.rate = le32(body + 4);
            w.bits = le16(body + 14);
            have_format = true;
        } else if (std::memcmp(f.data() + at, "data", 4) == 0) {
            w.samples.assign(body, body + size);
        }
        at += 8 + size + (size & 1);
    }
    return have_format && (w.bits == 8 || w.bits == 16) && w.channels >= 1 && w.channels <= 2 &&
           w.rate >= 1000 && w.rate <= 192000;
}

std::string find_sound(const std::string& name) {
    if (dos::file_exists(name)) return dos::to_linux(name);
    return dos::find_shipped_file(name); // "" for a name with a folder
}

// ALSA writes its own complaints to stderr (no card, no configuration); without a device the sound is
// silent and nothing is reported, so they are kept quiet.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

class Player {
  public:
    ~Player() { stop(); }

    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        stopping_ = false;
    }
    bool busy() const { return playing_; }

    void play(Wave wave, bool wait, bool loop) {
        stop();
        std::lock_guard<std::mutex> lock(mutex_);
        playing_ = true;
        thread_ = std::thread([this, w = std::move(wave), loop] { run(w, loop); });
        if (wait) {
            thread_.join();
        }
    }

  private:
    void run(const Wave& w, bool loop) {
        static const bool quiet = (snd_lib_error_set_handler(quiet_alsa), true);
        (void)quiet;
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) == 0 &&
            snd_pcm_set_params(pcm, w.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                               SND_PCM_ACCESS_RW_INTERLEAVED, w.channels, w.rate, 1, 200000) == 0) {
            const size_t frame = w.channels * w.bits / 8;
            const size_t frames = w.samples.size() / frame;
            do {
                for (size_t done = 0; done < frames && !stopping_;) {
                    snd_pcm_sframes_t n = snd_pcm_writei(pcm, w.samples.data() + done * frame,
                                                         std::min<size_t>(frames - done, 4096));
                    if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1) == 0 ? 0 : -1;
                    if (n < 0) break;
                    done += static_cast<size_t>(n);
                }
            } while (loop && !stopping_);
            if (!stopping_) snd_pcm_drain(pcm);
        }
        if (pcm) snd_pcm_close(pcm); // no device: silent
        playing_ = false;
    }

    std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> playing_{false};
};

Player& player() {
    static Player p;
    return p;
}

} // namespace

BOOL sndPlaySound(LPCSTR name, UINT flags) {
    if (!name) {
        player().stop();
        return TRUE;
    }
    std::string path = find_sound(name);
    if (path.empty()) return FALSE;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wave wave;
    if (!parse_wave(bytes, wave)) return FALSE;
    if ((flags & SND_NOSTOP) && player().busy()) return FALSE;
    player().play(std::move(wave), !(flags & SND_ASYNC), (flags & SND_LOOP) && (flags & SND_ASYNC));
    return TRUE;
}
