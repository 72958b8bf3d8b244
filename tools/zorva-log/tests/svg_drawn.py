"""Checks that zorva-log's picture draws what it must, as a browser shows it.

    svg_drawn.py KIND FILE.svg FRAMES [ZERO_FRAME...]

Renders FILE.svg with librsvg (rsvg-convert) into a PNG and reads its pixels
(a small PNG decoder: 8-bit RGB or RGBA, every filter). The plot's place
comes from the document: its rectangle of class "frame". KIND:

  one     a single frame: its mark is drawn, with room above it
  zeros   FRAMES frames, those numbered ZERO_FRAME (from 1) draw nothing:
          a red mark below the axis at each of them, and nowhere else
  steady  every frame draws the same: the line lies inside the plot, well
          below its top border, and the border stays the border's colour
  resets  FRAMES frames of a Direct3D 9 log; the arguments after it are two
          comma lists (empty: "-"), of the frames presented before each
          reset and before each loss of the device: a dashed line across
          the plot at each, blue for a reset, red for a loss, nowhere else
  fleet   the --fleet picture: FRAMES is the number of bar pieces (an
          executable's sessions of one ending): each is drawn in its
          ending's colour, and its row's figures below it are drawn too

And for every kind: nothing is drawn at the picture's right edge (no text
runs off it). Exits non-zero with the reasons.
"""
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

NS = "{http://www.w3.org/2000/svg}"


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("PNG kind %r not read here" % (header,))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def is_red(pixel):
    r, g, b = pixel
    return r > 150 and g < 110 and b < 110


def is_blue(pixel):
    r, g, b = pixel
    return b > 120 and r < 110 and b - r > 60


def is_orange(pixel):
    r, g, b = pixel
    return r > 180 and 100 < g < 170 and b < 80


def is_background(pixel):
    return min(pixel) >= 235


def fleet(root, rows, pieces, problems):
    colour = {"detach": is_blue, "cutoff": is_orange, "killed": is_red}
    bars = [r for r in root.iter(NS + "rect") if r.get("class") in colour and
            float(r.get("y")) > 40]
    if len(bars) != pieces:
        problems.append("%d bar pieces, expected %d" % (len(bars), pieces))
    for bar in bars:
        x, y = float(bar.get("x")), float(bar.get("y"))
        w, h = float(bar.get("width")), float(bar.get("height"))
        cx, cy = int(x + w / 2), int(y + h / 2)
        if not colour[bar.get("class")](rows[cy][cx]):
            problems.append("the %s piece at %d,%d is drawn %r" % (bar.get("class"), cx, cy,
                                                                  rows[cy][cx]))
        # The row's figures, below the bar: some ink there.
        band = range(int(y + h) + 4, int(y + h) + 18)
        if not any(not is_background(rows[r][c]) for r in band for c in range(20, 400)):
            problems.append("no figures below the bar at row %d" % int(y))


def main():
    kind, svg = sys.argv[1], sys.argv[2]
    frames = int(sys.argv[3])
    zeros = [int(z) for z in sys.argv[4:]] if kind != "resets" else []
    marks = [[int(v) for v in a.split(",") if v] if a != "-" else [] for a in sys.argv[4:6]]
    root = ET.parse(svg).getroot()
    with tempfile.TemporaryDirectory() as folder:
        png = folder + "/picture.png"
        subprocess.run(["rsvg-convert", "--format=png", "--output", png, svg], check=True)
        rows = read_png(png)
    problems = []
    if kind == "fleet":
        fleet(root, rows, frames, problems)
        kind = "checked"
    else:
        plot = [r for r in root.iter(NS + "rect") if r.get("class") == "frame"][0]
        left, top = float(plot.get("x")), float(plot.get("y"))
        width, height = float(plot.get("width")), float(plot.get("height"))
        bottom = top + height
        inside = range(int(top) + 2, int(bottom) - 1)
        columns = range(int(left) + 2, int(left + width) - 1)

    if kind == "checked":
        pass
    elif kind == "one":
        # The frame's mark at the middle, and below the top: room above it.
        marked = [(x, y) for y in inside for x in columns if is_blue(rows[y][x])]
        if not marked:
            problems.append("the single frame draws nothing")
        elif any(abs(x - (left + width / 2)) > 8 for x, _ in marked):
            problems.append("the frame's mark is not in the middle: %r" % marked[:5])
        elif min(y for _, y in marked) < top + 8:
            problems.append("no room above the frame's mark")
    elif kind == "zeros":
        # Red pixels below the axis, in as many runs as there are zero frames,
        # each where its frame is.
        band = range(int(bottom) + 1, int(bottom) + 12)
        red = sorted({x for y in band for x in range(len(rows[0])) if is_red(rows[y][x])})
        runs = []
        for x in red:
            if runs and x - runs[-1][1] <= 1:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        expected = [left + (z - 0.5) * width / frames for z in zeros]
        if len(runs) != len(zeros):
            problems.append("%d red marks below the axis, expected %d: %r" %
                            (len(runs), len(zeros), runs))
        else:
            for (start, end), x in zip(runs, expected):
                if not start - 3 <= x <= end + 3:
                    problems.append("a red mark at %d-%d, its frame at %.1f" % (start, end, x))
        # The zero frames' columns reach down to the axis.
        for x in expected:
            near = range(int(x) - 1, int(x) + 2)
            if not any(not is_background(rows[int(bottom) - 3][c]) for c in near):
                problems.append("the column of the frame at %.1f does not reach 0" % x)
    elif kind == "resets":
        # A column is a mark where most of the plot's height is its colour.
        def columns_of(colour):
            found = [x for x in columns
                     if sum(colour(rows[y][x]) for y in inside) > len(inside) * 0.4]
            runs = []
            for x in found:
                if runs and x - runs[-1][1] <= 1:
                    runs[-1][1] = x
                else:
                    runs.append([x, x])
            return runs
        for name, colour, befores in (("reset", is_blue, marks[0]), ("loss", is_red, marks[1])):
            runs = columns_of(colour)
            expected = [left + b * width / frames for b in befores]
            if len(runs) != len(expected):
                problems.append("%d %s lines, expected %d: %r" % (len(runs), name, len(expected), runs))
                continue
            for (start, end), x in zip(runs, expected):
                if not start - 3 <= x <= end + 3:
                    problems.append("a %s line at %d-%d, expected at %.1f" % (name, start, end, x))
    elif kind == "steady":
        line_rows = [y for y in inside if sum(is_blue(rows[y][x]) for x in columns) > width / 2]
        if not line_rows:
            problems.append("no line across the plot")
        elif min(line_rows) < top + 8:
            problems.append("the line lies on the top border (row %d, top %d)" %
                            (min(line_rows), top))
        if sum(is_blue(rows[int(top)][x]) for x in columns) > width / 10:
            problems.append("the top border is drawn over by the line")
    else:
        problems.append("unknown kind " + kind)

    edge = [y for y in range(len(rows)) for x in range(len(rows[0]) - 4, len(rows[0]))
            if not is_background(rows[y][x])]
    if edge:
        problems.append("something runs off the right edge at rows %d-%d" % (edge[0], edge[-1]))
    if problems:
        sys.exit("; ".join(problems))


main()
