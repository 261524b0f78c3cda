#!/usr/bin/env python3
"""scripts/check-file-writes on a small tree of its own (file_writes/): it names every call
marked "expect: <rule>" there (a line may hold several), by that rule, and no other; it names
every wrong mark of either door ("expect: mark"); and it passes over tests/ and bench/.

Usage: check_file_writes_test.py CHECK FIXTURE"""

import os
import re
import subprocess
import sys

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
                    for rule in re.findall(r"expect: ([\w-]+)", line):
                        wanted.add((path, number, rule))
    return wanted


def named(stderr):
    found = set()
    for line in stderr.splitlines():
        m = re.match(r"(\S+):(\d+): (?:.*?\[([\w-]+)\]: |'(?:file|program)-door)", line)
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

for line in failed:
    print("check_file_writes_test: " + line, file=sys.stderr)
sys.exit(1 if failed else 0)
