#!/usr/bin/env python3
"""Pixel checks of the capture end-to-end test, on pictures ImageMagick turns into PPM.

  capture_check.py sent SENT PICTURE X Y BANDS...
      SENT is what the desk received (the whole screen), PICTURE the known picture that another
      program showed with its top-left corner at (X, Y) on the screen. Inside that area every
      pixel of SENT equals PICTURE's or is pure black (a burnt-in mark); black and non-black
      stay apart. Each band is "name:x,y,w,h:rule" in PICTURE's pixels, the rule "black" (every
      pixel of the picture's ink there is black in SENT) or "kept" (SENT equals PICTURE there).
      With --drawn, the black pixels outside the bands must also hold one solid black rectangle
      of at least 20 × 20 pixels (the mark dragged by hand). Prints one line per finding, exits 1
      on any.

  capture_check.py leaks SCREEN_PNG PICTURE X Y BAND FILES...
      Each FILE that ImageMagick reads as a picture of the screen's size must not show BAND of
      PICTURE unredacted (placed at X, Y): any ink pixel of the band equal to PICTURE's is a
      leak. Files of other sizes are reported as unchecked pictures and fail too.
"""
import subprocess
import sys


def load(path):
    """(width, height, bytes of RGB) of any picture ImageMagick reads; None when it cannot."""
    result = subprocess.run(["convert", path + "[0]", "-depth", "8", "-alpha", "off", "ppm:-"],
                            capture_output=True)
    if result.returncode != 0 or not result.stdout.startswith(b"P6"):
        return None
    data = result.stdout
    fields = []
    pos = 2
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[pos:end]))
        pos = end
    pos += 1
    width, height, _ = fields
    return width, height, data[pos:pos + width * height * 3]


def pixel(image, x, y):
    width, _, data = image
    i = (y * width + x) * 3
    return data[i:i + 3]


BLACK = b"\x00\x00\x00"


def parse_band(text):
    name, box, rule = text.split(":")
    x, y, w, h = (int(v) for v in box.split(","))
    return name, (x, y, w, h), rule


def background(picture, box):
    """The band's most common colour: the paper the ink stands on."""
    x0, y0, w, h = box
    counts = {}
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            p = pixel(picture, x, y)
            counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get)


def check_sent(args):
    drawn = "--drawn" in args
    args = [a for a in args if a != "--drawn"]
    sent, picture = load(args[0]), load(args[1])
    ox, oy = int(args[2]), int(args[3])
    bands = [parse_band(b) for b in args[4:]]
    findings = []
    if sent is None or picture is None:
        return ["a picture could not be read"]
    pw, ph, _ = picture
    if ox + pw > sent[0] or oy + ph > sent[1]:
        return [f"the picture at {ox},{oy} does not fit the sent {sent[0]}x{sent[1]}"]
    differing = 0
    foreign = []
    for y in range(ph):
        for x in range(pw):
            s = pixel(sent, ox + x, oy + y)
            p = pixel(picture, x, y)
            if s == p:
                continue
            differing += 1
            if s != BLACK and len(foreign) < 5:
                foreign.append((x, y, s.hex(), p.hex()))
    if foreign:
        findings.append(f"pixels neither the screen's nor black, e.g. {foreign}")
    for name, box, rule in bands:
        x0, y0, w, h = box
        paper = background(picture, box)
        ink = bad = 0
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                p = pixel(picture, x, y)
                s = pixel(sent, ox + x, oy + y)
                if rule == "kept":
                    bad += s != p
                elif p != paper:
                    ink += 1
                    bad += s != BLACK
        if rule == "black" and ink == 0:
            findings.append(f"{name}: the band holds no ink")
        if bad:
            findings.append(f"{name}: {bad} pixels are not {'kept' if rule == 'kept' else 'black'}")
    if drawn:
        # Black pixels of the sent picture that the known picture does not have, away from the
        # bands of the automatic marks (and their spare pixels).
        spare = 16
        xs, ys, count = [], [], 0
        for y in range(ph):
            for x in range(pw):
                if any(bx - spare <= x < bx + bw + spare and by - spare <= y < by + bh + spare
                       for _, (bx, by, bw, bh), _ in bands):
                    continue
                if pixel(sent, ox + x, oy + y) == BLACK and pixel(picture, x, y) != BLACK:
                    xs.append(x)
                    ys.append(y)
                    count += 1
        if not count:
            findings.append("no mark drawn by hand")
        else:
            left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
            area = (right - left + 1) * (bottom - top + 1)
            if right - left < 19 or bottom - top < 19:
                findings.append(f"the drawn mark is only {right - left + 1}x{bottom - top + 1}")
            holes = sum(1 for y in range(top, bottom + 1) for x in range(left, right + 1)
                        if pixel(sent, ox + x, oy + y) != BLACK)
            if holes or count != area:
                findings.append(f"the drawn mark is not one solid black rectangle "
                                f"({count} black of {area}, {holes} holes)")
            else:
                print(f"drawn mark: {right - left + 1}x{bottom - top + 1} at {left},{top}")
    if not foreign:
        print(f"{differing} pixels differ from the screen, all black")
    return findings


def check_leaks(args):
    screen, picture = load(args[0]), load(args[1])
    ox, oy = int(args[2]), int(args[3])
    _, box, _ = parse_band(args[4])
    x0, y0, w, h = box
    paper = background(picture, box)
    ink = [(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)
           if pixel(picture, x, y) != paper]
    findings = []
    checked = 0
    for path in args[5:]:
        image = load(path)
        if image is None:
            continue
        checked += 1
        if (image[0], image[1]) != (screen[0], screen[1]):
            findings.append(f"{path}: a {image[0]}x{image[1]} picture that cannot be checked")
            continue
        shown = sum(1 for x, y in ink if pixel(image, ox + x, oy + y) == pixel(picture, x, y))
        if shown:
            findings.append(f"{path}: {shown} of {len(ink)} pixels of the card number unredacted")
    print(f"{checked} pictures written during the flow checked")
    return findings


def main():
    command, args = sys.argv[1], sys.argv[2:]
    findings = check_sent(args) if command == "sent" else check_leaks(args)
    for finding in findings:
        print("FINDING:", finding)
    sys.exit(1 if findings else 0)


if __name__ == "__main__":
    main()
