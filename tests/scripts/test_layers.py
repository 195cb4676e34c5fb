"""scripts/layers.py on small trees written here: the includes it must find
and those it must not (comments, private headers), the layer rules, the option
literals of a library folder, and the figure's boxes and arrows.

Run: python3 tests/scripts/test_layers.py (Python 3 standard library only)."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "layers.py")


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(textwrap.dedent(text).lstrip("\n"))


def run(root, *args):
    r = subprocess.run(
        [sys.executable, SCRIPT, "--root", root, *args], capture_output=True, text=True, check=False
    )
    return r.returncode, r.stdout.splitlines(), r.stderr


# A tree that keeps the layers: every kind of allowed include, and includes
# the script must not count (a comment, a block comment, a system header, a
# private header of the same folder).
CLEAN = {
    "numerics/Quad.cpp": '#include "qekit/numerics/Quad.h"\n#include <cmath>\n',
    "include/qekit/numerics/Quad.h": "#pragma once\n",
    "datapath/Path.cpp": '#include "qekit/datapath/Path.h"\n',
    "include/qekit/datapath/Path.h": "#pragma once\n",
    "dataqe/DataQE.cpp": '#include "qekit/dataqe/DataQE.h"\n',
    "include/qekit/dataqe/DataQE.h": "#pragma once\n",
    "dataqe/Test.cpp": '#include "qekit/dataqe/DataQE.h"\n',
    "model/Elastic.cpp": """
        // #include "qekit/compute/Tables.h" is not included: a comment
        /* and neither is
        #include "qekit/confront/Fit.h" */
        #include "Private.h"
        #include "qekit/model/Elastic.h"
        #include "qekit/numerics/Quad.h"
        """,
    "model/Private.h": "#pragma once\n",
    "include/qekit/model/Elastic.h": '#pragma once\n#include "qekit/numerics/Quad.h"\n',
    "compute/Tables.cpp": '#include "qekit/model/Elastic.h"\n#include "qekit/compute/Tables.h"\n',
    "include/qekit/compute/Tables.h": "#pragma once\n",
    "confront/Fit.cpp": '#include "qekit/compute/Tables.h"\n#include "qekit/dataqe/DataQE.h"\n',
    "testkit/TestKit.cpp": '#include "qekit/model/Elastic.h"\n',
    "apps/qe_tables/Cli.cpp": '#include "Cli.h"\n#include "qekit/confront/Fit.h"\n',
    "apps/qe_tables/Cli.h": "#pragma once\n",
    "python/src/module.cpp": '#include "qekit/compute/Tables.h"\n#include "qekit/datapath/Path.h"\n',
}

CLEAN_EDGES = {
    ("model", "numerics"),
    ("compute", "model"),
    ("confront", "compute"),
    ("confront", "dataqe"),
    ("dataqe_test", "dataqe"),
    ("testkit", "model"),
    ("qe_tables", "confront"),
    ("python", "compute"),
    ("python", "datapath"),
}


class Layers(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_tree_that_keeps_its_layers_passes(self):
        write_tree(self.root, CLEAN)
        rc, out, _ = run(self.root, "--check")
        self.assertEqual(rc, 0, out)
        self.assertEqual(len(out), 1)

    def test_each_broken_rule_is_one_line_naming_file_and_line(self):
        broken = dict(CLEAN)
        broken.update(
            {
                # a public header of a lower layer including a higher one
                "include/qekit/model/Elastic.h": '#pragma once\n#include "qekit/numerics/Quad.h"\n'
                '#include "qekit/compute/Tables.h"\n',
                # a library including a face's folder by a relative path
                "numerics/Quad.cpp": '#include "qekit/numerics/Quad.h"\n\n#include "../apps/qe_tables/Cli.h"\n',
                # a face including another face
                "python/src/module.cpp": '#include "qekit/compute/Tables.h"\n'
                '  #  include "../../apps/qe_tables/Cli.h"\n',
                # a header folder of no library
                "testkit/TestKit.cpp": '#include "qekit/model/Elastic.h"\n#include <qekit/plots/Plot.h>\n',
                # two libraries of one layer including each other
                "compute/Tables.cpp": '#include "qekit/model/Elastic.h"\n#include "qekit/compute/Tables.h"\n'
                '#include "qekit/confront/Fit.h"\n',
                "include/qekit/confront/Fit.h": "#pragma once\n",
            }
        )
        write_tree(self.root, broken)
        rc, out, _ = run(self.root, "--check")
        self.assertEqual(rc, 1)
        where = sorted(line.split(": ")[0] for line in out)
        self.assertEqual(
            where,
            sorted(
                [
                    "include/qekit/model/Elastic.h:3",
                    "numerics/Quad.cpp:3",
                    "python/src/module.cpp:2",
                    "testkit/TestKit.cpp:2",
                    "compute/Tables.cpp:3",
                ]
            ),
            out,
        )
        text = "\n".join(out)
        self.assertIn("model includes qekit/compute/Tables.h of a higher layer, compute", text)
        self.assertIn("numerics includes ../apps/qe_tables/Cli.h of the face qe_tables", text)
        self.assertIn("the face python includes ../../apps/qe_tables/Cli.h of the face qe_tables", text)
        self.assertIn("qekit/plots/Plot.h, of no library or face", text)
        self.assertIn("compute and confront include each other (confront at confront/Fit.cpp:1)", text)

    def test_a_missing_folder_is_absent_not_an_error(self):
        # fields/ and fit/ are absent from CLEAN; a later fit/ that includes its
        # layer's lower neighbours passes, one that a compute file includes fails.
        tree = dict(CLEAN)
        tree["fit/Fitter.cpp"] = '#include "qekit/confront/Fit.h"\n#include "qekit/model/Elastic.h"\n'
        tree["include/qekit/fit/Fitter.h"] = "#pragma once\n"
        write_tree(self.root, tree)
        self.assertEqual(run(self.root, "--check")[0], 0)
        rc, out, _ = run(self.root, "--summary")
        self.assertEqual(rc, 0)
        self.assertIn("absent: fields", out)
        write_tree(self.root, {"compute/Uses.cpp": '#include "qekit/fit/Fitter.h"\n'})
        rc, out, _ = run(self.root, "--check")
        self.assertEqual((rc, [line.split(": ")[0] for line in out]), (1, ["compute/Uses.cpp:1"]))

    def test_the_figure_has_a_box_per_present_folder_and_an_arrow_per_dependency(self):
        write_tree(self.root, CLEAN)
        target = os.path.join(self.root, "figure.svg")
        rc, _, err = run(self.root, "--svg", target)
        self.assertEqual(rc, 0, err)
        svg = ET.parse(target).getroot()
        ns = "{http://www.w3.org/2000/svg}"
        boxes = {g.find(ns + "text").text for g in svg.iter(ns + "g")}
        self.assertEqual(
            boxes,
            {"numerics", "datapath", "dataqe", "model", "compute", "confront", "testkit", "dataqe_test",
             "qe_tables", "python"},
        )
        arrows = set()
        for path in svg.iter(ns + "path"):
            title = path.find(ns + "title")
            if title is not None:
                a, rest = title.text.split(" \u2192 ")
                arrows.add((a, rest.split(":")[0]))
        self.assertEqual(arrows, CLEAN_EDGES)
        # The same tree gives the same file: the committed figure can be redrawn.
        with open(target, encoding="utf-8") as fh:
            first = fh.read()
        run(self.root, "--svg", target)
        with open(target, encoding="utf-8") as fh:
            self.assertEqual(fh.read(), first)


class OptionSpellings(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_literals_are_found_and_nothing_else(self):
        # (line, text); the lines marked flag must be reported, no other.
        lines = [
            ('const char* a = "--pf";', True),
            ('const char* b = "--";', False),  # no letter
            ('const char* c = "-p";', False),
            ('const char* d = "--1";', False),
            ('// "--pf" in a comment', False),
            ('/* "--pf" */ int e = 1;', False),
            ('std::string f = R"(--nuclear rfg)";', True),
            ('std::string g = R"x(a)" "--ok)x";', False),  # inside the raw string: not a literal's start
            ("char h = '\"'; const char* i = \"--gep\";", True),  # a quote as a character
            ('const char* j = "a \\" --pf";', False),  # escaped quote: one literal, not starting with --
            ("long k = 1'000; const char* l = \"--axial\";", True),  # digit separators
            ('const char* m = "field p_F";', False),
            ('auto n = u8"--E-B";', True),
        ]
        source = "\n".join(text for text, _ in lines) + "\n"
        write_tree(
            self.root,
            {
                "model/Lib.cpp": source,
                "include/qekit/model/Lib.h": '#pragma once\n\ninline const char* o = "--kappa";\n',
                "model/notes.txt": '"--not-a-source"\n',
                "compute/Other.cpp": 'const char* p = "--pf";\n',  # not among the folders asked for
            },
        )
        rc, out, _ = run(self.root, "--no-option-spellings", "model")
        self.assertEqual(rc, 1)
        expected = ["model/Lib.cpp:%d" % (k + 1) for k, (_, flag) in enumerate(lines) if flag]
        expected.append("include/qekit/model/Lib.h:3")
        self.assertEqual(sorted(line.split(": ")[0] for line in out), sorted(expected), out)
        self.assertTrue(any('"--nuclear rfg"' in line for line in out), out)

    def test_clean_folders_pass_and_a_missing_one_is_an_error(self):
        write_tree(self.root, {"model/Lib.cpp": 'const char* a = "p_F";\n', "numerics/Q.cpp": "int q;\n"})
        rc, out, _ = run(self.root, "--no-option-spellings", "model", "numerics")
        self.assertEqual(rc, 0, out)
        rc, _, err = run(self.root, "--no-option-spellings", "model", "fields")
        self.assertNotEqual(rc, 0)
        self.assertIn("no folder fields", err)


if __name__ == "__main__":
    unittest.main()
