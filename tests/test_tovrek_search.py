"""Which tovrek the add-on runs, found among fake programs that answer
--version as a tovrek of each kind would.

Plain Python: runs with python3 alone, no Blender. POSIX only: the fake
programs are shell scripts.
"""
import os
import shutil
import stat
import tempfile
import unittest

from plain_addon import addon_module

errors = addon_module("errors")
search = addon_module("tovrek_search")

WANT = "0.9.0"


class Search(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tovrek-search-")
        self.addCleanup(shutil.rmtree, self.root)
        self.beside, self.path, self.user = (self.folder(n) for n in ("addon", "bin", "user"))

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def fake(self, folder, answer, mode=0o755, status=0):
        """A program that answers --version with `answer`, as a tovrek of that kind would."""
        path = os.path.join(folder, "tovrek")
        with open(path, "w") as f:
            f.write("#!/bin/sh\necho '%s'\nexit %d\n" % (answer, status))
        os.chmod(path, mode)
        return path

    def find(self, configured="", chmod=os.chmod):
        return search.find_tovrek(configured, self.beside, WANT, self.user, search_path=self.path, chmod=chmod)

    def test_the_preference_then_beside_the_add_on_then_path(self):
        own, on_path = self.fake(self.beside, "tovrek 0.9.0"), self.fake(self.path, "tovrek 0.9.0")
        preferred = self.fake(self.folder("mine"), "tovrek 0.9.0")
        self.assertEqual(self.find(preferred), (preferred, []))
        self.assertEqual(self.find(), (own, []))
        os.remove(own)
        self.assertEqual(self.find(), (on_path, []))

    def test_a_wrong_version_is_not_used_and_named_wherever_it_stands(self):
        stale = self.fake(self.beside, "tovrek 0.8.0")
        old = self.fake(self.folder("old"), "--version: no such option; the options are --textures and --weld",
                        status=1)
        on_path = self.fake(self.path, "tovrek 0.9.0")
        self.assertEqual(self.find(), (on_path, ["did not use the tovrek at %s: it answers version 0.8.0, and the "
                                                 "add-on needs tovrek 0.9.0" % stale]))
        # A stale one on PATH, after the right one beside the add-on, is named too.
        own = self.fake(self.beside, "tovrek 0.9.0")
        stale_on_path = self.fake(self.path, "tovrek 0.8.1")
        self.assertEqual(self.find(), (own, ["did not use the tovrek at %s: it answers version 0.8.1, and the add-on "
                                             "needs tovrek 0.9.0" % stale_on_path]))
        os.remove(stale_on_path)
        self.fake(self.beside, "tovrek 0.8.0")
        with self.assertRaises(errors.TovrekError) as raised:
            self.find()
        self.assertEqual(str(raised.exception), "tovrek was not found: set its path in the add-on's preferences "
                         "(did not use the tovrek at %s: it answers version 0.8.0, and the add-on needs tovrek "
                         "0.9.0)" % stale)
        # Set in the preferences, a wrong one is an error, with its path and its version.
        for program, answer in ((stale, "answers version 0.8.0"), (old, "answers no version")):
            with self.subTest(program):
                with self.assertRaises(errors.TovrekError) as raised:
                    self.find(program)
                self.assertEqual(str(raised.exception), "the tovrek set in the add-on's preferences, %s, %s; the "
                                                        "add-on needs tovrek 0.9.0" % (program, answer))
        with self.assertRaises(errors.TovrekError) as raised:
            self.find(os.path.join(self.root, "none"))
        self.assertEqual(str(raised.exception), "the tovrek set in the add-on's preferences, %s, is not a file"
                         % os.path.join(self.root, "none"))

    def test_only_what_answers_as_tovrek_does_counts(self):
        # A program that answers more words, another name, or fails, is no tovrek of this version;
        # nor is a Windows program on another system.
        for answer, status in (("tovrek 0.9.0 beta", 0), ("blender 0.9.0", 0), ("tovrek 0.9.0", 1)):
            with self.subTest(answer=answer, status=status):
                self.fake(self.beside, answer, status=status)
                with self.assertRaises(errors.TovrekError):
                    self.find()
        os.remove(os.path.join(self.beside, "tovrek"))
        windows = self.fake(self.beside, "tovrek 0.9.0")
        os.rename(windows, windows + ".exe")
        with self.assertRaises(errors.TovrekError) as raised:
            self.find()
        self.assertEqual(str(raised.exception), search.NOT_FOUND)

    def test_nothing_found_says_where_to_set_it(self):
        with self.assertRaises(errors.TovrekError) as raised:
            self.find()
        self.assertEqual(str(raised.exception), "tovrek was not found: set its path in the add-on's preferences")

    def test_a_lost_executable_bit_is_given_back(self):
        own = self.fake(self.beside, "tovrek 0.9.0", mode=0o644)
        self.assertEqual(self.find(), (own, []))
        self.assertTrue(os.stat(own).st_mode & stat.S_IXUSR)

    def test_where_the_folder_cannot_be_written_a_copy_runs(self):
        own = self.fake(self.beside, "tovrek 0.9.0", mode=0o644)

        def chmod(path, mode):
            if os.path.dirname(path) == self.beside:
                raise PermissionError(13, "Permission denied")
            os.chmod(path, mode)

        copy = os.path.join(self.user, "tovrek")
        self.assertEqual(self.find(chmod=chmod), (copy, []))
        self.assertFalse(os.stat(own).st_mode & stat.S_IXUSR)
        self.assertTrue(os.stat(copy).st_mode & stat.S_IXUSR)

    def test_no_console_window_on_windows(self):
        self.assertEqual(search.run_options("nt"), {"creationflags": 0x08000000})
        self.assertEqual(search.run_options("posix"), {})


if __name__ == "__main__":
    unittest.main()
