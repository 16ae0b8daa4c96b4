#!/usr/bin/env python3
"""wave_levels.py FILE.wav: the level, in dB per channel, of the environment's sounds in a
recording of OpenAL Soft's wave writer that ends with leaving the game.

The recording's last sound is the environment's: leaving the game stops every sound of it, and
the menus after it play none. The level is measured over the seconds before that end, when
nothing but the environment's steady sounds play. Prints "left right" (dB relative to full
scale); with a second file, fails unless both agree on every channel within 0.5 dB (or the
dB given with --within).
"""
import array
import math
import struct
import sys

WINDOW = 6.5   # seconds measured
MARGIN = 0.3   # seconds left out before the end (the key that leaves)
QUIET = 1e-9   # mean square below which a stretch counts as silent


def read_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:  # extensible: the real format follows
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        at += 8 + size + (size & 1)
    if not fmt or samples is None:
        raise SystemExit(f"{path}: no format or no samples")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = array.array("f")
        values.frombytes(samples[:len(samples) // 4 * 4])
    elif tag == 1 and bits == 16:
        values = array.array("h")
        values.frombytes(samples[:len(samples) // 2 * 2])
        values = [v / 32768.0 for v in values]
    else:
        raise SystemExit(f"{path}: unexpected sample format {fmt}")
    return channels, rate, values


def levels(path):
    channels, rate, values = read_wav(path)
    frames = len(values) // channels
    step = rate // 20
    end = 0
    for start in range(0, frames - step + 1, step):
        chunk = values[start * channels:(start + step) * channels]
        if sum(v * v for v in chunk) > QUIET * len(chunk):
            end = start + step
    first = end - int((WINDOW + MARGIN) * rate)
    last = end - int(MARGIN * rate)
    if first < 0:
        raise SystemExit(f"{path}: the environment's sounds are not in the recording")
    result = []
    for channel in range(channels):
        power = sum(values[i * channels + channel] ** 2 for i in range(first, last))
        mean = power / (last - first)
        result.append(10 * math.log10(mean) if mean > 0 else float("-inf"))
    return result


def main(paths, limit):
    measured = [levels(path) for path in paths]
    for path, dbs in zip(paths, measured):
        print(path, " ".join(f"{db:.2f}" for db in dbs))
    if len(measured) == 2:
        for channel, (a, b) in enumerate(zip(*measured)):
            if not abs(a - b) <= limit:
                print(f"channel {channel}: {a:.2f} dB against {b:.2f} dB", file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    limit = 0.5
    if "--within" in args:
        at = args.index("--within")
        limit = float(args[at + 1])
        del args[at:at + 2]
    sys.exit(main(args, limit))
