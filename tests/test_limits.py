"""tovrek and its Blender add-on state the room file's bounds, the level
editor's limits and the words of the limit warnings each in their own
language: room/limits.h and the add-on's limits.py. Both must say the same.

Plain Python: runs with python3 alone, no Blender.
"""
import os
import re
import unittest

from plain_addon import ROOT, addon_module

limits = addon_module("limits")

HEADER = os.path.join(ROOT, "room", "limits.h")


def header_constants():
    """Every constant of the header: its name and its value, as Python takes it."""
    constants = {}
    with open(HEADER, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("constexpr"):
                continue
            number = re.fullmatch(r"constexpr int32_t (\w+) = (-?\d+);\n", line)
            text = re.fullmatch(r'constexpr char (\w+)\[\] = "((?:[^"\\]|\\.)*)";\n', line)
            match = number or text
            if match is None:
                raise AssertionError("room/limits.h: a constant this test cannot read: " + line)
            constants[match[1]] = int(match[2]) if number else match[2].encode().decode("unicode_escape")
    return constants


class Limits(unittest.TestCase):
    def test_the_header_and_the_module_state_the_same_names_and_values(self):
        cpp = header_constants()
        python = {name: value for name, value in vars(limits).items() if name.isupper()}
        self.assertGreaterEqual(len(cpp), 8)
        self.assertEqual(python, cpp)


if __name__ == "__main__":
    unittest.main()
