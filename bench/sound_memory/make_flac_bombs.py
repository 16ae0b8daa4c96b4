#!/usr/bin/env python3
"""Writes an environment source folder whose sounds are small FLAC files of enormous length.

Each FLAC file holds COUNT frames of 65535 samples of silence (a constant subframe per frame):
about 134 million 16-bit mono samples, 50 minutes at 44.1 kHz, in about 28 KB. Decoded whole,
one such file takes 256 MiB. The definition file plays all of them at once as looping
`pannable` sounds, so compiling the folder gives the package the sound-memory benchmark loads.

    make_flac_bombs.py FOLDER [--files 8] [--frames 2048]
"""
import argparse
import os

BLOCK = 65535
RATE = 44100


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def utf8_number(n):
    """The frame number, coded as FLAC codes it (UTF-8 style, up to 31 bits here)."""
    if n < 0x80:
        return bytes([n])
    if n < 0x800:
        return bytes([0xC0 | n >> 6, 0x80 | n & 0x3F])
    if n < 0x10000:
        return bytes([0xE0 | n >> 12, 0x80 | n >> 6 & 0x3F, 0x80 | n & 0x3F])
    return bytes([0xF0 | n >> 18, 0x80 | n >> 12 & 0x3F, 0x80 | n >> 6 & 0x3F, 0x80 | n & 0x3F])


def flac_bomb(frames, level):
    total = frames * BLOCK
    info = bytearray()
    info += BLOCK.to_bytes(2, "big") * 2  # smallest and largest block
    info += bytes(6)  # frame sizes: not given
    # 20 bits of rate, 3 of channels - 1, 5 of bits per sample - 1, 36 of total samples.
    packed = RATE << 44 | 0 << 41 | 15 << 36 | total
    info += packed.to_bytes(8, "big")
    info += bytes(16)  # no MD5 signature
    out = bytearray(b"fLaC")
    out += bytes([0x80, 0, 0, len(info)])  # the last (and only) metadata block: STREAMINFO
    out += info
    for number in range(frames):
        # Sync and fixed blocking; block size from the end of the header, 44.1 kHz; mono, 16 bits.
        header = bytearray([0xFF, 0xF8, 0x79, 0x08])
        header += utf8_number(number)
        header += (BLOCK - 1).to_bytes(2, "big")
        header.append(crc8(header))
        frame = header + bytes([0x00]) + (level & 0xFFFF).to_bytes(2, "big")  # a constant subframe
        frame += crc16(frame).to_bytes(2, "big")
        out += frame
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--files", type=int, default=8)
    parser.add_argument("--frames", type=int, default=2048)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    bomb = flac_bomb(args.frames, 0)
    lines = ["mode\t2d", "maxx\t20", "maxy\t10", "startx\t1", "starty\t0", "platform\t0\t20\t0\tgrass"]
    for i in range(1, args.files + 1):
        name = "bomb%d.flac" % i
        with open(os.path.join(args.folder, name), "wb") as f:
            f.write(bomb)
        lines.append("pannable\t%d\t0\t%s" % (2 * i, name))
    with open(os.path.join(args.folder, "environment.txt"), "wb") as f:
        f.write("\r\n".join(lines).encode() + b"\r\n")
    print("%d files of %d bytes, %d samples each" % (args.files, len(bomb), args.frames * BLOCK))


if __name__ == "__main__":
    main()
