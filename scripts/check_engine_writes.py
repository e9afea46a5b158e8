#!/usr/bin/env python3
"""Checks that no code outside the chart engine (chart/) writes the engine's state. Owners hand a
change to TRirarDraw::Prepare or one of the engine's named calls; they only read its fields.

    check_engine_writes.py --root <repo>   checks the tree
    check_engine_writes.py --self-test     runs its own cases

A write is an assignment, compound assignment, increment or decrement of a field of an engine
object (TRirarDraw) or of an element or member of one, a mutating call on one (clear, fill, ...),
or a pointer to an engine field (&TRirarDraw::Field), through which the field can be written, and
any use of the engine's writable fields (TEngineState, chart/model/EngineState.h), and a const_cast
that makes the engine or what one of its read accessors hands out writable (also a const owner's
engine reached through one).
Engine objects are the names a file or a header declares as a TRirarDraw (reference, pointer,
unique_ptr or the main chart's holder) and the calls declared to return one. The fields are the
data members that chart/model/RirarDraw.h declares.

Tests, benchmarks and fuzz targets set engines up field by field and are not checked. Only the
standard library is used. Exit code 0: no finding; 1: findings (listed); 2: usage.
"""

import os
import re
import sys
import tempfile

from source_check import (call_args, case_verdict, failed_cases, failed_tree_case, is_source, listed_findings,
                          read_sources, run, strip_comments_and_strings)

OWNER = "chart/"
ENGINE_HEADER = "chart/model/RirarDraw.h"

# Declarations of engine objects: `TRirarDraw& e`, `TRirarDraw* e_`, `std::unique_ptr<TRirarDraw> Engine`,
# `TMainChartEngine MainChart`, and of calls returning one: `TRirarDraw& MainChartEngine()`.
ENGINE_TYPE = r"(?:TRirarDraw\s*(?:&|\*|\s)\s*|std::unique_ptr<\s*TRirarDraw\s*>\s*|TMainChartEngine\s+)"
OBJECT_DECL = re.compile(r"\b" + ENGINE_TYPE + r"(\w+)\s*(?=[;=,){]|\[)")
CALL_DECL = re.compile(r"\b" + ENGINE_TYPE + r"(?:\w+::)?(\w+)\s*\(")
CALL_MEMBER = re.compile(r"std::function<\s*(?:const\s+)?TRirarDraw\s*[*&]\s*\(\s*\)\s*>\s*(\w+)")

ASSIGN = r"(?:<<=|>>=|[-+*/%&|^]=|=(?!=)|\+\+|--)"
# Calls that write what they are handed: an engine field handed to one is written.
WRITERS = (r"(?:SetChartColorScheme|SetLineColorScheme|SetSubPaneColorScheme|LoadTechSet|MakeMinuteTimeTable"
           r"|std::swap|swap)")
MUTATORS = r"(?:clear|fill|push_back|emplace_back|resize|assign|insert|erase|swap|append|prepend|reset|remove)"


def engine_fields(header_text):
    """The data members of class TRirarDraw (not those of its nested structs), in a header's text."""
    code = strip_comments_and_strings(header_text)
    start = code.find("class TRirarDraw {")
    if start < 0:
        return set()
    depth, body, i = 0, [], code.index("{", start)
    for k in range(i, len(code)):
        ch = code[k]
        if ch == "{":
            depth += 1
            if depth == 1:
                continue
        elif ch == "}":
            depth -= 1
            if depth == 0:
                break
        # Only the class's own level: nested bodies and initialisers are blanked.
        body.append(ch if depth == 1 or ch == "\n" else " ")
    fields = set()
    for stmt in "".join(body).split(";"):
        s = " ".join(stmt.split())
        s = re.sub(r"^(?:public|private|protected)\s*:\s*", "", s)
        s = s.replace("{", " ").replace("}", " ").strip()
        if not s or s.startswith(("using ", "friend ", "enum ", "static ", "template")) or "operator" in s:
            continue
        if s.startswith(("struct ", "class ")) and len(s.split()) == 2:
            continue  # a nested type without a member of it
        if "(" in re.sub(r"std::function<[^>]*>", "", s).split("=")[0]:
            continue  # a function
        s = re.sub(r"=[^,]*", "", s)   # default values
        # Template arguments hold commas of their own.
        while re.search(r"<[^<>]*>", s):
            s = re.sub(r"<[^<>]*>", "", s)
        parts = s.split(",")
        for n, part in enumerate(parts):
            m = re.search(r"(\w+)\s*$", part.strip())
            if m and (n > 0 or len(part.split()) >= 2):
                fields.add(m.group(1))
    return fields


def engine_names(texts):
    """Names bound to engines in headers (members, seen by every file) and calls returning one."""
    names = set()
    for rel, text in texts.items():
        code = strip_comments_and_strings(text)
        names |= set(CALL_DECL.findall(code)) | set(CALL_MEMBER.findall(code))
        if rel.endswith(".h"):
            names |= set(OBJECT_DECL.findall(code))
    return names


def findings_in(text, fields, shared=frozenset()):
    """(line, what) of every write to engine state in one source text."""
    code = strip_comments_and_strings(text)
    names = set(shared) | set(OBJECT_DECL.findall(code)) | set(CALL_DECL.findall(code)) | set(
        CALL_MEMBER.findall(code))
    found = []
    if not fields:
        return found

    def line_of(pos):
        return code.count("\n", 0, pos) + 1

    field = r"(" + "|".join(sorted(fields, key=len, reverse=True)) + r")\b"
    # Each use of a field is found once, then the object before it and what follows it are read.
    use = re.compile(r"(?:\.|->)\s*" + field)
    before = re.compile(r"\b(\w+)\s*(?:\([^()]*\))?\s*\)?\s*$")
    chain = re.compile(r"(?:\s*\[[^\]\[;]*(?:\[[^\]\[;]*\][^\]\[;]*)*\]|\s*(?:\.|->)\s*\w+\b(?!\s*\())*")
    assign = re.compile(r"\s*\)?\s*" + ASSIGN)
    mutate = re.compile(r"\s*\.\s*" + MUTATORS + r"\s*\(")
    prefix = re.compile(r"(?:\+\+|--)\s*\(?\s*$")
    alias_head = re.compile(r"(?<!const)\s(?:[\w:]+(?:<[^;=]*>)?)\s*[&*]\s*\w+\s*=\s*&?\s*$")
    alias_tail = re.compile(r"\s*(?:\.\s*(?:data|begin)\s*\(\s*\)\s*)?;")
    for m in use.finditer(code):
        window = code[max(0, m.start() - 200):m.start()]
        b = before.search(window)
        if not b or b.group(1) not in names:
            continue
        obj_start = m.start() - (len(window) - b.start())
        what = m.group(1)
        after = chain.match(code, m.end()).end()
        a = assign.match(code, after)
        # `(c ? e.A : e.B) = v` counts; `if (e.A) ++n` does not.
        if a and not (a.group(0).lstrip().startswith(")") and a.group(0).rstrip().endswith(("++", "--"))):
            found.append((line_of(m.start()), what))
            continue
        if mutate.match(code, after):
            found.append((line_of(m.start()), what))
            continue
        head = code[max(0, obj_start - 200):obj_start]
        if prefix.search(head):
            found.append((line_of(m.start()), what))
            continue
        if alias_head.search(head) and alias_tail.match(code, after):
            found.append((line_of(m.start()), what + " (a writable alias)"))
    obj = r"\b(\w+)\s*(?:\([^()]*\))?\s*\)?\s*(?:\.|->)\s*" + field
    for m in re.finditer(r"\b" + WRITERS + r"\s*\(", code):
        for arg in call_args(code, m.end() - 1):
            a = re.fullmatch(r"\s*&?\s*" + obj + chain.pattern + r"\s*", arg)
            if a and a.group(1) in names:
                found.append((line_of(m.start()), a.group(2) + " (handed to a writer)"))
    for m in re.finditer(r"&\s*TRirarDraw\s*::\s*" + field, code):
        found.append((line_of(m.start()), "&TRirarDraw::" + m.group(1)))
    found += const_casts(code, names, line_of)
    for m in re.finditer(r"\b(?:EngineState\s*\(|TEngineState\b)", code):
        found.append((line_of(m.start()), "writable fields (TEngineState)"))
    return sorted(set(found))


def const_casts(code, names, line_of):
    """(line, what) of every const_cast that makes the engine, or what one of its read accessors
    hands out, writable: const_cast<TRirarDraw&>(e), const_cast<T&>(e.DayBars()[3]), and
    const_cast<TOwner&>(o).engine(), which reaches a writable engine from a const owner."""
    found = []
    for m in re.finditer(r"\bconst_cast\s*<", code):
        depth, k = 1, m.end()
        while k < len(code) and depth:
            depth += {"<": 1, ">": -1}.get(code[k], 0)
            k += 1
        target = code[m.end():k - 1]
        paren = re.compile(r"\s*\(").match(code, k)
        if not paren:
            continue
        args = call_args(code, paren.end() - 1)
        if not args:
            continue
        arg = args[0]
        close = paren.end() + len(arg)
        if re.search(r"\bTRirarDraw\b", target):
            found.append((line_of(m.start()), "state through a const_cast of the engine"))
        elif any(o.group(1) in names
                 for o in re.finditer(r"\b(\w+)\s*(?:\([^()]*\))?\s*(?:\.|->)\s*\w+\s*\(", arg)):
            found.append((line_of(m.start()), "state through a const_cast of what an accessor hands out"))
        else:
            reach = re.compile(r"\s*\)\s*(?:\.|->)\s*(\w+)\s*\(").match(code, close)
            if reach and reach.group(1) in names:
                found.append((line_of(m.start()), "state through a const_cast of its owner"))
    return found


def checked(rel):
    return is_source(rel) and not rel.startswith(OWNER)


def check_tree(root):
    with open(os.path.join(root, ENGINE_HEADER), encoding="utf-8") as fh:
        fields = engine_fields(fh.read())
    texts = read_sources(root, checked)
    shared = engine_names(texts)
    return listed_findings(texts, lambda t: findings_in(t, fields, shared),
                           lambda what: f"writes the chart engine's {what} outside chart/; "
                           "hand the engine a change (TRirarDraw::Prepare) or call its named setter")


HEADER = """
class TRirarDraw {
public:
    void PaintChart(int colorScheme);
    int32_t ViewStart = 0, ViewCount = 0;
    std::array<int32_t, 9> PaneTop{}, PaneBottom{};
    TArray1<TTechEntry, kMaxTech> TechList;
    struct TDrawObjects {
        std::array<int32_t, 9> X1{}, Y1{};
    } DrawObjects;
    QString ChartKey;
    bool Hatching = false;
    std::function<void()> RepaintRequest;
private:
    int32_t Hidden_ = 0;
};
"""
FIELDS = engine_fields(HEADER)

CASES = [
    # (what, source, findings expected)
    ("assignment", "void f(TRirarDraw& e) { e.ViewStart = 0; }", 1),
    ("chained assignment", "void f(TRirarDraw& e) { e.ViewStart = e.ViewCount = 0; }", 2),
    ("compound", "void f(TRirarDraw* e) { e->ViewCount += 3; }", 1),
    ("increment", "void f(TRirarDraw& e) { ++e.ViewCount; e.ViewStart--; }", 2),
    ("array element", "void f(TRirarDraw& e, TTechEntry t) { e.TechList[1] = t; }", 1),
    ("nested index", "void f(TRirarDraw& e) { e.TechList[e.ViewStart + a[2]].Code = 5; }", 1),
    ("nested member", "void f(TRirarDraw& e) { e.DrawObjects.X1[3] = 7; }", 1),
    ("mutating call", "void f(TRirarDraw& e) { e.ChartKey.clear(); }", 1),
    ("member pointer", "bool TRirarDraw::*flag = &TRirarDraw::Hatching;", 1),
    ("unique_ptr member", "std::unique_ptr<TRirarDraw> Engine;\nvoid g() { w.Engine->ViewStart = 1; }", 1),
    ("call returning the engine", "TRirarDraw& MainChartEngine();\nvoid g() { f_.MainChartEngine().ViewStart = 0; }",
     1),
    ("function member", "std::function<TRirarDraw*()> engineOf;\nvoid g() { engineOf()->ViewCount = 0; }", 1),
    ("callback", "void f(TRirarDraw& e) { e.RepaintRequest = [] {}; }", 1),
    ("conditional", "void f(TRirarDraw* e, bool a) { (a ? e->ViewStart : e->ViewCount) = 1; }", 1),
    ("alias", "void f(TRirarDraw& e) { auto& o = e.DrawObjects; o.X1[1] = 2; }", 1),
    ("pointer alias", "void f(TRirarDraw& e) { int32_t* p = e.PaneTop.data(); }", 1),
    ("const alias", "void f(TRirarDraw& e) { const auto& o = e.DrawObjects; int v = o.X1[1]; }", 0),
    ("condition then increment", "void f(TRirarDraw& e) { if (e.Hatching) ++n; }", 0),
    # Reads, comparisons, other objects and the engine's own calls are not writes.
    ("handed to a writer", "void f(TRirarDraw& e) { LoadTechSet(folder, 1, mode, e.TechList, n); }", 1),
    ("read", "void f(const TRirarDraw& e) { int v = e.ViewStart; bool b = e.ViewCount == 0; }", 0),
    ("read into", "void f(TRirarDraw& e, R& r) { r.ViewStart = e.ViewStart; }", 0),
    ("other object", "void f(TRirarDraw& e, TShownRange& r) { r.ViewStart = 0; ++r.ViewCount; }", 0),
    ("named call", "void f(TRirarDraw& e) { e.Prepare(change); e.PaintChart(0); }", 0),
    ("comparison", "void f(TRirarDraw& e) { if (e.ViewStart <= 0 || e.ViewCount >= 3 || e.ViewStart != 1) {} }", 0),
    ("private field", "void f(TRirarDraw& e) { e.Hidden_ = 1; }", 0),
    ("writable fields", "void f(TRirarDraw& e) { EngineState(e).ViewStart() = 0; }", 1),
    ("writable fields held", "void f(TRirarDraw& e) { TEngineState s(e); }", 1),
    ("comment", "void f(TRirarDraw& e) { g(); } // e.ViewStart = 0", 0),
    # What a read accessor hands out, made writable.
    ("const_cast of an accessor",
     "void f(const TRirarDraw& e) { const_cast<std::array<uint8_t, 500>&>(e.ChartHeader())[76] = 1; }", 1),
    ("const_cast of an accessor's element",
     "void f(const TRirarDraw& e) { const_cast<TDayBar&>(e.DayBars()[3]).Close = 7; }", 1),
    ("const_cast of an accessor's bytes",
     "void f(TRirarDraw* e) { auto* p = const_cast<uint8_t*>(e->ChartHeader().data()); }", 1),
    ("const_cast of the engine", "void f(const TRirarDraw& e) { const_cast<TRirarDraw&>(e).Prepare(c); }", 1),
    ("const_cast to reach an engine",
     "TRirarDraw& engine();\nint T::g() const { return const_cast<TOwner&>(data_).engine().DayCount(); }", 1),
    ("const_cast of something else", "void f(const TRirarDraw& e) { auto& t = const_cast<SpecTables&>(specTables()); }",
     0),
]


def self_test():
    failures = 0
    expected_fields = {"ViewStart", "ViewCount", "PaneTop", "PaneBottom", "TechList", "DrawObjects", "ChartKey",
                       "Hatching", "RepaintRequest", "Hidden_"}
    if FIELDS != expected_fields:
        failures += 1
        print(f"case failed: fields {sorted(FIELDS)}")
    places = [("chartscreens/ui/ChartView.cpp", True), ("chart/model/RirarDraw.cpp", False),
              ("chart/paint/PaintChart.cpp", False), ("mainwin/ui/ChartMenus.cpp", True),
              ("simulation/tests/engine/SimDayBarsTest.cpp", False), ("bench/chart/ChartPaintBench.cpp", False)]
    failures += failed_cases(CASES, lambda src: findings_in(src, FIELDS - {"Hidden_"}), checked, places)
    # A whole tree: a member declared in a header is an engine in its source file.
    with tempfile.TemporaryDirectory() as root:
        files = {ENGINE_HEADER: HEADER,
                 "chart/model/RirarDraw.cpp": "void TRirarDraw::f() { ViewStart = 0; this->ViewCount = 1; }",
                 "screens/View.h": "class TView { TRirarDraw& e_; };",
                 "screens/View.cpp": "void TView::f() { int a = e_.ViewStart; e_.ViewCount = a; }"}
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as fh:
                fh.write(text)
        failures += failed_tree_case(check_tree(root), "screens/View.cpp:1:", "a member written in its source")
    return case_verdict(failures)


if __name__ == "__main__":
    sys.exit(run(__doc__, self_test, check_tree, "write(s) of chart engine state outside chart/"))
