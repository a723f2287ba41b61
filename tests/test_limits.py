"""tovrek and its Blender add-on state the room file's bounds, the level
editor's limits and the words of the limit warnings each in their own
language: driver/limits.h and the add-on's limits.py. Both must say the same.

Plain Python: runs with python3 alone, no Blender.
"""
import os
import re
import unittest

from plain_addon import ROOT, addon_module

limits = addon_module("limits")

HEADER = os.path.join(ROOT, "driver", "limits.h")


def header_constants():
    """Every constant of the header: its name and its value, as Python takes it."""
    with open(HEADER, encoding="utf-8") as f:
        header = f.read()
    string = r'"(?:[^"\\]|\\.)*"'
    statement = re.compile(r"constexpr (?:int32_t (\w+) = (-?\d+)|char (\w+)\[\] =\s*((?:%s\s*)+)"
                           r"|const char\* (\w+)\[\] = \{((?:\s*%s,?)*)\s*\});" % (string, string))

    def text(literal):
        return literal[1:-1].encode().decode("unicode_escape")

    constants = {}
    for match in statement.finditer(header):
        if match[1]:
            constants[match[1]] = int(match[2])
        elif match[3]:
            constants[match[3]] = "".join(text(p) for p in re.findall(string, match[4]))
        else:
            constants[match[5]] = tuple(text(p) for p in re.findall(string, match[6]))
    if len(constants) != header.count("constexpr"):
        raise AssertionError("driver/limits.h has a constant this test cannot read")
    return constants


class Limits(unittest.TestCase):
    def test_the_header_and_the_module_state_the_same_names_and_values(self):
        cpp = header_constants()
        python = {name: value for name, value in vars(limits).items() if name.isupper()}
        self.assertGreaterEqual(len(cpp), 8)
        self.assertEqual(python, cpp)


if __name__ == "__main__":
    unittest.main()
