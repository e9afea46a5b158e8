#!/usr/bin/env python3
"""Checks that no screen reaches another by casting: the screens talk through the doors of
mainwin/ui/ViewScreens.h (and the board services of core/ui/BoardServices.h) and through what the
quote views hand over, never by turning a door into the concrete view behind it.

A finding is a dynamic_cast, qobject_cast, reinterpret_cast, const_cast, pointer cast or C-style
cast to a screen type (a door or a class that implements one, directly or further down), or a
static_cast to a class that implements a door (a downcast: upcasts name the door itself). Casting to
TViewScreen, every screen's base door, is allowed: it asks whether an object is a screen at all and
reaches none of a screen's own calls.

    check_screen_casts.py --root <repo>   checks the tree
    check_screen_casts.py --self-test     runs its own cases

Tests, benchmarks and fuzz targets are not checked. Only the standard library is used. Exit code 0:
no finding; 1: findings (listed); 2: usage.
"""

import re
import sys

from source_check import (case_verdict, failed_cases, failed_tree_case, is_source, listed_findings, read_sources,
                          run, strip_comments_and_strings)

# The doors and the files that declare them; every class below them is a screen.
DOORS_FILES = ("mainwin/ui/ViewScreens.h", "core/ui/BoardServices.h")
ROOTS = ("TViewScreen", "TBoardServices")
# Whether an object is a screen at all.
ALLOWED_TARGETS = {"TViewScreen"}

CLASS = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:(?!:)\s*([^{;]*)\{")
NAMED_CAST = re.compile(r"\b(dynamic_cast|static_cast|reinterpret_cast|const_cast|qobject_cast"
                        r"|dynamic_pointer_cast|static_pointer_cast)\s*<\s*(?:const\s+|volatile\s+)*"
                        r"((?:::)?(?:\w+::)*\w+)")
# (T*) or (T&) followed by an operand; not a parameter list ending in a qualifier.
C_CAST = re.compile(r"\(\s*(?:const\s+)?((?:::)?(?:\w+::)*\w+)\s*(?:const\s*)?[*&]\s*\)[ \t]*(?=[\w(&*])(?!(?:const|"
                    r"override|final|noexcept|volatile|throw|requires)\b)")


def bases_of(text):
    """class name -> names of its bases, for every class with a base list in one source text."""
    found = {}
    for m in CLASS.finditer(strip_comments_and_strings(text)):
        bases, depth, cur = [], 0, ""
        for ch in m.group(2):
            if ch == "<":
                depth += 1
            elif ch == ">":
                depth -= 1
            elif ch == "," and depth == 0:
                bases.append(cur)
                cur = ""
                continue
            if depth == 0 and ch != ">":
                cur += ch
        bases.append(cur)
        names = []
        for b in bases:
            words = [w for w in re.findall(r"[\w:]+", b) if w not in ("public", "protected", "private", "virtual")]
            if words:
                names.append(words[-1].split("::")[-1])
        found.setdefault(m.group(1), []).extend(names)
    return found


class Screens:
    """The door types and the classes that implement them, from the tree's class declarations."""

    def __init__(self, texts):
        bases = {}
        self.doors = set(ROOTS)
        for path, text in texts.items():
            declared = bases_of(text)
            for name, bs in declared.items():
                bases.setdefault(name, []).extend(bs)
            if path in DOORS_FILES:
                self.doors |= set(declared)
        self.all = set(ROOTS)
        grew = True
        while grew:
            grew = False
            for name, bs in bases.items():
                if name not in self.all and any(b in self.all for b in bs):
                    self.all.add(name)
                    grew = True
        self.doors &= self.all
        self.concrete = self.all - self.doors


def findings_in(text, screens):
    """(line, what) of every cast between screens in one source text."""
    code = strip_comments_and_strings(text)
    found = []

    def line_of(pos):
        return code.count("\n", 0, pos) + 1

    for m in NAMED_CAST.finditer(code):
        kind, target = m.group(1), m.group(2).split("::")[-1]
        if target in ALLOWED_TARGETS or target not in screens.all:
            continue
        if kind in ("static_cast", "static_pointer_cast") and target not in screens.concrete:
            continue  # an upcast to a door
        found.append((line_of(m.start()), f"{kind} to {target}"))
    for m in C_CAST.finditer(code):
        target = m.group(1).split("::")[-1]
        if target in screens.all and target not in ALLOWED_TARGETS:
            found.append((line_of(m.start()), f"C-style cast to {target}"))
    return sorted(set(found))


def check_tree(root):
    return check(read_sources(root, is_source))


def check(texts):
    screens = Screens(texts)
    return listed_findings(texts, lambda text: findings_in(text, screens),
                           lambda what: f"{what}; reach another screen through its door or a handed-over part")


BASE = {
    "mainwin/ui/ViewScreens.h": "class TViewScreen {\npublic:\n    virtual ~TViewScreen() = default;\n};\n"
                                "class TBoardScreen : public TViewScreen {};\n"
                                "class TTableScreen : public TViewScreen {};\n"
                                "class TListTableScreen : public TTableScreen {};\n"
                                "class TMarketScreen : public TTableScreen {};\n"
                                "class TViewScreens {};\n",
    "core/ui/BoardServices.h": "struct TListRowLink {};\nclass TBoardServices {};\n",
    "quoteviews/ui/QuoteViews.h": "class TQuoteViews : public QObject, public TBoardServices, public TBoardScreen {};\n",
    "quoteviews/ui/ListTable.h": "class TListTable : public QObject,\n                   public TListTableScreen,\n"
                                 "                   public TSharedTablePopup {\n};\n",
    "quoteviews/ui/MarketView.h": "class TMarketView final : public QObject, public qv::TMarketScreen {};\n"
                                  "class TIndexMarketView : public TMarketView {};\n",
    "quoteviews/ui/Parts.h": "class TSharedTablePopup {};\nclass TMultiChartView : public QObject {};\n"
                             "enum class TMode : uint8_t { A };\n",
}

CASES = [
    # (what, source, findings expected)
    ("the board services as the quote views", "auto* q = dynamic_cast<TQuoteViews*>(BoardServices());", 1),
    ("a door as its view", "auto* m = dynamic_cast<qv::TMarketView*>(&f_.Screens.Market());", 1),
    ("a door as its view, by Qt's cast", "auto* m = qobject_cast<TMarketView *>(o);", 1),
    ("a class further down", "auto* m = dynamic_cast<const TIndexMarketView*>(s);", 1),
    ("one door as another", "auto* t = dynamic_cast<TTableScreen&>(f_.Screens.Board());", 1),
    ("a downcast by static_cast", "auto* q = static_cast<TQuoteViews*>(&f_.Screens.Board());", 1),
    ("a handed-over part as its view", "auto* l = dynamic_cast<TListTable*>(SharedTablePopup(f_));", 1),
    ("a shared pointer cast", "auto m = std::dynamic_pointer_cast<TMarketView>(p);", 1),
    ("a C-style cast", "auto* q = (TQuoteViews*)BoardServices();", 1),
    ("a C-style cast with a space", "auto* q = ( qv::TQuoteViews * ) &f_.Screens.Board();", 1),
    ("an upcast to a door to attach it", "frame.Screens.Attach(static_cast<TBoardScreen*>(v));", 0),
    ("whether an object is a screen", "if (!o->isWidgetType() && dynamic_cast<TViewScreen*>(o)) delete o;", 0),
    ("a Qt event", "auto* m = static_cast<QMouseEvent*>(e);", 0),
    ("a Qt layout", "auto* row = qobject_cast<QHBoxLayout*>(menu->layout());", 0),
    ("a part that is no screen", "auto* mc = qobject_cast<TMultiChartView*>(o);", 0),
    ("a parameter list", "void AttachTo(TQuoteViews*) override;\nvoid Take(TMarketView&) const;", 0),
    ("a function pointer", "using Fn = void (*)(TQuoteViews*);", 0),
    ("a comment", "// dynamic_cast<TQuoteViews*>(BoardServices()) is gone\nint x = 1;", 0),
    ("a string", 'const char* s = "dynamic_cast<TQuoteViews*>(x)";', 0),
    ("a container of the doors", "auto* s = static_cast<TViewScreens*>(p);", 0),
]


def self_test():
    screens = Screens(BASE)
    # Where a file lies decides whether it is checked.
    places = [("quoteviews/ui/MarketView.cpp", True), ("mainwin/ui/QVMainFrameShell.cpp", True),
              ("quoteviews/tests/ui/MarketViewTest.cpp", False), ("bench/x/B.cpp", False),
              ("build/default/x.cpp", False), ("apps/quorvel/main.cpp", True)]
    failures = failed_cases(CASES, lambda source: findings_in(source, screens), is_source, places)
    # The doors and the classes below them, across files and base lists over several lines.
    for name, door, concrete in [("TViewScreen", True, False), ("TMarketScreen", True, False),
                                 ("TBoardServices", True, False), ("TQuoteViews", False, True),
                                 ("TListTable", False, True), ("TIndexMarketView", False, True),
                                 ("TSharedTablePopup", False, False), ("TMode", False, False)]:
        if (name in screens.doors, name in screens.concrete) != (door, concrete):
            failures += 1
            print(f"case failed: {name} door {name in screens.doors}, screen {name in screens.concrete}")
    # A whole tree: the finding names its file and line.
    tree = {**BASE, "quoteviews/ui/RankingView.cpp": "int a;\nauto* q = dynamic_cast<TQuoteViews*>(BoardServices());\n"}
    got = check(tree)
    failures += failed_tree_case(got, "quoteviews/ui/RankingView.cpp:2: dynamic_cast to TQuoteViews", "one cast")
    return case_verdict(failures)


if __name__ == "__main__":
    sys.exit(run(__doc__, self_test, check_tree, "cast(s) between screens"))
