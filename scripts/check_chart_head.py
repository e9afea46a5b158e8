#!/usr/bin/env python3
"""Checks that no code outside the chart engine's model (chart/model) and core reads the chart head
(the engine's ChartHeader()) by a raw byte offset: indexed, by at(), as its bytes plus an offset, or
read by le:: at an offset, also through a name bound to the head or to its bytes. Readers name the field: ChartHeadAt in
core/protocol/ChartReplyLayout.h, or one of the engine's head accessors.

    check_chart_head.py --root <repo>   checks the tree
    check_chart_head.py --self-test     runs its own cases

Tests, benchmarks and fuzz targets build heads byte by byte and are not checked. Only the standard
library is used. Exit code 0: no finding; 1: findings (listed); 2: usage.
"""

import re
import sys

from source_check import (call_args, case_verdict, failed_cases, is_source, listed_findings, read_sources, run,
                          strip_comments_and_strings)

# Where the head's layout lives: these may use offsets.
OWNERS = ("chart/model/", "core/")

NUMBER = re.compile(r"(?<![\w.])\d+[uUlL]*\b")
# The engine's typed head reads, whose argument is the offset.
ACCESSOR = re.compile(r"\bHead(?:At|I32|U16|I16|Byte)\s*\(")
# The head as the engine hands it out (a reference to its bytes): e.ChartHeader().
HEAD = r"\bChartHeader\s*\(\s*\)"
# The head's bytes from it or from a name bound to it: .data(), .begin().
BYTES = r"(?:\s*(?:\.|->)\s*(?:data|begin)\s*\(\s*\))?"
# A name bound to the head's bytes: `const uint8_t* h = e.ChartHeader().data();`, or to the head
# itself: `const auto& h = e.ChartHeader();`, `auto* h = &e.ChartHeader();`.
ALIAS = re.compile(r"\b(\w+)\s*=\s*[^;=]*" + HEAD + BYTES + r"\s*;")
# A little-endian read whose first argument is the head: le::i32(h, ...), le::get<T>(..., ...).
READ = re.compile(r"\ble::\w+(?:<[^<>()]*>)?\s*\(")


def bracket_arg(text, open_bracket):
    depth = 0
    for k in range(open_bracket, len(text)):
        if text[k] == "[":
            depth += 1
        elif text[k] == "]":
            depth -= 1
            if depth == 0:
                return text[open_bracket + 1:k]
    return ""


def raw_offset(expr):
    """An offset expression is raw when it holds a number and names no field."""
    return bool(NUMBER.search(expr)) and "ChartHeadAt" not in expr and "At::" not in expr


def findings_in(text):
    """(line, what) of every raw head offset in one source text."""
    code = strip_comments_and_strings(text)
    found = []

    def line_of(pos):
        return code.count("\n", 0, pos) + 1

    heads = [HEAD] + [r"\b" + re.escape(m.group(1)) + r"\b" for m in ALIAS.finditer(code)]
    for head in set(heads):
        what = "ChartHeader()" if head == HEAD else re.sub(r"\\b|\\", "", head)
        # head[offset], (*head)[offset], head.data()[offset]
        for m in re.finditer(head + BYTES + r"\s*\)?\s*\[", code):
            if raw_offset(bracket_arg(code, m.end() - 1)):
                found.append((line_of(m.start()), what + "[...]"))
        # head.at(offset), head->at(offset)
        for m in re.finditer(head + r"\s*(?:\.|->)\s*at\s*\(", code):
            args = call_args(code, m.end() - 1)
            if args and raw_offset(args[0]):
                found.append((line_of(m.start()), what + ".at(...)"))
        # head + offset, head.data() + offset
        for m in re.finditer(head + BYTES + r"\s*\+\s*([^;,)\]]+)", code):
            if raw_offset(m.group(1)):
                found.append((line_of(m.start()), what + " + offset"))
    for m in READ.finditer(code):
        args = call_args(code, m.end() - 1)
        if len(args) >= 2 and any(re.search(h, args[0]) for h in heads):
            if raw_offset(args[1]):
                found.append((line_of(m.start()), "le:: read"))
    for m in ACCESSOR.finditer(code):
        args = call_args(code, m.end() - 1)
        if args and raw_offset(args[0]):
            found.append((line_of(m.start()), "head accessor"))
    return sorted(set(found))


def checked(rel):
    return is_source(rel) and not rel.startswith(OWNERS)


def check_tree(root):
    return listed_findings(read_sources(root, checked), findings_in,
                           lambda what: f"raw offset into the chart head ({what}); name it in ChartHeadAt")


CASES = [
    # (source, findings expected): the head as the engine hands it out, ChartHeader().
    ("int m = e.ChartHeader()[5];", 1),
    ("int m = e.ChartHeader()[static_cast<size_t>(76)];", 1),
    ("int m = e.ChartHeader()[static_cast<size_t>(ChartHeadAt::MarketDigit)];", 0),
    ("int m = e.ChartHeader().data()[76];", 1),
    ("const char* p = reinterpret_cast<const char*>(e.ChartHeader().data() + 450);", 1),
    ("const char* p = reinterpret_cast<const char*>(e_.ChartHeader ( ).data() + ChartHeadAt::Name);", 0),
    ("const uint8_t* h = e.ChartHeader().data();\nint v = le::i32(h, 395);", 1),
    ("const uint8_t* h = e.ChartHeader().data();\nint v = le::i32(h, mode == 1 ? 391 : 395);", 1),
    ("const uint8_t* h = e.ChartHeader().data();\nint v = le::i32(h, ChartHeadAt::LatestOpen + 4);", 0),
    ("const uint8_t* h = e.ChartHeader().data();\nint v = h[422] == 1;", 1),
    ("const uint8_t* h = e.ChartHeader().data();\nint v = h[ChartHeadAt::Market] & 1;", 0),
    ("const uint8_t* h = e.ChartHeader().data();\nQString t = name(h + 62);", 1),
    ("src.Record = e_.ChartHeader().data();\nint v = src.Record[76];", 1),
    ("int v = le::i32(e.ChartHeader().data(), 41);", 1),
    ("int v = le::i32(w.engine().ChartHeader().data(), 41);", 1),
    # The head reached through a reference or pointer to it, or by at().
    ("const auto& h = e.ChartHeader();\nint m = h[76];", 1),
    ("const std::array<uint8_t, kChartHeadSize>& h = e.ChartHeader();\nint m = h[76];", 1),
    ("const auto& head = e_.ChartHeader();\nint v = le::i32(head.data(), 395);", 1),
    ("const auto& head = e_.ChartHeader();\nQString t = name(head.data() + 62);", 1),
    ("auto* h = &e.ChartHeader();\nint m = (*h)[76];", 1),
    ("auto* h = &e.ChartHeader();\nint m = h->at(76);", 1),
    ("int m = e.ChartHeader().at(76);", 1),
    ("int m = e.ChartHeader().at(static_cast<size_t>(ChartHeadAt::MarketDigit));", 0),
    ("const auto& h = e.ChartHeader();\nint m = h.at(ChartHeadAt::MarketDigit);", 0),
    ("int v = le::u16(e.ChartHeader().data(), ChartHeadAt::TradeUnit);", 0),
    ("int v = e.HeadI32(395);", 1),
    ("int v = e.HeadI32(ChartHeadAt::ExecutionsB);", 0),
    ("int v = e.HeadByte(At::LendingMark);", 0),
    ("std::copy(e.ChartHeader().begin(), e.ChartHeader().end(), rec.b.begin());", 0),
    ("// the head's byte 76 (e.ChartHeader()[76]) is the section\nint x = 1;", 0),
    ("const uint8_t* buf = reply.data();\nint v = le::i32(buf, 17);", 0),
    ("int n = e.ChartHeader().size() + 5;", 0),
]


def self_test():
    # Where a file lies decides whether it is checked.
    places = [("chartscreens/engine/ChartTitle.cpp", True), ("chart/model/RirarDraw.cpp", False),
              ("core/protocol/ChartReplyLayout.h", False), ("chartscreens/tests/ChartTextsTest.cpp", False),
              ("bench/chart/ChartPaintBench.cpp", False), ("mainwin/ui/ChartWindows.cpp", True),
              ("chart/paint/Axis.cpp", True), ("build/default/x.cpp", False)]
    return case_verdict(failed_cases(CASES, findings_in, checked, places))


if __name__ == "__main__":
    sys.exit(run(__doc__, self_test, check_tree, "raw chart-head offset(s)"))
