#!/usr/bin/env python3
"""Checks that the view screens use the main window through its narrow door only: they ask for what
they need as commands and questions of TMainFrameLink (mainwin/ui/MainFrameLink.h) and hold no
pointer to a part of the main window (its board lists, view pages and the like, which its own
helpers see through TMainFrameParts in mainwin/ui/MainFrameParts.h).

A finding is
- in MainFrameLink.h: a public data member of TMainFrameLink (what it shares with the screens is
  its own, changed through its commands and read through its questions); a data member of it
  held by pointer or reference (also inside a
  container such as std::array<QPushButton*, 8>, by a smart pointer such as QPointer, or by an alias
  of such a type), or a function of it that returns one, except the main window itself (Window),
  the reply tables (Tables) and the view screens (Screens); a callback (std::function) in it that returns a pointer or reference,
  or is handed a part of TMainFrameParts' types by pointer or reference;
- in a screen's source (quoteviews/, chartscreens/): an include of the main window's own headers
  (MainFrameParts.h, QVMainFrame.h, BoardLists.h), or a member of TMainFrameParts reached through
  . or -> (f_.BoardLists->RowStates, frame.ViewStack, f.MainChartEngine()).

    check_main_door.py --root <repo>   checks the tree
    check_main_door.py --self-test     runs its own cases

Tests, benchmarks and fuzz targets are not checked. Only the standard library is used. Exit code 0:
no finding; 1: findings (listed); 2: usage.
"""

import re
import sys

from source_check import (case_verdict, failed_cases, failed_tree_case, is_source, listed_findings, read_sources,
                          run, strip_comments_and_strings)

LINK_FILE = "mainwin/ui/MainFrameLink.h"
PARTS_FILE = "mainwin/ui/MainFrameParts.h"
SCREEN_DIRS = ("quoteviews/", "chartscreens/")
# The main window's own headers, which a screen never includes.
OWN_HEADERS = ("mainwin/ui/MainFrameParts.h", "mainwin/ui/QVMainFrame.h", "mainwin/ui/BoardLists.h")
# The main window itself, as the parent of the screens' widgets and dialogs; the reply tables the
# dispatcher owns and the main window hands on, and the view screens, which attach themselves
# (neither is a part of the main window).
ALLOWED = {"Window", "Tables", "Screens"}

CLASS_BODY = r"\b(class|struct)\s+{}\b[^;{{]*\{{"
ACCESS = re.compile(r"\b(public|protected|private)\s*:")
# The body of a function defined in the class: `) const {`, `) override {`.
INLINE_BODY = re.compile(r"\)\s*(?:(?:const|override|final|noexcept)\s*)*\{")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
FUNCTION_TYPE = re.compile(r"std::function\s*<")
# Pointers that hold (or guard) an object as a raw one does.
SMART = re.compile(r"\b(?:std::)?(?:shared_ptr|unique_ptr|weak_ptr|QPointer|QSharedPointer|QWeakPointer|QScopedPointer)\s*<")
# A type alias: `using ListsPtr = TBoardLists*;`, `typedef QStackedWidget* PagesPtr;`.
ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*([^;]+);|\btypedef\s+([^;]+?)\s*\b(\w+)\s*;")
# Words of a member's type that name no type of the main window's.
TYPE_WORDS = {"std", "array", "vector", "const", "virtual", "static", "unsigned", "signed", "int", "bool", "char",
              "long", "short", "double", "float", "void", "auto", "nullptr", "override", "true", "false"}
IDENT = re.compile(r"[A-Za-z_]\w*")


def class_body(code, name):
    """The text between the braces of class `name` in comment-free code, or None."""
    got = class_head_and_body(code, name)
    return got and got[1:]


def class_head_and_body(code, name):
    """('class' or 'struct', where its body starts, the body) of `name` in comment-free code, or None."""
    m = re.search(CLASS_BODY.format(re.escape(name)), code)
    if not m:
        return None
    depth, i = 1, m.end()
    while i < len(code) and depth:
        depth += {"{": 1, "}": -1}.get(code[i], 0)
        i += 1
    return m.group(1), m.end(), code[m.end():i - 1]


def blank_inline_bodies(body):
    """Functions defined in the class body ended at their head, as declared ones are: what their
    statements assign is no member. Offsets stay."""
    out, i = [], 0
    for m in INLINE_BODY.finditer(body):
        if m.start() < i:
            continue
        depth, j = 1, m.end()
        while j < len(body) and depth:
            depth += {"{": 1, "}": -1}.get(body[j], 0)
            j += 1
        out.append(body[i:m.end() - 1])
        out.append(";" + "".join(ch if ch == "\n" else " " for ch in body[m.end():j]))
        i = j
    out.append(body[i:])
    return "".join(out)


def access_at(body, offset, default):
    """The access (public, protected, private) in force at an offset of a class body."""
    access = default
    for m in ACCESS.finditer(body, 0, offset):
        access = m.group(1)
    return access


def blank_function_types(text):
    """std::function<...> blanked to a plain word: what its signature passes by pointer is no member's type."""
    out, i = [], 0
    for m in FUNCTION_TYPE.finditer(text):
        if m.start() < i:
            continue
        depth, j = 1, m.end()
        while j < len(text) and depth:
            depth += {"<": 1, ">": -1}.get(text[j], 0)
            j += 1
        out.append(text[i:m.start()])
        out.append("Fn" + "".join(ch if ch == "\n" else " " for ch in text[m.start() + 2:j]))
        i = j
    out.append(text[i:])
    return "".join(out)


def split_top(decl):
    """A declaration split at its commas outside template brackets."""
    parts, depth, cur = [], 0, ""
    for ch in decl:
        depth += {"<": 1, ">": -1}.get(ch, 0)
        if ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    return parts + [cur]


def pointer_aliases(code):
    """The aliases of pointer, reference and smart-pointer types declared in a text."""
    names = set()
    for m in ALIAS.finditer(code):
        name, target = (m.group(1), m.group(2)) if m.group(1) else (m.group(4), m.group(3))
        if "*" in target or "&" in target or SMART.search(target):
            names.add(name)
    return names


def holds_pointer(type_text, aliases=frozenset()):
    """Whether a type is held by pointer or reference: *, &, a smart pointer or such an alias."""
    return ("*" in type_text or "&" in type_text or bool(SMART.search(type_text))
            or any(w in aliases for w in IDENT.findall(type_text)))


def members(body, aliases=frozenset()):
    """(offset, name, kind, by pointer or reference) of every member declared in a class body;
    kind is 'data' or 'function'."""
    found = []
    text = blank_function_types(re.sub(r"\b(?:public|protected|private)\s*:", lambda m: " " * len(m.group()), body))
    start = 0
    for stmt in text.split(";"):
        offset = start + len(stmt) - len(stmt.lstrip())
        start += len(stmt) + 1
        s = " ".join(stmt.split())
        if not s or s.startswith(("using ", "typedef ", "friend ", "static_assert", "enum ", "class ", "struct ")):
            continue
        paren = s.find("(")
        if paren >= 0 and not re.match(r"^[^(=]*=", s):
            head = s[:paren].strip()
            names = IDENT.findall(head)
            if not names or names[-1] in ("operator",) or head.startswith("~") or names[-1].startswith("~"):
                continue
            ret = head[:head.rfind(names[-1])]
            ret = re.sub(r"\b(?:virtual|static|inline|explicit|constexpr|const)\b", "", ret)
            if not ret.strip():
                continue  # a constructor
            found.append((offset, names[-1], "function", holds_pointer(ret, aliases)))
            continue
        decl = re.sub(r"\s*(?:=[^,]*|\{[^}]*\})", "", s)  # initialisers
        # The type ends before the first declarator: the last name before a ',' or the end, with
        # what stands before it.
        parts = split_top(decl)
        first = parts[0]
        names = IDENT.findall(first)
        if not names:
            continue
        type_end = first.rfind(names[-1])
        base = first[:type_end]
        declarators = [first[type_end:]] + parts[1:]
        for d in declarators:
            ids = IDENT.findall(d)
            if not ids:
                continue
            by_pointer = holds_pointer(base, aliases) or "*" in d or "&" in d
            found.append((offset, ids[-1], "data", by_pointer))
    return found


def line_of(code, pos):
    return code.count("\n", 0, pos) + 1


def callbacks(body):
    """(offset, what it returns, its parameters) of every std::function<R(P...)> in a class body."""
    found = []
    for m in FUNCTION_TYPE.finditer(body):
        depth, j = 1, m.end()
        while j < len(body) and depth:
            depth += {"<": 1, ">": -1}.get(body[j], 0)
            j += 1
        sig = body[m.end():j - 1]
        paren = sig.find("(")
        if paren < 0:
            continue
        params = sig[paren + 1:sig.rfind(")")]
        found.append((m.start(), sig[:paren], [p for p in split_top(params) if p.strip()]))
    return found


def link_findings(text, part_types=frozenset()):
    """(line, what) of every part TMainFrameLink hands out by pointer or reference: as a member, a
    function's return, a callback's return or a part handed to a callback."""
    code = strip_comments_and_strings(text)
    got = class_head_and_body(code, "TMainFrameLink")
    if got is None:
        return [(1, "no class TMainFrameLink")]
    key, at, body = got
    aliases = pointer_aliases(code)
    found = []
    for offset, name, kind, by_pointer in members(blank_inline_bodies(body), aliases):
        if by_pointer and name not in ALLOWED:
            what = "member" if kind == "data" else "function"
            found.append((line_of(code, at + offset), f"TMainFrameLink {what} {name} hands out a pointer or reference"))
        elif kind == "data" and access_at(body, offset, "public" if key == "struct" else "private") == "public":
            found.append((line_of(code, at + offset), f"TMainFrameLink member {name} is public state a screen may write"))
    for offset, ret, params in callbacks(body):
        line = line_of(code, at + offset)
        if holds_pointer(ret, aliases):
            found.append((line, "a callback of TMainFrameLink returns a pointer or reference"))
        for p in params:
            if holds_pointer(p, aliases) and set(IDENT.findall(p)) & set(part_types):
                found.append((line, "a callback of TMainFrameLink is handed a part of the main window"))
    return found


def parts_names(text):
    """The members of TMainFrameParts: the parts only the main window's helpers hold or ask for."""
    code = strip_comments_and_strings(text)
    got = class_body(code, "TMainFrameParts")
    if got is None:
        return set()
    return {name for _, name, _, _ in members(got[1])}


def parts_types(text):
    """The types of the parts of TMainFrameParts (TBoardLists, QStackedWidget ...)."""
    code = strip_comments_and_strings(text)
    got = class_body(code, "TMainFrameParts")
    if got is None:
        return set()
    names = parts_names(text)
    body = re.sub(r"=[^,;]*|\{[^{};]*\}|\([^()]*\)", " ", got[1])
    return {w for w in IDENT.findall(body) if w not in names and w not in TYPE_WORDS and w[0].isupper()}


def screen_findings(text, parts):
    """(line, what) of every own header included and every part reached in a screen's source."""
    found = []
    for m in INCLUDE.finditer(text):
        if m.group(1) in OWN_HEADERS:
            found.append((line_of(text, m.start()), f"includes {m.group(1)}"))
    code = strip_comments_and_strings(text)
    if parts:
        reach = re.compile(r"(?:\.|->)\s*(" + "|".join(sorted(map(re.escape, parts))) + r")\b")
        for m in reach.finditer(code):
            found.append((line_of(code, m.start()), f"reaches the main window's {m.group(1)}"))
    return sorted(set(found))


def is_screen(rel):
    return is_source(rel) and rel.startswith(SCREEN_DIRS)


def check_tree(root):
    return check(read_sources(root, lambda rel: rel in (LINK_FILE, PARTS_FILE) or is_screen(rel)))


def check(texts):
    parts = parts_names(texts.get(PARTS_FILE, ""))
    types = parts_types(texts.get(PARTS_FILE, ""))

    def findings_in(rel):
        if rel == LINK_FILE:
            return link_findings(texts[rel], types)
        return screen_findings(texts[rel], parts) if is_screen(rel) else []

    problems = []
    for rel in sorted(texts):
        for line, what in findings_in(rel):
            problems.append(f"{rel}:{line}: {what}; ask the main window through a command or question of its door")
    return problems


LINK = """class TMainFrameLink {
public:
    virtual ~TMainFrameLink() = default;
    bool Closing() const { return closing_; }
    void SetClosing(bool closing) { closing_ = closing; }
    QString DataFolderPath() const { return dataFolderPath_; } // ends with '/'
    void SetChartCode(int32_t codeNo, const QString& codeText)
    {
        code_.CodeNo = codeNo;
        code_.Text = codeText;
    }
    const TViewScreens& Screens() const { return screens_; }
    template <class Screen>
    void AttachScreen(Screen* screen)
    {
        screens_.Attach(screen);
    }
    virtual QWidget* Window() = 0;
    virtual int CurrentViewNo() const = 0;
    virtual TBoardRowState BoardRowState(int cell) const = 0;
    virtual void WatchViewPages(QObject* receiver, std::function<void(int view)> changed) = 0;
    virtual void PlaceChartStrip(const std::vector<QWidget*>& beforeName) = 0;
    %s

private:
    bool closing_ = false;
    QString dataFolderPath_;
    TChartCode code_;
    TViewScreens screens_;
    std::function<void()> onArrange_;
};
"""
PARTS = "class TMainFrameParts : public TMainFrameLink {\npublic:\n    TBoardLists* BoardLists = nullptr;\n" \
        "    QStackedWidget* ViewStack = nullptr;\n    int Spare = 0;\n" \
        "    virtual TRirarDraw* MainChartEngine() = 0;\n};\n"

LINK_CASES = [
    # (what, a line added to the link, findings expected)
    ("the door as it is", "", 0),
    ("a part by pointer", "TBoardLists* BoardLists = nullptr;", 1),
    ("a part by pointer, the star apart", "TBoardLists *BoardLists = nullptr;", 1),
    ("two parts in one declaration", "QPushButton *A = nullptr, *B = nullptr;", 2),
    ("parts in a container", "std::array<QPushButton*, 8> Buttons{};", 1),
    ("a part by reference", "TChartWindows& Windows;", 1),
    ("a function handing out a part", "virtual TBoardLists* Lists() const = 0;", 1),
    ("a function handing out a part by reference", "virtual TChartMenus& Menus() = 0;", 1),
    ("a command handing back the window it opened",
     "virtual TRirarForm* OpenChartWindow(int32_t code, int32_t market, int kind, const QString& text) = 0;", 1),
    ("the chart menus handed out", "virtual TChartMenus* ChartMenuSet() const = 0;", 1),
    ("the chart view's page handed in", "virtual void InstallChartPage(const TChartPage& page) = 0;", 0),
    ("the slider's image handed out", "QLabel* ImageBar1 = nullptr;", 1),
    ("the screen's slider image handed in", "virtual void AttachPeriodSliderImage(QLabel* image) = 0;", 0),
    ("the main chart's engine handed out", "virtual TRirarDraw& MainChartEngine() = 0;", 1),
    ("the chart view's engine handed in", "virtual void AttachMainChartEngine(TRirarDraw* engine) = 0;", 0),
    ("the command opening a window for a code",
     "virtual void OpenChartWindowFor(int32_t code, int32_t market, int kind, const QString& text) = 0;", 0),
    ("a function over several lines", "virtual QStackedWidget*\n        Pages(int view,\n              int kind) = 0;", 1),
    ("a command taking a widget", "virtual void AddToCompanyStrip(QWidget* control) = 0;", 0),
    # State the screens could write: a public value, container or callback.
    ("a public value", "bool Closing = false;", 1),
    ("two public values in one declaration", "int ChartCodeNo = 0, ChartMarket = 0;", 2),
    ("a public value in a container", "std::array<int, 8> Counts{};", 1),
    ("a public callback", "std::function<void()> OnArrangeTickerPanels;", 1),
    ("a public record", "TViewScreens Screens;", 1),
    ("a protected value", "protected:\n    bool Closing = false;", 0),
    ("a private value after a command", "virtual void Print3Click() = 0;\nprivate:\n    int ChartKind = 2;", 0),
    ("public again after a private part", "private:\n    int a_ = 0;\npublic:\n    int ChartKind = 2;", 1),
    ("a question answering by value", "TChartCode ChartCode() const { return code_; }", 0),
    ("a question answering by reference", "const QString& CodeText() const { return code_.Text; }", 1),
    ("a command over several statements", "void SetKind(int kind)\n    {\n        code_.Kind = kind;\n        code_.Market = 0;\n    }", 0),
    ("a part named in a comment", "// TBoardLists* BoardLists = nullptr;", 0),
    # A part let out through a callback, a smart pointer or an alias of its pointer type.
    # (The callbacks held are private: what they take and give counts, not who may set them.)
    ("a part a callback returns", "private:\n    std::function<TBoardLists*()> ListsOf;", 1),
    ("a reference a callback returns", "private:\n    std::function<QString&(int view)> TitleOf;", 1),
    ("a part handed to a callback", "private:\n    std::function<void(int n, TBoardLists& lists)> OnLists;", 1),
    ("a part handed to a callback a command takes",
     "virtual void WithPages(QObject* receiver, std::function<void(QStackedWidget*)> fn) = 0;", 1),
    ("a value a callback returns", "private:\n    std::function<int(int view)> CountOf;", 0),
    ("a slot passing a reference", "private:\n    std::function<void(const QString& code)> OnCode;", 0),
    ("a part by shared pointer", "std::shared_ptr<TBoardLists> Lists;", 1),
    ("a part by guarded pointer", "QPointer<QStackedWidget> Pages;", 1),
    ("a function handing out a smart pointer", "virtual std::shared_ptr<TChartMenus> Menus() const = 0;", 1),
    ("a part by an alias of its pointer type", "using ListsPtr = TBoardLists*;\n    ListsPtr Lists = nullptr;", 1),
    ("a function handing out an alias of a pointer type",
     "typedef QStackedWidget* PagesPtr;\n    virtual PagesPtr Pages() = 0;", 1),
    ("a smart pointer's alias", "using Lists = QPointer<TBoardLists>;\n    Lists Shown;", 1),
    ("an alias of a value type", "using Count = int;\nprivate:\n    Count Shown = 0;", 0),
]

SCREEN_CASES = [
    # (what, a screen's source, findings expected)
    ("a part's member", "f_.BoardLists->RowStates[0].InfoMode = 1;", 1),
    ("a part's member, spaced", "if (frame . ViewStack -> currentIndex() == 2) {}", 1),
    ("a part by pointer", "TBoardLists* lists = frame_.BoardLists;", 1),
    ("a part's own member through it", "x = f_.BoardLists->BoardListNo + f_.ViewStack->count();", 2),
    ("the window's header", '#include "mainwin/ui/QVMainFrame.h"', 1),
    ("the helpers' door", '#include "mainwin/ui/MainFrameParts.h"', 1),
    ("the board lists' header", '#include "mainwin/ui/BoardLists.h"', 1),
    ("the screens' door", '#include "mainwin/ui/MainFrameLink.h"', 0),
    ("a command", "f_.SetBoardRowState(cell, s);\nconst int n = f_.BoardListNo();", 0),
    ("a like-named member of its own", "Spares.clear(); BoardListsShown = true;", 0),
    ("a comment", "// f_.BoardLists->RowStates was here", 0),
    ("a string", 'Log("f_.ViewStack->currentWidget()");', 0),
    ("the main chart's engine", "TRirarDraw* e = frame.MainChartEngine();", 1),
    ("the door's question instead", "const TChartColors c = f_.MainChartColors();", 0),
    ("the chart view's own engine", "TRirarDraw& e = view_.Engine();", 0),
    ("the chart view's own page", "QWidget* p = view_.Page.SliderPanel;", 0),
    ("the door's command instead", "f_.Set225Title(title);", 0),
]


def self_test():
    parts = parts_names(PARTS)
    failures = 0
    if parts != {"BoardLists", "ViewStack", "Spare", "MainChartEngine"}:
        failures += 1
        print(f"case failed: the parts read {sorted(parts)}")
    types = parts_types(PARTS)
    if types != {"TBoardLists", "QStackedWidget", "TRirarDraw"}:
        failures += 1
        print(f"case failed: the parts' types read {sorted(types)}")
    failures += failed_cases([(w, LINK % line, n) for w, line, n in LINK_CASES],
                             lambda source: link_findings(source, types))
    failures += failed_cases(SCREEN_CASES, lambda source: screen_findings(source, parts), is_screen,
                             [("quoteviews/ui/QuoteViews.cpp", True), ("chartscreens/ui/ChartView.h", True),
                              ("mainwin/ui/BoardLists.cpp", False), ("apps/quorvel/main.cpp", False),
                              ("quoteviews/tests/ui/QuoteViewsTest.cpp", False)])
    # A whole tree: the finding names its file and line; the main window's own files reach their parts.
    tree = {LINK_FILE: LINK % "", PARTS_FILE: PARTS,
            "mainwin/ui/ViewSwitch.cpp": "box = frame.BoardLists->CodeEdit;\n",
            "quoteviews/ui/ListTable.cpp": "int a;\nconst int n = f_.BoardLists->BoardListNo;\n"}
    got = check(tree)
    failures += failed_tree_case(got, "quoteviews/ui/ListTable.cpp:2: reaches the main window's BoardLists",
                                 "one part reached")
    return case_verdict(failures)


if __name__ == "__main__":
    sys.exit(run(__doc__, self_test, check_tree, "main window part(s) handed to screens"))
