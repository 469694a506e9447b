#!/usr/bin/env python3
"""Drives check_module_edges.py over small trees written to a temporary folder."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_module_edges.py")
REAL_TABLE = os.path.join(HERE, "module-edges.txt")

sys.path.insert(0, HERE)
import check_module_edges  # noqa: E402


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def problems_in(files, table=None, links=None):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        table_path = os.path.join(root, "cmake", "module-edges.txt")
        os.makedirs(os.path.dirname(table_path), exist_ok=True)
        if table is None:
            with open(REAL_TABLE, encoding="utf-8") as src, open(table_path, "w", encoding="utf-8") as dst:
                dst.write(src.read())
        else:
            with open(table_path, "w", encoding="utf-8") as f:
                f.write(table)
        links_path = None
        if links is not None:
            links_path = os.path.join(root, "module-links.txt")
            with open(links_path, "w", encoding="utf-8") as f:
                f.write(links)
        return check_module_edges.check(root, table_path, links_path)


class RepositoryTable(unittest.TestCase):
    """The repository's own table over planted includes."""

    def test_includes_against_the_table(self):
        cases = [
            # (file, its text, offending line or None when allowed)
            ("design/Planted.h", '#include "core/Defaults.h"\n', 'design/Planted.h:1: #include "core/Defaults.h"'),
            ("design/Planted.cpp", '#include <core/Fmt.h>\n', "design/Planted.cpp:1: #include <core/Fmt.h>"),
            ("chart/ui/Canvas.cpp", '#include "core/TerminalModel.h"\n', None),  # ui -> render -> ... -> core
            ("chart/model/Candles.h", '#include "chart/render/ChartColors.h"\n',
             'chart/model/Candles.h:1: #include "chart/render/ChartColors.h"'),
            ("chart/render/Grid.cpp", "#include \"design/Palette.h\"\n", None),
            ("chart/pane/Pane.cpp", '#include "chart/sheets/DrawingStyleSheet.h"\n', None),  # pane -> ui -> sheets
            ("chart/ui/Layer.cpp", '#include "chart/pane/ChartPane.h"\n',
             'chart/ui/Layer.cpp:1: #include "chart/pane/ChartPane.h"'),
            ("chart/sheets/Sheet.cpp", '#include "chart/ui/ChartCanvas.h"\n',
             'chart/sheets/Sheet.cpp:1: #include "chart/ui/ChartCanvas.h"'),
            ("trading/TerminalPanel.cpp", '#include "accounts/AccountStrip.h"\n', None),
            ("accounts/AccountStrip.cpp", '#include "trading/OrderEntry.h"\n',
             'accounts/AccountStrip.cpp:1: #include "trading/OrderEntry.h"'),
            ("runtime/capi/Capi.cpp", '#include "runtime/std/Hosts.h"\n', None),  # capi -> format -> vm -> std
            ("runtime/std/Hosts.cpp", '#include "runtime/vm/Value.h"\n',
             'runtime/std/Hosts.cpp:1: #include "runtime/vm/Value.h"'),
            ("runtime/vm/Value.cpp", '#include "core/Fmt.h"\n', 'runtime/vm/Value.cpp:1: #include "core/Fmt.h"'),
            ("core/Fmt.cpp", '#include "app/RootView.h"\n', 'core/Fmt.cpp:1: #include "app/RootView.h"'),
            ("app/RootView.cpp", '#include "chart/pane/ChartPane.h"\n#include "runtime/vm/Value.h"\n', None),
            ("core/Fmt.cpp", '#include "tools/sim-platform/SimPlatform.h"\n',
             'core/Fmt.cpp:1: #include "tools/sim-platform/SimPlatform.h"'),
            ("core/Fmt.cpp", '#include "../design/Palette.h"\n', 'core/Fmt.cpp:1: #include "../design/Palette.h"'),
            ("core/Fmt.cpp", "#include <QtCore/QString>\n#include <gtest/gtest.h>\n#include <cmath>\n", None),
            ("tests/core/FmtTest.cpp", '#include "app/RootView.h"\n', None),  # tests are no module
        ]
        for rel, text, offending in cases:
            with self.subTest(file=rel, text=text):
                problems = problems_in({rel: text})
                if offending is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertTrue(problems[0].startswith(offending), problems)

    def test_a_header_beside_the_file_belongs_to_its_module(self):
        files = {
            "design/VLTable.cpp": '#include "detail/Fade.h"\n',
            "design/detail/Fade.h": "#pragma once\n",
            "chart/render/Grid.cpp": '#include "Grid.h"\n',
            "chart/render/Grid.h": "#pragma once\n",
        }
        self.assertEqual(problems_in(files), [])

    def test_a_folder_outside_the_table_is_reported(self):
        problems = problems_in({"alerts/AlertList.cpp": "\n", "chart/extra/Thing.cpp": "\n"})
        self.assertEqual(len(problems), 2, problems)
        self.assertIn("alerts/AlertList.cpp: belongs to no module", problems[0])
        self.assertIn("chart/extra/Thing.cpp: belongs to no module", problems[1])


class TableRules(unittest.TestCase):
    def test_tables(self):
        cases = [
            # (table, files, expected problem fragment or None)
            ("a -> b\nb -> c\n", {"a/X.h": '#include "c/Y.h"\n', "c/Y.h": ""}, None),
            ("a -> b\n", {"b/X.h": '#include "a/Y.h"\n', "a/Y.h": ""}, "no edge leads from b to a"),
            ("a -> b\nb -> c\nc -> a\n", {}, "cycle: a -> b -> c -> a"),
            ("a -> a\n", {}, "no edge to itself"),
            ("a => b\n", {}, "expected 'from -> to'"),
            # A name standing for the modules under it, on either side.
            ("g/x\ng/y\ng -> c\nc\n", {"g/y/X.h": '#include "c/Y.h"\n', "c/Y.h": ""}, None),
            ("g/x\ng/y\nc -> g\n", {"c/X.h": '#include "g/x/Y.h"\n', "g/x/Y.h": ""}, None),
            # A module declared alone has no edges.
            ("a\nb\n", {"a/X.h": '#include "b/Y.h"\n', "b/Y.h": ""}, "no edge leads from a to b"),
        ]
        for table, files, expected in cases:
            with self.subTest(table=table):
                problems = problems_in(files, table)
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn(expected, problems[0])


class Links(unittest.TestCase):
    """Each library links the modules it includes, and only those the table allows."""

    def test_links_against_includes_and_table(self):
        files = {
            "chart/render/Grid.cpp": '#include "design/Palette.h"\n',
            "design/Palette.cpp": "\n",
            "core/Fmt.cpp": "\n",
        }
        cases = [
            ("chart/render: design\ndesign:\ncore:\n", None),
            ("chart/render:\ndesign:\n", "chart/render: includes design, but its library does not link it"),
            ("chart/render: design\ndesign: core\n", "design: links core, but no edge leads from design to core"),
            ("chart/render: design\ndesign: tools/sim-platform\n", "design: links tools/sim-platform, which is no module"),
            # Libraries outside the modules, and a module without a library, are not checked.
            ("tests: core design\ndesign:\n", None),
        ]
        for links, expected in cases:
            with self.subTest(links=links):
                problems = problems_in(files, links=links)
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(problems, [expected])


class CommandLine(unittest.TestCase):
    def run_checker(self, files):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            os.makedirs(os.path.join(root, "cmake"))
            with open(REAL_TABLE, encoding="utf-8") as src, \
                    open(os.path.join(root, "cmake", "module-edges.txt"), "w", encoding="utf-8") as dst:
                dst.write(src.read())
            return subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)

    def test_fails_on_a_planted_include_and_passes_without_it(self):
        clean = {"design/Palette.h": "#pragma once\n#include <QColor>\n", "core/Defaults.h": "#pragma once\n"}
        self.assertEqual(self.run_checker(clean).returncode, 0)
        planted = dict(clean, **{"design/Palette.cpp": '#include "design/Palette.h"\n#include "core/Defaults.h"\n'})
        result = self.run_checker(planted)
        self.assertEqual(result.returncode, 1)
        self.assertIn('design/Palette.cpp:2: #include "core/Defaults.h": no edge leads from design to core',
                      result.stdout)


if __name__ == "__main__":
    unittest.main()
