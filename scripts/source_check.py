"""What the source checks (check_chart_head.py, check_screen_casts.py, check_common_numbers.py,
check_engine_writes.py) share: which files of the tree they read, comments and literals blanked, the runner of their
self-test cases, and their command line (--root, --self-test); check_test_entries.py shares the last two.

Only the standard library is used.
"""

import argparse
import os

# Tests, benchmarks and fuzz targets build what they check byte by byte; build trees are not ours.
SKIPPED_DIRS = {"tests", "bench", "fuzz", "build", ".git"}
SOURCE_EXT = (".cpp", ".h")


def is_source(rel):
    """Whether a file (path from the root, '/'-separated) is a checked source at all."""
    parts = rel.split("/")
    if any(p in SKIPPED_DIRS for p in parts[:-1]) or parts[0].startswith("build"):
        return False
    return rel.endswith(SOURCE_EXT)


def read_sources(root, keep):
    """path -> text of every file under root that keep(path) accepts, in path order."""
    texts = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS and not d.startswith(("build", ".")))
        for f in sorted(filenames):
            rel = f if rel_dir == "." else rel_dir + "/" + f
            if keep(rel):
                with open(os.path.join(dirpath, f), encoding="utf-8", errors="replace") as fh:
                    texts[rel] = fh.read()
    return texts


def strip_comments_and_strings(text):
    """Blanks comments and literals (keeping line breaks) so that what they hold does not count."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * max(0, j - i - 2) + (c if j - i >= 2 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def call_args(text, open_paren):
    """The arguments (split at top-level commas) of the call whose '(' is at open_paren."""
    depth, args, start = 0, [], open_paren + 1
    for k in range(open_paren, len(text)):
        ch = text[k]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[start:k])
                return args
        elif ch == "," and depth == 1:
            args.append(text[start:k])
            start = k + 1
    return args


def listed_findings(texts, findings_in, say):
    """One line per finding of findings_in(text) -> [(line, what)], in path order:
    "path:line: " and what say(what) makes of it."""
    return [f"{rel}:{line}: {say(what)}" for rel in sorted(texts) for line, what in findings_in(texts[rel])]


def failed_cases(cases, findings_in, checked=None, places=()):
    """Runs a check's self-test cases and says how many failed. Each case is (source, findings
    expected) or (what, source, findings expected); each place is (path, whether checked(path))."""
    failures = 0
    for *what, source, expected in cases:
        got = findings_in(source)
        if len(got) != expected:
            failures += 1
            label = f"{what[0]}: " if what else ""
            print(f"case failed: {label}expected {expected}, got {got}: {source!r}")
    for rel, expected in places:
        if checked(rel) != expected:
            failures += 1
            print(f"case failed: {rel} checked should be {expected}")
    return failures


def failed_tree_case(got, start, what):
    """1 (and says so) unless a whole tree's check gave one finding that starts with `start`."""
    if len(got) != 1 or not got[0].startswith(start):
        print(f"case failed: a tree with {what} gave {got}")
        return 1
    return 0


def case_verdict(failures):
    """The self-test's last line and exit code."""
    if failures:
        print(f"{failures} case(s) failed")
        return 1
    print("all cases pass")
    return 0


def run(doc, self_test, check_tree, what, options=()):
    """The command line of a check: --self-test runs its cases, --root <repo> lists the findings
    (exit 1) or says there are no `what` (exit 0); 2 on a usage error. Each of `options` (e.g.
    "--build") is a further argument, handed to check_tree after the root."""
    ap = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root")
    for o in options:
        ap.add_argument(o)
    ap.add_argument("--self-test", action="store_true")
    a = ap.parse_args()
    if a.self_test:
        return self_test()
    if not a.root:
        ap.print_usage()
        return 2
    problems = check_tree(a.root, *(getattr(a, o.lstrip("-").replace("-", "_")) for o in options))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} {what}")
        return 1
    print(f"no {what}")
    return 0
