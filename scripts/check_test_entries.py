#!/usr/bin/env python3
"""Checks a build's test entries as ctest registers them: every entry's name is its own (ctest keeps
one time per name, and a failure names only the entry), and every entry has a time limit of its
own, at most MAX_LIMIT seconds (a hang ends its entry well within a CI run), and at least MARGIN
times the longest time kept for it in scripts/data/ctest-costs-*.txt (a slow run under load is not
cut off).

    check_test_entries.py --root <repo> --build <build folder> [--ctest <ctest>]
    check_test_entries.py --self-test     runs its own cases

Only the standard library is used. Exit code 0: no finding; 1: findings (listed); 2: usage.
"""

import glob
import json
import os
import subprocess
import sys
import tempfile

from source_check import case_verdict, failed_cases, run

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


# (what, (entries, kept times), findings expected)
CASES = [
    ("limits of their own, under the cap, with room", ([("A", 300, "a"), ("B#1", 1200, "b")], {"A": 99}), 0),
    ("two programs' suites of one name", ([("Session", 300, "core"), ("Session", 300, "login")], {}), 1),
    ("a script entry without a limit", ([("format", None, "sh")], {}), 1),
    ("a limit of 0 (none to ctest)", ([("format", 0, "sh")], {}), 1),
    ("a limit a minute above 20 minutes", ([("A", 1260, "a")], {}), 1),
    ("a limit close to the kept time", ([("A", 300, "a")], {"A": 101}), 1),
    ("a kept time of an entry gone", ([("A", 300, "a")], {"Gone": 900}), 0),
]


def self_test():
    failures = failed_cases(CASES, lambda case: findings(*case))
    # The kept files: the longest time of a name across files, names with spaces whole.
    with tempfile.TemporaryDirectory() as d:
        for f, text in [("a.txt", "A 2 40.25\nB x 2 4\n"), ("b.txt", "A 3 10.5\n")]:
            with open(os.path.join(d, f), "w", encoding="utf-8") as fh:
                fh.write(text)
        got = kept_times([os.path.join(d, "a.txt"), os.path.join(d, "b.txt")])
        if got != {"A": 40.25, "B x": 4.0}:
            failures += 1
            print(f"case failed: kept times read as {got}")
    return case_verdict(failures)


def check_tree(root, build, ctest):
    if not build:
        raise SystemExit("check_test_entries: --build is needed with --root")
    kept = kept_times(sorted(glob.glob(os.path.join(root, "scripts", "data", "ctest-costs-*.txt"))))
    return findings(registered(build, ctest or "ctest"), kept)


if __name__ == "__main__":
    sys.exit(run(__doc__, self_test, check_tree, "problem(s) of the test entries", ("--build", "--ctest")))
