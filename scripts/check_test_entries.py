#!/usr/bin/env python3
"""Checks a build's test entries as ctest registers them: every entry's name is its own (ctest keeps
one time per name, and a failure names only the entry), and every entry has a time limit of its
own, at most MAX_LIMIT seconds (a hang ends its entry well within a CI run), and at least MARGIN
times the longest time kept for it in scripts/data/ctest-costs-*.txt (a slow run under load is not
cut off).

    check_test_entries.py --build <build folder> --root <repo> [--ctest <ctest>]
    check_test_entries.py --self-test     runs its own cases

Only the standard library is used. Exit code 0: no finding; 1: findings (listed); 2: usage.
"""

import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile

MAX_LIMIT = 1200
MARGIN = 3


def kept_times(paths):
    """name -> the longest average time any of the kept cost files holds for it."""
    kept = {}
    for path in paths:
        with open(path, encoding="utf-8") as fh:
            for line in fh:
                line = line.rstrip("\n")
                if line == "---":  # the failed tests of that run follow
                    break
                parts = line.rsplit(" ", 2)
                if len(parts) == 3:
                    kept[parts[0]] = max(kept.get(parts[0], 0.0), float(parts[2]))
    return kept


def registered(build, ctest):
    """[(name, limit or None, command)] of every entry of the build, as `ctest --show-only` reads them.
    ctest is started in a folder of its own that includes the build's entries, so that it does not
    write over the logs of a run of the build that may be going on (this check is one of its entries)."""
    with tempfile.TemporaryDirectory(prefix="qv-test-entries-") as view:
        quoted = os.path.abspath(build).replace("\\", "\\\\").replace('"', '\\"')
        with open(os.path.join(view, "CTestTestfile.cmake"), "w", encoding="utf-8") as fh:
            fh.write(f'subdirs("{quoted}")\n')
        out = subprocess.run([ctest, "--show-only=json-v1"], cwd=view, capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise RuntimeError(f"ctest could not list the entries: {out.stderr.strip()}")
    entries = []
    for t in json.loads(out.stdout)["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        limit = props.get("TIMEOUT")
        entries.append((t["name"], None if limit is None else float(limit), " ".join(t.get("command", []))))
    return entries


def findings(entries, kept):
    """One line per problem of the entries [(name, limit or None, command)] against the kept times."""
    out = []
    commands = {}
    for name, _, command in entries:
        commands.setdefault(name, []).append(command)
    for name, cmds in commands.items():
        if len(cmds) > 1:
            out.append(f"{name}: {len(cmds)} entries share this name: " + " | ".join(cmds))
    for name, limit, _ in entries:
        if limit is None or limit <= 0:
            out.append(f"{name}: no time limit of its own")
        elif limit > MAX_LIMIT:
            out.append(f"{name}: time limit {limit:g} s is above {MAX_LIMIT} s")
        elif name in kept and limit < MARGIN * kept[name]:
            out.append(f"{name}: time limit {limit:g} s is under {MARGIN} times its kept time {kept[name]:g} s")
    return out


CASES = [
    ("limits of their own, under the cap, with room", [("A", 300, "a"), ("B#1", 1200, "b")], {"A": 99}, 0),
    ("two programs' suites of one name", [("Session", 300, "core"), ("Session", 300, "login")], {}, 1),
    ("a script entry without a limit", [("format", None, "sh")], {}, 1),
    ("a limit of 0 (none to ctest)", [("format", 0, "sh")], {}, 1),
    ("a limit of an hour", [("A", 3600, "a")], {}, 1),
    ("a limit close to the kept time", [("A", 300, "a")], {"A": 101}, 1),
    ("a kept time of an entry gone", [("A", 300, "a")], {"Gone": 900}, 0),
]


def self_test():
    failures = 0
    for what, entries, kept, expected in CASES:
        got = findings(entries, kept)
        if len(got) != expected:
            failures += 1
            print(f"case failed: {what}: expected {expected}, got {got}")
    # The kept files: the longest time of a name across files; the failed list after "---" is no time.
    with tempfile.TemporaryDirectory() as d:
        for f, text in [("a.txt", "A 3 10.5\nB x 2 4\n---\nC\n"), ("b.txt", "A 2 40.25\n")]:
            with open(os.path.join(d, f), "w", encoding="utf-8") as fh:
                fh.write(text)
        got = kept_times([os.path.join(d, "a.txt"), os.path.join(d, "b.txt")])
        if got != {"A": 40.25, "B x": 4.0}:
            failures += 1
            print(f"case failed: kept times read as {got}")
    if failures:
        print(f"{failures} case(s) failed")
        return 1
    print("all cases pass")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build")
    ap.add_argument("--root")
    ap.add_argument("--ctest", default="ctest")
    ap.add_argument("--self-test", action="store_true")
    a = ap.parse_args()
    if a.self_test:
        return self_test()
    if not a.build or not a.root:
        ap.print_usage()
        return 2
    kept = kept_times(sorted(glob.glob(os.path.join(a.root, "scripts", "data", "ctest-costs-*.txt"))))
    entries = registered(a.build, a.ctest)
    problems = findings(entries, kept)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s) in {len(entries)} test entries")
        return 1
    print(f"{len(entries)} test entries, each of its own name and time limit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
