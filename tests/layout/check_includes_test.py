#!/usr/bin/env python3
"""Cases of scripts/check-includes on small trees of its own: each rule it holds is broken once,
and the tree it passes is shown too, so a rule that stopped being checked fails here."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes"


def check(files):
    """Runs the check over a tree holding files (path -> text); returns (status, output)."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        pathlib.Path(root, "tests").mkdir(exist_ok=True)
        done = subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckIncludes(unittest.TestCase):
    def test_a_tree_whose_includes_point_down_passes(self):
        status, output = check({
            "src/base/file_ops.h": "#pragma once\n",
            "src/storage/table.h": '#include "base/file_ops.h"\n',
            "src/screen/screen.h": '#include "base/file_ops.h"\n',
            "src/runtime/runtime.h": '#include "storage/table.h"\n#include "screen/screen.h"\n',
            "src/app/app.h": '#include "runtime/runtime.h"\n#include "storage/table.h"\n',
            "src/screen/ncurses_terminal.cpp": "#include <curses.h>\n",
        })
        self.assertEqual((status, output), (0, ""))

    def test_each_broken_rule_is_named(self):
        cases = [
            ("src/storage/table.cpp", '#include "screen/screen.h"\n', "includes screen/screen.h"),
            ("src/storage/table.cpp", '#include "printing/printer.h"\n', "includes printing/printer.h"),
            ("src/exchange/vcard.cpp", '#include "screen/keys.h"\n', "includes screen/keys.h"),
            ("src/exchange/vcard.cpp", '#include "storage/table.h"\n', "includes storage/table.h"),
            ("src/base/clock.cpp", '#include "storage/table.h"\n', "includes storage/table.h"),
            ("src/storage/table.cpp", '#include "app/app.h"\n', "includes app/app.h"),
            ("src/app/app.cpp", '#include "menus/main_menu.h"\n', "includes menus/main_menu.h"),
            ("src/storage/table.cpp", "#include <curses.h>\n", "includes <curses.h>"),
            ("src/app/app.cpp", '#include "support/app_harness.h"\n', "includes the test harness"),
            ("src/lost/thing.cpp", "\n", "has no place in the layer list"),
        ]
        for name, text, said in cases:
            with self.subTest(file=name, include=text.strip()):
                status, output = check({name: text})
                self.assertEqual(status, 1, output)
                self.assertIn(said, output)


if __name__ == "__main__":
    unittest.main()
