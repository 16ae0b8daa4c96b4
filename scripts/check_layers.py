#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder above its own.

The folders of src/ stand on each other in one order; a folder may include its own headers
and those of the folders below it, never those above.
"""
import os
import re
import sys

# Lower numbers stand below higher ones; folders on the same level may not include each other.
LEVEL = {
    "platform": 0,
    "package": 1,
    "audio": 2,  # the sound pools read sounds out of packages
    "world": 3,
    "objects": 4,
    "game": 5,
    "ui": 6,  # speech, menus and text entry act on the Session
    "online": 7,  # the online screens act on an OnlineSession
    "app": 8,  # the application's Context is both, and runs every screen
    "service": 6,  # a program of its own
}
# Folders that may use each other although neither stands below the other.
PEERS = {("service", "online")}
INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z_]+)/')


def main(root):
    wrong = []
    for folder in LEVEL:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match or match.group(1) not in LEVEL:
                            continue
                        target = match.group(1)
                        if target == folder or (folder, target) in PEERS:
                            continue
                        if LEVEL[target] >= LEVEL[folder]:
                            wrong.append(f"{path}:{number}: {folder}/ includes {target}/")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
