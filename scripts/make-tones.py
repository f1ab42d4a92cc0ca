#!/usr/bin/env python3
"""Writes the three alarm sounds of the demo complex: short 16-bit mono WAV tones.

    python3 scripts/make-tones.py demo/Icons

alarm.wav   (alarm)             two-tone 880/660 Hz, 0.8 s
ringin.wav  (block-line call)   1200 Hz in three short rings, 0.9 s
alarm2.wav  (link loss, fault)  440 Hz pulse, 0.8 s
Each loops without a click: every segment holds whole periods and ends at zero.
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 22050
AMPLITUDE = 0.45 * 32767


def tone(freq, seconds):
    periods = max(1, round(freq * seconds))
    n = round(periods * RATE / freq)
    return [AMPLITUDE * math.sin(2 * math.pi * freq * i / RATE) for i in range(n)]


def silence(seconds):
    return [0.0] * round(seconds * RATE)


def write(path, samples):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(s))) for s in samples))


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "demo/Icons")
    out.mkdir(parents=True, exist_ok=True)
    write(out / "alarm.wav", tone(880, 0.4) + tone(660, 0.4))
    write(out / "ringin.wav", (tone(1200, 0.15) + silence(0.15)) * 3)
    write(out / "alarm2.wav", tone(440, 0.4) + silence(0.4))


if __name__ == "__main__":
    main()
