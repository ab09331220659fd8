#!/usr/bin/env python3
"""Holds every #include "folder/..." of the tree to the README's code map.

The code map's table says, for each folder, which folders it may use; a
name marked with * may be used only by the folder's program mains (files
named *_main.cpp). Tests, benchmarks and documents are not held to it.
Prints each forbidden edge as FILE:LINE and exits 1 when there is one.
"""
import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*`([a-z_]+)/`\s*\|[^|]*\|([^|]*)\|\s*$")
NAME = re.compile(r"`([a-z_]+)`(\*?)")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def read_table(readme):
    """Folder -> (folders any file may use, folders only mains may use)."""
    rules = {}
    in_map = False
    for line in readme.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            in_map = line.strip() == "## Code map"
            continue
        match = ROW.match(line) if in_map else None
        if match:
            anywhere, mains = set(), set()
            for name, star in NAME.findall(match.group(2)):
                (mains if star else anywhere).add(name)
            rules[match.group(1)] = (anywhere, mains)
    return rules


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    rules = read_table(root / "README.md")
    if not rules:
        print(f"{root / 'README.md'}: no code map table with a 'may use' column")
        return 1
    faults = 0
    for folder, (anywhere, mains) in sorted(rules.items()):
        for path in sorted((root / folder).glob("*.[ch]pp")):
            is_main = path.name.endswith("_main.cpp")
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                used = match.group(1)
                if used == folder or used in anywhere or (is_main and used in mains):
                    continue
                if not (root / used).is_dir():
                    continue  # a system header in a subfolder, e.g. "sys/..."
                print(f"{path.relative_to(root)}:{number}: {folder}/ may not use {used}/")
                faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
