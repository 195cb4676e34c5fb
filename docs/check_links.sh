#!/bin/sh
# Checks that every relative link and image in README.md and docs/*.md names an
# existing file, and that every #anchor names a heading of the page it points
# to (GitHub's heading slugs).  Run from the repository's top folder:
#   docs/check_links.sh
# Prints each broken link and exits 1 if there is one.
exec python3 - "$@" <<'PY'
import glob, os, re, sys

def slugs(path):
    out, fence = set(), False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            fence = not fence
        if fence or not line.startswith("#"):
            continue
        text = line.lstrip("#").strip().lower()
        text = re.sub(r"[^\w\- ]", "", text)
        out.add(text.replace(" ", "-"))
    return out

bad = 0
for page in ["README.md"] + sorted(glob.glob("docs/*.md")):
    text = open(page, encoding="utf-8").read()
    text = re.sub(r"```.*?```", "", text, flags=re.S)  # no links inside code blocks
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue  # http:, https:, mailto:
        path, _, anchor = target.partition("#")
        file = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(file):
            print(f"{page}: {target}: no file {file}")
            bad += 1
        elif anchor and file.endswith(".md") and anchor not in slugs(file):
            print(f"{page}: {target}: no heading #{anchor} in {file}")
            bad += 1
print(f"docs/check_links.sh: {'%d broken links' % bad if bad else 'all links resolve'}")
sys.exit(1 if bad else 0)
PY
