#!/usr/bin/env python3
"""scripts/check-file-writes on a small tree of its own (file_writes/): it names every call
marked "expect: <rule>" there, by that rule, and no other; it names every wrong mark
("expect: mark"); it passes over tests/ and bench/; and calls listed as left to their owners
are listed, not failed.

Usage: check_file_writes_test.py CHECK FIXTURE"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

check, fixture = sys.argv[1], sys.argv[2]
failed = []


def run(root):
    result = subprocess.run([sys.executable, check, "--root", root], capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def expected(root):
    wanted = set()
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.relpath(os.path.join(directory, name), root)
            if not path.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(root, path), encoding="utf-8") as f:
                for number, line in enumerate(f, start=1):
                    m = re.search(r"expect: ([\w-]+)", line)
                    if m:
                        wanted.add((path, number, m.group(1)))
    return wanted


def named(stderr):
    found = set()
    for line in stderr.splitlines():
        m = re.match(r"(\S+):(\d+): (?:.*\[([\w-]+)\]: |'file-door)", line)
        if m:
            found.add((m.group(1), int(m.group(2)), m.group(3) or "mark"))
    return found


status, out, err = run(fixture)
if status != 1:
    failed.append(f"the check passed a tree of wrong calls (exit {status})")
wanted, found = expected(fixture), named(err)
for missed in sorted(wanted - found):
    failed.append("not named: %s:%d [%s]" % missed)
for extra in sorted(found - wanted):
    failed.append("named, but no such call: %s:%d [%s]" % extra)
if not any(path.startswith("options/") for path, _, _ in found):
    failed.append("nothing named at all")

# Calls left to the owners of their files: listed, not failed; a line of the list that is
# found no more is said.
with tempfile.TemporaryDirectory() as root:
    tree = os.path.join(root, "tree")
    shutil.copytree(fixture, tree)
    for wrong_marks in ("platform/Marks.cpp", "unload/NoWriter.cpp"):
        os.remove(os.path.join(tree, wrong_marks))
    os.makedirs(os.path.join(tree, "scripts"))
    with open(os.path.join(tree, "scripts", "file-writes-pending"), "w", encoding="utf-8") as f:
        f.write("# left to their owners\noptions/Held.cpp *\n")
        for path, _, rule in sorted(wanted):
            if path == "options/Offenders.cpp":
                f.write(f"{path} {rule}\n")
        f.write("options/Gone.cpp qfile-static\n")
    status, out, err = run(tree)
    if status != 0:
        failed.append(f"calls left to their owners failed the check (exit {status}):\n{err}")
    if "options/Offenders.cpp:28: QFile::remove [qfile-static]" not in out:
        failed.append("a call left to its owner is not listed:\n" + out)
    if "options/Gone.cpp qfile-static is found no more" not in out:
        failed.append("a line of the list found no more is not said:\n" + out)

for line in failed:
    print("check_file_writes_test: " + line, file=sys.stderr)
sys.exit(1 if failed else 0)
