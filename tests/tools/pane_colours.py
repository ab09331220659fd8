#!/usr/bin/python3
# Reads a tmux pane captured with its escapes (capture-pane -e -p) and tells
# what colours the session's renderer painted: how many distinct ones, the
# brightest, the strongest red, green and blue, and the mean red of the
# left and right quarters of the screen (a picture's horizontal gradient).
# Prints key=value pairs on one line.
import re
import sys

XTERM = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205), (229, 229, 229),
         (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette(n):
    if n < 16:
        return XTERM[n]
    if n < 232:
        n -= 16
        level = lambda v: 0 if v == 0 else 55 + 40 * v
        return (level(n // 36), level(n // 6 % 6), level(n % 6))
    v = 8 + 10 * (n - 232)
    return (v, v, v)


def main():
    rows = sys.stdin.read().split("\n")
    colours = set()
    width = 0
    cells = []  # (column, colour) of every painted cell half
    for row in rows:
        fg = bg = (0, 0, 0)
        column = 0
        for token in re.findall(r"\x1b\[([0-9;]*)m|(.)", row):
            sgr, ch = token
            if ch:
                if ch in "\u2580\u2584 \u2588":
                    cells.append((column, fg if ch != " " else bg))
                    cells.append((column, bg if ch != "\u2588" else fg))
                column += 1
                continue
            parts = [int(p) if p else 0 for p in sgr.split(";")] if sgr else [0]
            i = 0
            while i < len(parts):
                p = parts[i]
                if p in (38, 48) and i + 1 < len(parts):
                    if parts[i + 1] == 2 and i + 4 < len(parts):
                        c = tuple(parts[i + 2:i + 5])
                        i += 5
                    elif parts[i + 1] == 5 and i + 2 < len(parts):
                        c = palette(parts[i + 2])
                        i += 3
                    else:
                        break
                    if p == 38:
                        fg = c
                    else:
                        bg = c
                    continue
                if p == 0:
                    fg = bg = (0, 0, 0)
                i += 1
        width = max(width, column)
    for _, c in cells:
        colours.add(c)
    quarter = max(1, width // 4)
    left = [c[0] for col, c in cells if col < quarter]
    right = [c[0] for col, c in cells if col >= width - quarter]
    mean = lambda v: sum(v) // len(v) if v else 0
    print("colours=%d brightest=%d red=%d green=%d blue=%d left_red=%d right_red=%d" % (
        len(colours), max((sum(c) // 3 for c in colours), default=0), max((c[0] for c in colours), default=0),
        max((c[1] for c in colours), default=0), max((c[2] for c in colours), default=0), mean(left), mean(right)))


main()
