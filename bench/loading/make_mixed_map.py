#!/usr/bin/env python3
"""Writes a source folder for the loading benchmark: a 3D map of LINES object lines that mix
every kind of object line, spread over a 3000 x 3000 map, with the manor's sounds copied in.

    make_mixed_map.py LINES FOLDER MANOR_FOLDER

The player starts at (1, 1, 0) in the zone "Loaded", which the game says as soon as it begins.
"""
import os
import shutil
import sys

HEADER = (
    "mode\t3d\r\nmaxx\t3000\r\nmaxy\t3000\r\nmaxz\t10\r\n"
    "startx\t1\r\nstarty\t1\r\nstartz\t0\r\nstarting_health\t800\r\n"
    "signsound\tplaque.ogg\r\nwallsound\twall\r\n"
    "block\t0\t2\t0\t2\t0\t0\tgrass\r\nzone\t0\t2\t0\t2\t0\t4\tLoaded\r\n"
)

# One line of each kind, in turn; x, y and z place it, n numbers it.
KINDS = [
    "platform\t{x}\t{x2}\t{y}\t{y}\t{z}\tstone",
    "block\t{x}\t{x2}\t{y}\t{y2}\t{z}\t{z}\twood",
    "zone\t{x}\t{x2}\t{y}\t{y2}\t{z}\t{z}\tHall {n}",
    "door\t{x}\t{y}\t{z}\t{x}\t{y2}\t{z}\tdoorloop.ogg\tdooropen.ogg\tdoorarrive.ogg\tdoortravel.ogg\t200\t{auto}",
    "sign\t{x}\t{y}\t{z}\tA brass plate number {n}",
    "signcustom\t{x}\t{y}\t{z}\t1\tpaper.ogg\tA letter on a table, number {n}\tsign.ogg",
    "item\t{x}\t{y}\t{z}\tbread\ta loaf of bread\titemloop.ogg\tpickup.ogg",
    "checkpoint\t{x}\t{y}\t{z}\tcheckpointloop.ogg\tcheckpoint.ogg\trespawn.ogg",
    "amb\t{x}\t{x2}\t{y}\t{y2}\t{z}\t{z}\t{amb}\t100\t-10",
    "pannable\t{x}\t{y}\t{z}\tclock.ogg\t100\t-6",
    "timer\t{x}\t{x2}\t{y}\t{y2}\t{z}\t{z}\t3000\t2\tcrackle.ogg\twarmth.ogg\t40",
    "trigger\t{x}\t{x2}\t{y}\t{y}\t{z}\t{z}\t0\t0\tcreak.ogg\t0\t-1",
    "ramb\t{x}\t{x2}\t{y}\t{y2}\t{z}\t{z}\t5000\t12000\tbird\t1\t3\t.ogg",
    "hazard\t{x}\t{x}\t{y}\t{y}\t{z}\t{z}\tsplash.ogg\tpond.ogg",
    "belt\t{x}\t{x2}\t{y}\t{y}\t{z}\t{z}\t300\t2\tmetal",
    "elevator_panel\t{x}\t{x}\t{y}\t{y}\t0\t8\t300\tliftstart.ogg\tliftride.ogg\tliftarrive.ogg\tliftfloor.ogg\t2\t4",
    "travelpoint\t{x}\t{y}\t{z}\tenvironment.txt\t1\t1\t0\t0\tYou go back to the start.",
    "walkspeed\t{x}\t{x2}\t{y}\t{y2}\t{z}\t{z}\t220",
    "tilespeed\tcarpet\t300",
]
AMBIENCE = ["wind.ogg", "fire.ogg", "hum.ogg"]


def main():
    lines, folder, manor = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(manor):
        if name.endswith(".ogg"):
            shutil.copyfile(os.path.join(manor, name), os.path.join(folder, name))
    with open(os.path.join(folder, "environment.txt"), "w", newline="") as out:
        out.write(HEADER)
        chunk = []
        for n in range(lines):
            x = 10 + (n * 7) % 2980
            y = 10 + (n // 2980 * 3 + n * 11) % 2980
            chunk.append(KINDS[n % len(KINDS)].format(
                x=x, x2=x + 2, y=y, y2=y + 2, z=n % 4, n=n, auto=n % 2,
                amb=AMBIENCE[n % len(AMBIENCE)]))
            if len(chunk) == 10000:
                out.write("\r\n".join(chunk) + "\r\n")
                chunk = []
        if chunk:
            out.write("\r\n".join(chunk) + "\r\n")


if __name__ == "__main__":
    main()
