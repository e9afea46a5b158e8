#!/usr/bin/env python3
"""Checks every #include of the tree against the dependency direction of the architecture guide.

    platform <- core <- (loginlib, chart) <- screens/views <- apps
    among the screens: mainwin <- chartscreens <- quoteviews; testserver uses platform and core

and that headless code (engines, records, protocol, the headless tests) never reaches a widget
header, not even through one of our headers; the indicator arithmetic (chart/calc) uses no Qt GUI
at all.

    check_includes.py --root <repo> --qt-include <qt include dir>   checks the tree
    check_includes.py --self-test --qt-include <dir>                 runs its own cases

Only the standard library is used. Exit code 0: no finding; 1: findings (listed); 2: usage.
"""

import argparse
import os
import re
import sys

# The top folders a folder's code may include besides its own.
LOWER = ["platform", "core", "loginlib", "chart"]
SCREENS = ["mainwin", "chartscreens", "quoteviews", "screening", "viewer", "simulation", "adviser", "reader",
           "backuplib"]
ALLOWED = {
    "platform": [],
    "core": ["platform"],
    "loginlib": ["platform", "core"],
    "chart": ["platform", "core"],
    "testserver": ["platform", "core"],
    "mainwin": LOWER,
    "chartscreens": LOWER + ["mainwin"],
    "quoteviews": LOWER + ["mainwin", "chartscreens"],
    "screening": LOWER,
    "viewer": LOWER + ["screening"],
    "simulation": LOWER + ["viewer"],
    "adviser": LOWER,
    "reader": LOWER,
    "backuplib": LOWER,
    "apps": LOWER + SCREENS,
    "bench": LOWER + SCREENS + ["testserver"],
    "fuzz": LOWER + SCREENS + ["testserver"],
}
# A folder's tests may also start the local test server.
TEST_EXTRA = ["testserver"]
# Tests that hand over to a peer program's real window: QVSmlton's hand-offs arrive in the main window.
TEST_PEERS = {"simulation": ["mainwin"]}
# Narrow openings: files under the first prefix may include headers under the second.
NARROW = []

# core's own folders, lowest first: each includes only those before it (its tests and ui see all).
CORE_LAYERS = ["vocabulary", "numbers", "system", "settings", "codes", "protocol", "login"]

# Parts of a folder that lie below other parts of it: files under the first prefix (unless under one
# of the exceptions) never include files under the listed prefixes.
INNER = [
    ("core/", ["core/ui/", "core/tests/ui/"], ["core/ui/"]),
] + [
    (f"core/{low}/", [], [f"core/{high}/" for high in CORE_LAYERS[i + 1:]]) for i, low in enumerate(CORE_LAYERS)
] + [
    ("chart/calc/", [], ["chart/model/", "chart/paint/", "chart/indicators/", "platform/", "core/"]),
    ("chart/tests/calc/", [], ["chart/model/", "chart/paint/", "chart/indicators/", "platform/", "core/"]),
    ("chart/model/", [], ["chart/paint/", "chart/indicators/"]),
    ("chart/tests/model/", [], ["chart/paint/", "chart/indicators/"]),
    ("mainwin/engine/", [], ["mainwin/ui/"]),
    ("mainwin/tests/", ["mainwin/tests/ui/"], ["mainwin/ui/"]),
    ("chartscreens/engine/", [], ["chartscreens/ui/", "mainwin/ui/"]),
    ("chartscreens/tests/", ["chartscreens/tests/ui/"], ["chartscreens/ui/", "mainwin/ui/"]),
    ("quoteviews/engine/", [], ["quoteviews/ui/", "chartscreens/ui/", "mainwin/ui/"]),
    ("quoteviews/tests/", ["quoteviews/tests/ui/"], ["quoteviews/ui/", "chartscreens/ui/", "mainwin/ui/"]),
    ("screening/engine/", [], ["screening/ui/"]),
    ("simulation/engine/", [], ["simulation/ui/"]),
    ("simulation/tests/engine/", [], ["simulation/ui/"]),
    ("adviser/engine/", [], ["adviser/ui/"]),
    ("adviser/tests/engine/", [], ["adviser/ui/"]),
    ("reader/engine/", [], ["reader/ui/"]),
    ("reader/tests/engine/", [], ["reader/ui/"]),
    # The main window's helpers see it through its narrow interface; only its own files and the
    # start-up that creates it include it.
    ("mainwin/", ["mainwin/ui/QVMainFrame", "mainwin/ui/QuorvelStart", "mainwin/tests/"], ["mainwin/ui/QVMainFrame.h"]),
    # The screens see the main window through the same interface; only their tests, which build
    # the window, include it.
    ("chartscreens/", ["chartscreens/tests/"], ["mainwin/ui/QVMainFrame.h"]),
    ("quoteviews/", ["quoteviews/tests/"], ["mainwin/ui/QVMainFrame.h"]),
]

# Headless code: (prefix, exceptions). It never reaches a widget header.
HEADLESS = [
    ("platform/text/", []), ("platform/settings/", []), ("platform/sys/", []), ("platform/threads/", []),
    ("platform/net/", []), ("platform/tests/core/", []),
    ("core/", ["core/ui/", "core/tests/ui/"]),
    ("loginlib/", []),
    ("chart/calc/", []), ("chart/model/", []), ("chart/tests/calc/", []), ("chart/tests/model/", []),
    ("testserver/", []),
    ("mainwin/engine/", []), ("mainwin/tests/", ["mainwin/tests/ui/"]),
    ("chartscreens/engine/", []), ("chartscreens/tests/", ["chartscreens/tests/ui/"]),
    ("quoteviews/engine/", []), ("quoteviews/tests/", ["quoteviews/tests/ui/"]),
    ("screening/engine/", []),
    ("simulation/engine/", []), ("simulation/tests/engine/", []), ("viewer/engine/", []), ("viewer/tests/engine/", []),
    ("adviser/engine/", []), ("adviser/tests/engine/", []),
    ("reader/engine/", []), ("reader/tests/engine/", []),
    ("fuzz/", []),
]
# Code that uses no Qt GUI at all (the indicator arithmetic).
NO_QT_GUI = ["chart/calc/", "chart/tests/calc/"]

WIDGET_MODULES = {"QtWidgets", "QtPrintSupport", "QtMultimediaWidgets", "QtOpenGLWidgets"}
GUI_MODULES = WIDGET_MODULES | {"QtGui", "QtOpenGL"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc")
SKIP_DIRS = {"build", ".git", "scripts", "node_modules"}


def under(path, prefixes):
    return any(path.startswith(p) for p in prefixes)


def in_area(path, table):
    return any(path.startswith(p) and not under(path, exc) for p, exc in table)


def top_folder(path):
    return path.split("/", 1)[0]


def is_test(path):
    return "/tests/" in "/" + path


class QtModules:
    """Which Qt module a <QFoo> or <QtModule/QFoo> include belongs to, from the installed headers."""

    def __init__(self, include_dir):
        self.dir = include_dir
        self.cache = {}

    def module(self, name):
        if "/" in name:
            head = name.split("/", 1)[0]
            return head if head.startswith("Qt") else None
        if name.startswith("Qt") and "." not in name and self.dir and os.path.isdir(os.path.join(self.dir, name)):
            return name  # <QtWidgets>
        if not name.startswith("Q") or "." in name:
            return None
        if name not in self.cache:
            found = None
            for m in sorted(GUI_MODULES) + ["QtCore", "QtNetwork"]:
                if self.dir and os.path.isfile(os.path.join(self.dir, m, name)):
                    found = m
                    break
            self.cache[name] = found
        return self.cache[name]


class Tree:
    """The project's source files: path (relative, '/'-separated) -> list of (line number, kind, target)."""

    def __init__(self, texts):
        self.files = {}
        for path, text in texts.items():
            incs = []
            for n, line in enumerate(text.splitlines(), 1):
                m = INCLUDE.match(line)
                if m:
                    incs.append((n, m.group(1), m.group(2).strip()))
            self.files[path] = incs

    def resolve(self, path, target):
        """The project file a quoted include names: beside the including file first, then from the root."""
        beside = os.path.normpath(os.path.join(os.path.dirname(path), target)).replace(os.sep, "/")
        if beside in self.files:
            return beside
        return self.rooted(target)

    def rooted(self, target):
        """The project file a path from the repository root names, or None."""
        rooted = os.path.normpath(target).replace(os.sep, "/")
        return rooted if rooted in self.files else None


def check(tree, qt):
    findings = []
    gui_memo = {}

    def reaches(path, modules, stack):
        """A chain of includes from path to a header of one of modules, or None."""
        key = (path, frozenset(modules))
        if key in gui_memo:
            return gui_memo[key]
        gui_memo[key] = None  # cycles end here
        for _, kind, target in tree.files.get(path, []):
            if kind == "<" or tree.resolve(path, target) is None:
                mod = qt.module(target)
                if mod in modules:
                    gui_memo[key] = [f"<{target}>"]
                    return gui_memo[key]
                continue
            dep = tree.resolve(path, target)
            if dep in stack:
                continue
            chain = reaches(dep, modules, stack | {dep})
            if chain:
                gui_memo[key] = [dep] + chain
                return gui_memo[key]
        return gui_memo[key]

    for path in sorted(tree.files):
        folder = top_folder(path)
        allowed = ALLOWED.get(folder)
        headless = in_area(path, HEADLESS)
        no_gui = under(path, NO_QT_GUI)
        for line, kind, target in tree.files[path]:
            where = f"{path}:{line}"
            if kind == "<" and tree.rooted(target) is not None:
                # A project header in angle brackets would be looked up on the system's paths first
                # and would slip past the checks below.
                findings.append(f"{where}: project header <{target}> is included with angle brackets; use quotes")
            dep = tree.resolve(path, target) if kind == '"' else None
            if dep is not None:
                dep_folder = top_folder(dep)
                if allowed is not None and dep_folder != folder and dep_folder in ALLOWED:
                    ok = (dep_folder in allowed
                          or (is_test(path) and (dep_folder in TEST_EXTRA or dep_folder in TEST_PEERS.get(folder, [])))
                          or any(path.startswith(a) and dep.startswith(b) for a, b in NARROW))
                    if not ok:
                        findings.append(f"{where}: {folder} may not include {dep} (dependencies point one way)")
                for prefix, exceptions, banned in INNER:
                    if path.startswith(prefix) and not under(path, exceptions) and under(dep, banned):
                        findings.append(f"{where}: {prefix} may not include {dep}")
                modules = GUI_MODULES if no_gui else WIDGET_MODULES
                if headless or no_gui:
                    chain = reaches(dep, modules, {path, dep})
                    if chain:
                        what = "Qt GUI" if no_gui else "widget"
                        findings.append(f"{where}: headless code reaches a {what} header: "
                                        + " -> ".join([dep] + chain))
            else:
                mod = qt.module(target)
                if no_gui and mod in GUI_MODULES:
                    findings.append(f"{where}: {target} is Qt GUI ({mod}); the indicator arithmetic uses none")
                elif headless and mod in WIDGET_MODULES:
                    findings.append(f"{where}: {target} is a widget header ({mod}) in headless code")
    return findings


def read_tree(root):
    texts = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and not d.startswith("build")
                       and not (rel == "." and d in SKIP_DIRS)]
        for f in filenames:
            if f.endswith(SOURCE_EXT):
                p = os.path.join(dirpath, f)
                key = os.path.relpath(p, root).replace(os.sep, "/")
                with open(p, encoding="utf-8", errors="replace") as fh:
                    texts[key] = fh.read()
    return texts


def self_test(qt):
    """Each case is a small tree; the first file's verdict (a finding or none) is what the case expects."""
    widget = '#include "platform/forms/Widgety.h"\n'
    base = {
        "platform/forms/Widgety.h": "#include <QWidget>\n",
        "platform/text/Plain.h": "#include <QString>\n",
        "core/ui/QVInfo.h": "#include <QDialog>\n",
        "mainwin/ui/Frame.h": "#include <QWidget>\n",
        "mainwin/ui/QVMainFrame.h": "#include <QWidget>\n",
        "chartscreens/Chart.h": '#include "mainwin/ui/Frame.h"\n',
        "quoteviews/Board.h": '#include "chartscreens/Chart.h"\n',
        "testserver/harness/TestServer.h": "#include <QString>\n",
        "core/Helper.h": widget,
        "core/vocabulary/RecvMode.h": "#include <cstdint>\n",
        "core/codes/StockCodes.h": '#include "core/vocabulary/RecvMode.h"\n',
        "core/protocol/Frames.h": '#include "core/codes/StockCodes.h"\n',
        "core/system/SysHelpers.h": "#include <QString>\n",
        "core/settings/RegInfo.h": '#include "core/system/SysHelpers.h"\n',
        "simulation/engine/Backtest.h": "#include <QString>\n",
        "simulation/ui/Screen.h": "#include <QWidget>\n",
        "screening/engine/QVSSockData.h": "#include <QString>\n",
        "viewer/engine/DownloadDataFile.h": "#include <QString>\n",
    }
    cases = [
        ("a widget header in the indicator arithmetic", "chart/calc/Probe.cpp", "#include <QWidget>\n", True),
        ("Qt GUI in the indicator arithmetic", "chart/calc/Probe.cpp", "#include <QImage>\n", True),
        ("a widget module header in the chart engine", "chart/model/Probe.cpp", "#include <QtWidgets/QLabel>\n", True),
        ("a widget header in headless core", "core/Probe.cpp", "  #  include <QPushButton>\n", True),
        ("a widget header reached through our header", "chart/model/Probe.h", '#include "core/Helper.h"\n', True),
        ("core's non-UI part includes its UI part", "core/Probe.cpp", '#include "core/ui/QVInfo.h"\n', True),
        ("core's vocabulary includes its protocol", "core/vocabulary/Probe.cpp", '#include "core/protocol/Frames.h"\n',
         True),
        ("core's codes include its protocol", "core/codes/Probe.h", '#include "core/protocol/Frames.h"\n', True),
        ("core's system includes its settings", "core/system/Probe.cpp", '#include "core/settings/RegInfo.h"\n', True),
        ("core's protocol includes its codes and settings", "core/protocol/Probe.cpp",
         '#include "core/codes/StockCodes.h"\n#include "core/settings/RegInfo.h"\n', False),
        ("core's tests include every part of it", "core/tests/Probe.cpp",
         '#include "core/vocabulary/RecvMode.h"\n#include "core/protocol/Frames.h"\n', False),
        ("core includes the main window", "core/ui/Probe.cpp", '#include "mainwin/ui/Frame.h"\n', True),
        ("the main window includes a chart screen", "mainwin/ui/Probe.cpp", '#include "chartscreens/Chart.h"\n', True),
        ("a chart screen includes a quote view", "chartscreens/Probe.cpp", '#include "quoteviews/Board.h"\n', True),
        ("the test server includes the main window", "testserver/Probe.cpp", '#include "mainwin/ui/Frame.h"\n', True),
        ("a library includes the test server", "core/Probe.cpp", '#include "testserver/harness/TestServer.h"\n', True),
        ("the indicator arithmetic includes the platform", "chart/calc/Probe.h", '#include "platform/text/Plain.h"\n', True),
        ("a project header in angle brackets", "mainwin/ui/Probe.cpp", "#include <core/ui/QVInfo.h>\n", True),
        ("a system header in angle brackets", "mainwin/ui/Probe.cpp", "#include <vector>\n", False),
        ("a commented-out include", "chart/calc/Probe.cpp", "// #include <QWidget>\n", False),
        ("Qt Core in the chart engine", "chart/model/Probe.cpp", "#include <QString>\n", False),
        ("a widget header in core's UI part", "core/ui/Probe.cpp", "#include <QWidget>\n" + widget, False),
        ("a quote view includes a chart screen", "quoteviews/Probe.cpp", '#include "chartscreens/Chart.h"\n', False),
        ("a chart screen includes the main window", "chartscreens/Probe.cpp", '#include "mainwin/ui/Frame.h"\n', False),
        ("a headless test starts the test server", "core/tests/Probe.cpp", '#include "testserver/harness/TestServer.h"\n', False),
        ("a widget test of core", "core/tests/ui/Probe.cpp", '#include "core/ui/QVInfo.h"\n', False),
        ("a program includes the main window", "apps/quorvel/main.cpp", '#include "mainwin/ui/Frame.h"\n', False),
        ("the chart screen's rules include its widgets", "chartscreens/engine/Probe.cpp", '#include "chartscreens/Chart.h"\n', True),
        ("the chart screen's rules include the main window's widgets", "chartscreens/engine/Probe.h", '#include "mainwin/ui/Frame.h"\n', True),
        ("a helper of the main window includes it", "mainwin/ui/Probe.cpp", '#include "mainwin/ui/QVMainFrame.h"\n', True),
        ("the main window's own file", "mainwin/ui/QVMainFrameShell.cpp", '#include "mainwin/ui/QVMainFrame.h"\n', False),
        ("a chart screen includes the main window's own header", "chartscreens/ui/Probe.cpp",
         '#include "mainwin/ui/QVMainFrame.h"\n', True),
        ("a quote view includes the main window's own header", "quoteviews/ui/Probe.h",
         '#include "mainwin/ui/QVMainFrame.h"\n', True),
        ("a quote view's test builds the main window", "quoteviews/tests/ui/Probe.cpp",
         '#include "mainwin/ui/QVMainFrame.h"\n', False),
        ("the test server's rankings use the simulation engine", "testserver/simulation/Probe.cpp",
         '#include "simulation/engine/Backtest.h"\n', True),
        ("the test server's rankings use a simulation screen", "testserver/simulation/Probe.cpp",
         '#include "simulation/ui/Screen.h"\n', True),
        ("the test server's protocol uses the simulation engine", "testserver/protocol/Probe.cpp",
         '#include "simulation/engine/Backtest.h"\n', True),
        ("QVSmlton includes the main window", "simulation/ui/Probe.cpp", '#include "mainwin/ui/Frame.h"\n', True),
        ("QVSmlton includes the screening engine", "simulation/ui/Probe.cpp",
         '#include "screening/engine/QVSSockData.h"\n', True),
        ("QVSmlton includes the viewer's engine", "simulation/ui/Probe.cpp",
         '#include "viewer/engine/DownloadDataFile.h"\n', False),
        ("QVSmlton's test hands over to the main window", "simulation/tests/ui/Probe.cpp",
         '#include "mainwin/ui/QVMainFrame.h"\n', False),
    ]
    failed = 0
    for what, path, text, expect in cases:
        tree = Tree({**base, path: text})
        got = [f for f in check(tree, qt) if f.startswith(path + ":")]
        if bool(got) != expect:
            failed += 1
            print(f"self-test FAILED: {what}: expected {'a finding' if expect else 'none'}, got {got or 'none'}")
    print(f"self-test: {len(cases) - failed} of {len(cases)} cases as expected")
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    ap.add_argument("--root", help="repository folder")
    ap.add_argument("--qt-include", required=True, help="Qt's include folder (holding QtCore, QtWidgets ...)")
    ap.add_argument("--self-test", action="store_true")
    a = ap.parse_args()
    qt = QtModules(a.qt_include)
    if not os.path.isfile(os.path.join(a.qt_include, "QtWidgets", "QWidget")):
        print(f"no Qt widget headers under {a.qt_include}", file=sys.stderr)
        return 2
    if a.self_test:
        return self_test(qt)
    if not a.root:
        ap.error("--root is needed")
    findings = check(Tree(read_tree(a.root)), qt)
    for f in findings:
        print(f)
    print(f"{len(findings)} include(s) against the dependency direction")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
