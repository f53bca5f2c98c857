#!/usr/bin/env python3
"""Writes Keikoku.wav, the alarm sound: four short alternating beeps.

Usage: make_keikoku_wav.py OUTPUT.wav

16-bit mono PCM at 22050 Hz, 0.6 s: beeps of 120 ms at 880 Hz and 1320 Hz
with 30 ms gaps, at 70 % of full scale. The tones sit where small laptop
speakers are loud, and every beep fades in and out over 5 ms so it starts and
stops without a click. The output is the same on every run.
"""
import math
import struct
import sys
import wave

RATE = 22050
AMPLITUDE = 0.7 * 32767
BEEP_MS = 120
GAP_MS = 30
FADE_MS = 5
TONES_HZ = (880.0, 1320.0, 880.0, 1320.0)


def beep(freq):
    count = RATE * BEEP_MS // 1000
    fade = RATE * FADE_MS // 1000
    samples = []
    for i in range(count):
        envelope = min(1.0, i / fade, (count - 1 - i) / fade)
        samples.append(int(round(AMPLITUDE * envelope * math.sin(2 * math.pi * freq * i / RATE))))
    return samples


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_keikoku_wav.py OUTPUT.wav")
    gap = [0] * (RATE * GAP_MS // 1000)
    samples = []
    for freq in TONES_HZ:
        samples += beep(freq) + gap
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    main()
