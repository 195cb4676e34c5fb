#!/usr/bin/env python3
"""The layers of qekit, read from its source tree, drawn and checked.

Each library and each face (a program or binding over the libraries) is a
folder of C++ sources; a library's public headers are include/qekit/<name>/.
An arrow A -> B means some source or public header of A includes a header of
B: "qekit/<B>/X.h", or a quoted path that lands in B's folder.  A library may
include its own layer and those below; a face may include any library but no
other face.

Usage (from anywhere; the tree is the folder above this script unless --root):
  scripts/layers.py [--svg FILE]     write the figure (default docs/layers.svg)
                                     and print the text summary
  scripts/layers.py --summary        print the text summary only
  scripts/layers.py --check          one line per violation, exit status 1 if any
  scripts/layers.py --no-option-spellings DIR...
                                     one line per command-line option literal
                                     ("--" and a letter) in the C++ sources of
                                     each library folder DIR and its public
                                     headers, exit status 1 if any
Python 3 standard library only.
"""

import argparse
import os
import re
import sys
from xml.sax.saxutils import escape

# The layers, lowest first.  A library includes its own layer or lower ones.
LAYERS = [
    ["numerics", "datapath", "dataqe"],
    ["model"],
    ["fields"],
    ["compute", "confront"],
    ["fit"],
]
# The faces, above every layer; none includes another.
FACES = ["testkit", "dataqe_test", "qe_tables", "python"]

# Where each one's sources are, relative to the top folder (a folder, or one
# file), and the folder of its public headers under include/qekit (None for a
# face).  The dataqe folder holds the ratio data reader, a library that
# includes nothing of qekit (confront reads the ratio data with it), and its
# driver Test.cpp, the face dataqe_test.
UNITS = {
    "numerics": (["numerics"], "numerics"),
    "datapath": (["datapath"], "datapath"),
    "dataqe": (["dataqe"], "dataqe"),
    "model": (["model"], "model"),
    "fields": (["fields"], "fields"),
    "compute": (["compute"], "compute"),
    "confront": (["confront"], "confront"),
    "fit": (["fit"], "fit"),
    "testkit": (["testkit"], None),
    "dataqe_test": (["dataqe/Test.cpp"], None),
    "qe_tables": (["apps/qe_tables"], None),
    "python": (["python/src"], None),
}

CXX_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hh", ".hpp", ".inl")

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.M)
RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\ \t\n]{0,16})\(')
OPTION = re.compile(r"--[A-Za-z]")


def layer_of(name):
    """0, 1, ... for the layers, len(LAYERS) for the faces."""
    for i, names in enumerate(LAYERS):
        if name in names:
            return i
    return len(LAYERS)


def is_face(name):
    return name in FACES


# ---------------------------------------------------------------------------
# Reading C++: comments blanked, string literals found


def scan(text):
    """(text with every comment blanked, newlines kept; [(line, literal)])
    for C++ source text: // and /* */ comments, "..." with escapes, raw
    strings R"d(...)d" (any prefix), character literals, and the digit
    separator of 1'000."""
    out = []
    literals = []
    i, n, line = 0, len(text), 1

    def ident_before(k):  # the run of identifier characters ending before k
        j = k
        while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
            j -= 1
        return text[j:k]

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            chunk = text[i:j]
            out.append(re.sub(r"[^\n]", " ", chunk))
            line += chunk.count("\n")
            i = j
        elif c == '"':
            start_line = line
            m = None
            prefix = ident_before(i)
            if prefix.endswith("R") and prefix in ("R", "u8R", "uR", "UR", "LR"):
                m = RAW_STRING.match(text, i - len(prefix))
            if m:
                close = ")" + m.group(1) + '"'
                body_start = m.end()
                j = text.find(close, body_start)
                j = n if j < 0 else j
                literals.append((start_line, text[body_start:j]))
                end = min(n, j + len(close))
            else:
                j = i + 1
                while j < n and text[j] != '"' and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                literals.append((start_line, text[i + 1 : min(j, n)]))
                end = min(n, j + 1)
            chunk = text[i:end]
            out.append(chunk)
            line += chunk.count("\n")
            i = end
        elif c == "'":
            before = ident_before(i)
            if before[:1].isdigit() and i + 1 < n and text[i + 1].isalnum():
                out.append(c)  # a digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(n, j + 1)
            out.append(text[i:end])
            i = end
        else:
            if c == "\n":
                line += 1
            out.append(c)
            i += 1
    return "".join(out), literals


# ---------------------------------------------------------------------------
# The tree


class Tree:
    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.files = {}  # unit -> [relative paths]
        self.owner = {}  # relative path -> unit
        singles = {p for paths, _ in UNITS.values() for p in paths if os.path.isfile(self.path(p))}
        for name, (paths, headers) in UNITS.items():
            found = []
            for p in paths:
                found += self._sources(p, singles)
            if headers and os.path.isdir(self.path("include/qekit/" + headers)):
                found += self._sources("include/qekit/" + headers, singles)
            if any(os.path.exists(self.path(p)) for p in paths):
                self.files[name] = sorted(set(found))
                for f in self.files[name]:
                    self.owner[f] = name
        self.header_owner = {h: name for name, (_, h) in UNITS.items() if h and name in self.files}
        self.header_known = {h: name for name, (_, h) in UNITS.items() if h}

    def path(self, rel):
        return os.path.join(self.root, rel)

    def _sources(self, rel, singles):
        full = self.path(rel)
        if os.path.isfile(full):
            return [rel] if rel.endswith(CXX_SUFFIXES) else []
        out = []
        for top, dirs, names in os.walk(full):
            dirs.sort()
            for f in names:
                r = os.path.relpath(os.path.join(top, f), self.root).replace(os.sep, "/")
                if f.endswith(CXX_SUFFIXES) and r not in singles:
                    out.append(r)
        return out

    def units(self):
        return [u for u in [n for names in LAYERS for n in names] + FACES if u in self.files]

    def includes(self):
        """[(unit, file, line, included path, included unit or None)] of every
        #include of another unit's header (or of an unknown qekit/<x>/)."""
        out = []
        for unit in self.units():
            for f in self.files[unit]:
                with open(self.path(f), encoding="utf-8", errors="replace") as fh:
                    code, _ = scan(fh.read())
                for m in INCLUDE.finditer(code):
                    target = m.group(2).strip()
                    line = code.count("\n", 0, m.start()) + 1
                    to = self._target(f, m.group(1), target)
                    if to is False or to == unit:
                        continue
                    out.append((unit, f, line, target, to))
        return out

    def _target(self, f, quote, target):
        """The unit a header belongs to; None for qekit/<x>/ of no unit; False
        for a header outside every unit (the system's, a private one)."""
        parts = target.split("/")
        if parts[0] == "qekit" and len(parts) >= 3:
            return self.header_known.get(parts[1])
        if quote == '"':
            rel = os.path.normpath(os.path.join(os.path.dirname(f), target)).replace(os.sep, "/")
            if rel in self.owner:
                return self.owner[rel]
        return False

    def edges(self):
        """{(from, to): count} of the includes between present units."""
        out = {}
        for unit, _, _, _, to in self.includes():
            if to is not None and to in self.files:
                out[(unit, to)] = out.get((unit, to), 0) + 1
        return out


# ---------------------------------------------------------------------------
# Checks


def violations(tree):
    out = []
    first = {}  # (from, to) -> "file:line" of its first include
    for unit, f, line, target, to in tree.includes():
        where = "%s:%d" % (f, line)
        if to is None:
            out.append("%s: %s includes %s, of no library or face in scripts/layers.py" % (where, unit, target))
            continue
        first.setdefault((unit, to), where)
        if is_face(unit) and is_face(to):
            out.append("%s: the face %s includes %s of the face %s" % (where, unit, target, to))
        elif not is_face(unit) and layer_of(to) > layer_of(unit):
            kind = "the face" if is_face(to) else "a higher layer,"
            out.append("%s: the library %s includes %s of %s %s" % (where, unit, target, kind, to))
    for (a, b), where in sorted(first.items()):
        if a < b and (b, a) in first and layer_of(a) == layer_of(b) and not is_face(a):
            out.append(
                "%s: %s and %s include each other (%s at %s)" % (where, a, b, b, first[(b, a)])
            )
    return out


def option_spellings(tree, folders):
    """One line per string literal starting with "--" and a letter in the
    C++ sources of each folder and in include/qekit/<its name>/."""
    out = []
    for folder in folders:
        rel = os.path.relpath(os.path.abspath(os.path.join(tree.root, folder)), tree.root).replace(os.sep, "/")
        if not os.path.isdir(tree.path(rel)):
            raise SystemExit("scripts/layers.py: --no-option-spellings: no folder %s in %s" % (folder, tree.root))
        paths = [rel]
        headers = "include/qekit/" + os.path.basename(rel.rstrip("/"))
        if os.path.isdir(tree.path(headers)):
            paths.append(headers)
        for p in paths:
            for f in sorted(tree._sources(p, set())):
                with open(tree.path(f), encoding="utf-8", errors="replace") as fh:
                    _, literals = scan(fh.read())
                for line, s in literals:
                    if OPTION.match(s):
                        out.append(
                            '%s:%d: the option spelling "%s" in a library: name the field, the face spells it'
                            % (f, line, s)
                        )
    return out


# ---------------------------------------------------------------------------
# Text summary


def summary(tree):
    edges = tree.edges()
    lines = ["qekit's layers, from %s (lowest first; A -> B: A includes B's headers)" % tree.root]
    rows = [("layer %d" % i, names) for i, names in enumerate(LAYERS)] + [("faces", FACES)]
    for title, names in rows:
        present = [n for n in names if n in tree.files]
        if not present:
            continue
        lines.append("%s: %s" % (title, ", ".join(present)))
        for n in present:
            to = sorted((b, c) for (a, b), c in edges.items() if a == n)
            deps = ", ".join("%s (%d)" % (b, c) for b, c in to) if to else "nothing"
            lines.append("  %-12s %3d files -> %s" % (n, len(tree.files[n]), deps))
    absent = [n for n in [m for names in LAYERS for m in names] + FACES if n not in tree.files]
    if absent:
        lines.append("absent: " + ", ".join(absent))
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------
# The figure

BOX_W, BOX_H, GAP, ROW = 128, 36, 44, 96
LEFT, TOP = 112, 24


def layout(tree):
    """The rows (faces on top) and each present unit's box (x, y)."""
    rows = [("faces", [n for n in FACES if n in tree.files])]
    for i in reversed(range(len(LAYERS))):
        present = [n for n in LAYERS[i] if n in tree.files]
        if present:
            rows.append(("layer %d" % i, present))
    widest = max(len(names) for _, names in rows)
    width = LEFT + widest * (BOX_W + GAP) + GAP
    boxes = {}
    for r, (_, names) in enumerate(rows):
        span = len(names) * BOX_W + (len(names) - 1) * GAP
        x0 = LEFT + (widest * (BOX_W + GAP) + GAP - span) / 2
        for k, n in enumerate(names):
            boxes[n] = (x0 + k * (BOX_W + GAP), TOP + r * ROW, r)
    return rows, boxes, width, TOP + (len(rows) - 1) * ROW + BOX_H + 20


def spread(count, k, lo, hi):
    """The k-th of count points spread evenly inside [lo, hi]."""
    return lo + (hi - lo) * (k + 1) / (count + 1)


def arrow(d, a, b, count):
    """An arrow along the path d, titled with the includes it stands for."""
    return (
        '<path d="%s" fill="none" stroke="#445" stroke-width="1.3" marker-end="url(#arrow)">'
        "<title>%s \u2192 %s: %d include%s</title></path>" % (d, escape(a), escape(b), count, "" if count == 1 else "s")
    )


def svg(tree):
    rows, boxes, width, height = layout(tree)
    edges = sorted(tree.edges().items(), key=lambda e: (boxes[e[0][0]][2], boxes[e[0][0]][0], boxes[e[0][1]][0]))
    # Each box's arrows leave its bottom (enter its top) spread in the order of
    # the other end's position, so that they do not cross at the box.
    down = [e for e in edges if boxes[e[0][0]][2] != boxes[e[0][1]][2]]
    side = [e for e in edges if boxes[e[0][0]][2] == boxes[e[0][1]][2]]
    out_of, into = {}, {}
    for (a, b), _ in down:
        out_of.setdefault(a, []).append(b)
        into.setdefault(b, []).append(a)
    for a in out_of:
        out_of[a].sort(key=lambda b: boxes[b][0])
    for b in into:
        into[b].sort(key=lambda a: boxes[a][0])
    # Gaps between the boxes of each row, where a longer arrow passes.
    gaps = {}
    for r, (_, names) in enumerate(rows):
        xs = [boxes[n][0] for n in names]
        g = [xs[0] - GAP / 2] + [x + BOX_W + GAP / 2 for x in xs[:-1]] + [xs[-1] + BOX_W + GAP / 2]
        gaps[r] = g
    used = {}
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
        'font-family="sans-serif" font-size="13">' % (width, height + 40, width, height + 40),
        "<title>qekit: libraries and faces by layer; an arrow A to B: A includes B's headers</title>",
        '<defs><marker id="arrow" viewBox="0 0 10 10" refX="10" refY="5" markerWidth="7" markerHeight="7" '
        'orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z" fill="#445"/></marker></defs>',
        '<rect x="0" y="0" width="%d" height="%d" fill="white"/>' % (width, height + 40),
    ]
    for r, (title, _) in enumerate(rows):
        y = TOP + r * ROW
        parts.append(
            '<rect x="8" y="%g" width="%d" height="%d" fill="%s"/>'
            % (y - 14, width - 16, BOX_H + 28, "#f3f0e6" if title == "faces" else ("#eef3f8" if r % 2 else "#f7f9fb"))
        )
        parts.append('<text x="16" y="%g" fill="#556">%s</text>' % (y + BOX_H / 2 + 5, escape(title)))
    for (a, b), count in down:
        xa, ya, ra = boxes[a]
        xb, yb, rb = boxes[b]
        x1 = spread(len(out_of[a]), out_of[a].index(b), xa, xa + BOX_W)
        y1 = ya + BOX_H
        x2 = spread(len(into[b]), into[b].index(a), xb, xb + BOX_W)
        y2 = yb
        points = [(x1, y1)]
        for r in range(ra + 1, rb):  # through the nearest gap of each row between
            t = (r - ra) / (rb - ra)
            want = x1 + t * (x2 - x1)
            g = min(range(len(gaps[r])), key=lambda k: (abs(gaps[r][k] - want), k))
            k = used.get((r, g), 0)
            used[(r, g)] = k + 1
            gx = gaps[r][g] + (k % 5 - 2) * 5
            y = TOP + r * ROW
            points += [(gx, y - 6), (gx, y + BOX_H + 6)]
        points.append((x2, y2))
        d = "M%.1f,%.1f" % points[0]
        for (px, py), (qx, qy) in zip(points, points[1:]):
            if abs(qx - px) < 0.05 and qy - py <= BOX_H + 12:
                d += " L%.1f,%.1f" % (qx, qy)
            else:
                h = (qy - py) / 2
                d += " C%.1f,%.1f %.1f,%.1f %.1f,%.1f" % (px, py + h, qx, qy - h, qx, qy)
        parts.append(arrow(d, a, b, count))
    for (a, b), count in side:
        xa, ya, _ = boxes[a]
        xb, _, _ = boxes[b]
        y = ya + BOX_H / 2 + (6 if xa < xb else -6)
        x1, x2 = (xa + BOX_W, xb) if xa < xb else (xa, xb + BOX_W)
        parts.append(arrow("M%.1f,%.1f L%.1f,%.1f" % (x1, y, x2, y), a, b, count))
    for n, (x, y, _) in sorted(boxes.items(), key=lambda kv: (kv[1][2], kv[1][0])):
        face = is_face(n)
        parts.append(
            '<g><rect x="%g" y="%g" width="%d" height="%d" rx="6" fill="%s" stroke="%s" stroke-width="1.2"/>'
            '<text x="%g" y="%g" text-anchor="middle">%s</text></g>'
            % (x, y, BOX_W, BOX_H, "#fff4d6" if face else "#dde8f5", "#a07a20" if face else "#3a5f8f",
               x + BOX_W / 2, y + BOX_H / 2 + 5, escape(n))
        )
    parts.append(
        '<text x="16" y="%d" fill="#556">An arrow A \u2192 B: A includes headers of B. A library includes its own '
        "layer or lower ones; no face includes another.</text>" % (height + 20)
    )
    parts.append(
        '<text x="16" y="%d" fill="#556" font-size="11">Drawn by scripts/layers.py from the source tree.</text>'
        % (height + 34)
    )
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


# ---------------------------------------------------------------------------


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(prog="scripts/layers.py", description=__doc__.split("\n")[0])
    p.add_argument("--root", default=os.path.dirname(here), help="the top folder of the source tree")
    p.add_argument("--svg", metavar="FILE", help="where to write the figure (default ROOT/docs/layers.svg)")
    p.add_argument("--summary", action="store_true", help="print the text summary only, write no figure")
    p.add_argument("--check", action="store_true", help="report includes that break the layers; no figure")
    p.add_argument("--no-option-spellings", nargs="+", metavar="DIR",
                   help="report option literals in these library folders; no figure")
    args = p.parse_args(argv)
    if not os.path.isdir(args.root):
        p.error("--root: no folder %s" % args.root)
    tree = Tree(args.root)
    if args.check or args.no_option_spellings:
        found = []
        if args.check:
            found += violations(tree)
        if args.no_option_spellings:
            found += option_spellings(tree, args.no_option_spellings)
        for v in found:
            print(v)
        if found:
            return 1
        checked = []
        if args.check:
            checked.append("%d libraries and faces keep their layers" % len(tree.units()))
        if args.no_option_spellings:
            checked.append("no option spelling in " + ", ".join(args.no_option_spellings))
        print("scripts/layers.py: " + "; ".join(checked))
        return 0
    sys.stdout.write(summary(tree))
    if not args.summary:
        target = args.svg or os.path.join(tree.root, "docs", "layers.svg")
        with open(target, "w", encoding="utf-8", newline="\n") as fh:
            fh.write(svg(tree))
        print("figure: %s" % target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
