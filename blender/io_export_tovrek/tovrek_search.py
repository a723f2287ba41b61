# Which tovrek the add-on runs: the one set in its preferences, else the one
# its zip carries beside its files, else one on PATH; each only when it
# answers the add-on's own version, since an older tovrek would take the
# options the add-on passes for file names. Plain Python.

import os
import shutil
import subprocess

from .errors import TovrekError

NOT_FOUND = "tovrek was not found: set its path in the add-on's preferences"
NAMES = ("tovrek.exe", "tovrek") if os.name == "nt" else ("tovrek",)


def run_options(os_name=os.name):
    """What subprocess needs to run tovrek: on Windows, no console window."""
    return {"creationflags": 0x08000000} if os_name == "nt" else {}  # CREATE_NO_WINDOW


def version_of(program):
    """The version `program --version` answers, as "0.9.0", or None where it
    answers none (a tovrek older than the option, or no tovrek at all)."""
    try:
        done = subprocess.run([program, "--version"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=20, **run_options())
    except (OSError, subprocess.SubprocessError):
        return None
    words = done.stdout.decode("utf-8", "replace").split()
    return words[1] if done.returncode == 0 and len(words) == 2 and words[0] == "tovrek" else None


def answers(version):
    return "answers version %s" % version if version else "answers no version"


def runnable(path, user_folder, chmod=os.chmod):
    """`path`, able to run: a zip installs its files without their executable
    bit, which is given back here; where it cannot be, in a folder that
    cannot be written, a copy in `user_folder` runs instead."""
    if os.name == "nt" or os.access(path, os.X_OK):
        return path
    mode = os.stat(path).st_mode | 0o111
    try:
        chmod(path, mode)
        return path
    except OSError:
        os.makedirs(user_folder, exist_ok=True)
        copy = os.path.join(user_folder, os.path.basename(path))
        shutil.copyfile(path, copy)
        chmod(copy, mode)
        return copy


def find_tovrek(configured, beside, want, user_folder, search_path=None, chmod=os.chmod):
    """The tovrek to run, and a warning for each other one that answers
    another version.

    `configured` is the path set in the preferences (a failing one is an
    error), `beside` the add-on's folder, `want` the add-on's version,
    `user_folder` where a copy may go, `search_path` the PATH to search
    (None: the process's)."""
    if configured:
        if not os.path.isfile(configured):
            raise TovrekError("the tovrek set in the add-on's preferences, %s, is not a file" % configured)
        version = version_of(runnable(configured, user_folder, chmod))
        if version != want:
            raise TovrekError("the tovrek set in the add-on's preferences, %s, %s; the add-on needs tovrek %s"
                              % (configured, answers(version), want))
        return configured, []
    candidates = [os.path.join(beside, name) for name in NAMES if os.path.isfile(os.path.join(beside, name))]
    on_path = shutil.which("tovrek", path=search_path)
    if on_path:
        candidates.append(on_path)
    # Each candidate is asked, so that a stale tovrek is named wherever it stands.
    chosen, warnings = None, []
    for candidate in candidates:
        program = runnable(candidate, user_folder, chmod)
        version = version_of(program)
        if version == want:
            chosen = chosen or program
        else:
            warnings.append("did not use the tovrek at %s: it %s, and the add-on needs tovrek %s"
                            % (candidate, answers(version), want))
    if chosen is None:
        raise TovrekError(NOT_FOUND + ("" if not warnings else " (" + "; ".join(warnings) + ")"))
    return chosen, warnings
