#!/usr/bin/python3
"""Writes ALARM.WAV, the program's alarm chime: two bell-like tones (a fundamental with two softer
partials, each decaying), 16-bit mono PCM at 22050 Hz, a little over a second. Run it to make the file
anew: python3 make_chime.py ALARM.WAV"""
import math
import struct
import sys
import wave

RATE = 22050
NOTES = [(0.00, 880.0), (0.35, 659.25)]  # start in seconds, pitch in Hz: A5 then E5
LENGTH = 1.2
PARTIALS = [(1.0, 1.0), (2.0, 0.35), (3.0, 0.15)]  # multiple of the pitch, loudness
DECAY = 4.5  # per second
PEAK = 0.45 * 32767


def sample(t):
    value = 0.0
    for start, pitch in NOTES:
        if t < start:
            continue
        age = t - start
        envelope = math.exp(-DECAY * age) * min(1.0, age / 0.005)  # a 5 ms attack, no click
        for multiple, loudness in PARTIALS:
            value += loudness * envelope * math.sin(2 * math.pi * pitch * multiple * age)
    return value / sum(l for _, l in PARTIALS)


def main(path):
    frames = bytearray()
    count = int(RATE * LENGTH)
    for n in range(count):
        fade = min(1.0, (count - n) / (0.05 * RATE))  # the last 50 ms fade to silence
        frames += struct.pack("<h", int(round(PEAK * fade * sample(n / RATE))))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "ALARM.WAV")
