"""The add-on's plain modules, imported with python3 alone.

They import one another as the package's modules do in Blender, but the
package's own __init__ needs Blender, so it is not run: the package stands
here as a bare namespace over the add-on's folder.
"""
import importlib
import os
import sys
import types

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
ADDON = os.path.join(ROOT, "blender", "io_export_tovrek")


def addon_module(name):
    """The add-on's module `name`, such as "room_check"."""
    if "io_export_tovrek" not in sys.modules:
        package = types.ModuleType("io_export_tovrek")
        package.__path__ = [ADDON]
        sys.modules["io_export_tovrek"] = package
    return importlib.import_module("io_export_tovrek." + name)
