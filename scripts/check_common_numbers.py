#!/usr/bin/env python3
"""Checks that no code compares a chart mode or a main-window view number with a bare number, nor
compares or sets a request's result code or a market digit with one. Comparisons name the value:
TChartMode in core/vocabulary/ChartMode.h, TViewNo in core/vocabulary/ViewNo.h, TResultCode in core/vocabulary/ResultCode.h,
TMarketDigit in core/vocabulary/MarketDigit.h, or one of their predicates (IsDailyType, IsIntraday,
IsBoardOrList, FindChartMode, FindView, IsCountedFailure).

    check_common_numbers.py --root <repo>   checks the tree
    check_common_numbers.py --self-test     runs its own cases

A finding is a comparison (==, !=, <, >, <=, >=) between a number and a name that holds a chart
mode (ChartMode, chartMode, DrawChartMode, ChartKind, chartKind) or a view number (CurrentViewNo(),
currentView_, DispMenuNo), or a local name bound to one of them (`const int mode = e.ChartMode;`),
or a `case <number>:` of a switch over one of them; a number handed to a call whose parameter holds
a chart mode (named so, or the one parameter of a setter named for it: SetChartMode(int v)); and a
number handed to the main window's view
switch (MainMenuButtonClick(2), also as an arm of a conditional) outside the screening program,
whose menu numbers are its own. For result codes (result, Result, LastResult, ResultCode, and a
plain name the file compares with a TResultCode) a finding is a comparison or an assignment of a
number that is a result code's own (100-110, 255; 0 reads as "none", and other numbers belong to
other code sets, such as a dialog's modal result). For market digits (market, Market, MarketDigit, any name ending in Market
such as ChartMarket or ReplyMarket, marketChoice, and a local bound to one, also from a call:
`int m = r.Market();`, `const int e = GetEffectiveMarket(...);`, and a field read by its offset's
name, `e.HeadByte(ChartHeadAt::MarketDigit)` or `rec[At::MarketDigit]`, or a local bound to one) a finding is a
comparison with a digit or 255, an assignment (also as an arm of a conditional) of a digit 1-9
(0, "preferred", and 255, "none", also start a value), or a `case` of a switch over one; the news reader, whose markets are its service's own numbers, is not
checked for them. Tests,
benchmarks and fuzz targets are not checked; nor is the test server, the service's side, which
speaks the numbers on the wire. Only the standard library is used. Exit code 0: no finding;
1: findings (listed); 2: usage.
"""

import re
import sys

from source_check import (call_args, case_verdict, failed_cases, failed_tree_case, is_source, listed_findings, read_sources,
                          run, strip_comments_and_strings)

# Where the numbers are defined: these may use them. The indicator arithmetic includes nothing of
# core, so its table names the intraday modes itself (the chart model checks that both agree).
# The news reader's markets are the news service's own numbering, not the market digits.
OWNERS = ("core/vocabulary/ChartMode.", "core/vocabulary/ViewNo.", "core/vocabulary/ResultCode.", "core/vocabulary/MarketDigit.", "chart/calc/IndicatorTable.h",
          "testserver/")
MARKET_FREE = ("reader/",)
# The screening program's menu buttons are its own numbers, not the main window's views.
VIEW_FREE = ("screening/",)
# The main window's view switch, which takes a TViewNo.
VIEW_SWITCH = re.compile(r"\bMainMenuButtonClick\s*\(")

KINDS = {
    "chart mode": r"(?:ChartMode|chartMode|DrawChartMode|ChartKind|chartKind)\b(?:\s*\(\s*\))?",
    "view number": r"(?:CurrentViewNo\s*\(\s*\)|currentView_|DispMenuNo\b)",
}
OP = r"(?:==|!=|<=|>=|<(?![<=])|>(?![>=]))"
# A bare integer, not part of a name, a member or a floating-point number.
LITERAL = r"-?\s*\d+[uUlL]*(?![\w.])"
# A result code's own number (TResultCode), compared or assigned.
RESULT_NAME = r"(?:result|Result|LastResult|ResultCode)\b"
RESULT_LITERAL = r"(?:10\d|110|255)(?![\w.])"
# A market digit (TMarketDigit) held in a field or a local: market, Market, MarketDigit and any
# name ending so (ChartMarket, replyMarket, EffectiveMarket ...), and the market box's choice. Its
# numbers are the digits and 255, "none"; other numbers (10 and up) are bounds of other sets.
MARKET_NAME = r"(?:\w*[Mm]arket(?:Digit)?|marketChoice)\b"
MARKET_LITERAL = r"(?:\d|255)(?![\w.])"
# Set to a market: 0 ("preferred", also a fresh value) and 255 (an empty row) read as they stand.
MARKET_SET = r"[1-9](?![\w.])"
# A field read by its offset's name, through an accessor or a subscript, such as
# HeadByte(ChartHeadAt::MarketDigit) or rec[At::MarketDigit], holds what the field is named for.
MARKET_FIELD_READ = (r"\w+\s*(?:\(\s*(?:\w+::)+" + MARKET_NAME + r"\s*\)|\[\s*(?:\w+::)+" + MARKET_NAME
                     + r"\s*\])")
MARKET_FIELD = r"(?:[\w.>-]*(?:\.|->))?" + MARKET_FIELD_READ
# The named values, made from a bare number: TViewNo(2), static_cast<TChartMode>(1), TMarketDigit{3}.
NAMED_TYPES = {"TChartMode": "chart mode", "TViewNo": "view number", "TResultCode": "result code",
               "TMarketDigit": "market digit"}
NAMED_FROM_NUMBER = re.compile(r"(?<![\w:])(?:\w+::)*(?:static_cast\s*<\s*(" + "|".join(NAMED_TYPES) + r")\s*>\s*\(|("
                               + "|".join(NAMED_TYPES) + r")\s*[({])\s*" + LITERAL + r"\s*[)}]")
# A parameter that holds a chart mode, in a function's declaration: calls hand it a TChartMode's number.
CHART_MODE_PARAM = re.compile(r"\s*(?:const\s+)?(?:int|int32_t|uint8_t|short|long)\s+(?:chartMode|ChartMode|chartKind|ChartKind)"
                              r"\s*(?:=[^,]*)?")
# A setter named for a chart mode takes one, whatever its parameter is called: SetChartMode(int v).
CHART_MODE_SETTER = re.compile(r"Set(?:ChartMode|ChartKind|DrawChartMode)")
INT_PARAM = re.compile(r"\s*(?:const\s+)?(?:int|int32_t|uint8_t|short|long)\s+\w+\s*(?:=[^,]*)?")


def alias_scopes(code, name):
    """(local name, start, end) of every name bound straight to a value of `name`
    (`const int mode = e.ChartMode;`, `auto kind{w.ChartMode()};`), from its binding to the end of
    the block that holds it."""
    bind = re.compile(r"\b(?:int|auto|int32_t|uint8_t|short|long)\s+(\w+)\s*(?:=|\{)\s*(?:[\w.>()-]*(?:\.|->))?"
                      + name + r"(?:\s*\([^;{}]*\))?\s*[;}]")
    scopes = []
    for m in bind.finditer(code):
        depth, end = 0, len(code)
        for k in range(m.end(), len(code)):
            if code[k] == "{":
                depth += 1
            elif code[k] == "}":
                depth -= 1
                if depth < 0:
                    end = k
                    break
        scopes.append((m.group(1), m.end(), end))
    return scopes


def switch_body(code, switch):
    """(start, end) of the body of the switch matched at `switch`; None without one."""
    body = code.find("{", switch.end())
    if body < 0:
        return None
    depth, k = 0, body
    for k in range(body, len(code)):
        if code[k] == "{":
            depth += 1
        elif code[k] == "}":
            depth -= 1
            if depth == 0:
                break
    return body, k


def numbered_cases(code, switch, line_of, kind):
    """(line, what) of each `case <number>:` in the body of the switch matched at `switch`."""
    span = switch_body(code, switch)
    if not span:
        return []
    return [(line_of(span[0] + c.start()), kind + " switch with a numbered case")
            for c in re.finditer(r"\bcase\s+-?\d+\s*:", code[span[0]:span[1]])]


def chart_mode_params(code):
    """{function name: positions} of every parameter that holds a chart mode in the functions the
    code declares (`TChartChange& NewRequestFor(int chartMode, int interval)`)."""
    params = {}
    for m in re.finditer(r"\b(\w+)\s*\(", code):
        args = call_args(code, m.end() - 1)
        for i, arg in enumerate(args):
            if CHART_MODE_PARAM.fullmatch(arg):
                params.setdefault(m.group(1), set()).add(i)
        if CHART_MODE_SETTER.fullmatch(m.group(1)) and len(args) == 1 and INT_PARAM.fullmatch(args[0]):
            params.setdefault(m.group(1), set()).add(0)
    return params


def literal_args(arg):
    """Offsets in arg of each bare number it is or hands on as an arm of a conditional."""
    if re.fullmatch(r"\s*" + LITERAL + r"\s*", arg):
        return [0]
    return [arm.start(1) for arm in re.finditer(r"[?:]\s*\(?\s*(" + LITERAL + r")\s*(?=[:)]|$)", arg)]


def chart_mode_calls(code, line_of, params):
    """(line, what) of every number handed to a chart-mode parameter of the functions in params."""
    found = []
    if not params:
        return found
    call = re.compile(r"\b(" + "|".join(map(re.escape, sorted(params))) + r")\s*\(")
    for m in call.finditer(code):
        args = call_args(code, m.end() - 1)
        for i in params[m.group(1)]:
            if i < len(args):
                found += [(line_of(m.end() + 1 + sum(len(a) + 1 for a in args[:i]) + at),
                           "chart mode handed to a call as a number") for at in literal_args(args[i])]
    return found


def findings_in(text, markets=True, views=True, chart_params=None):
    """(line, what) of every literal comparison and numbered case in one source text; market digits
    too unless `markets` is off (the news reader's own market numbers), and the main window's view
    switch handed a number unless `views` is off (the screening program's own menu). chart_params
    names the functions with a chart-mode parameter (chart_mode_params), by default this text's."""
    code = strip_comments_and_strings(text)
    found = []

    def line_of(pos):
        return code.count("\n", 0, pos) + 1

    for kind, name in KINDS.items():
        # A local copy of the value is checked within its block.
        for alias, start, end in alias_scopes(code, name):
            held = r"(?<![\w.>:])" + re.escape(alias) + r"\b"
            for pattern in (re.compile(held + r"\s*" + OP + r"\s*" + LITERAL),
                            re.compile(r"(?<![\w.])" + LITERAL + r"\s*" + OP + r"\s*" + held)):
                for m in pattern.finditer(code, start, end):
                    found.append((line_of(m.start()), kind + " compared with a number"))
            for m in re.finditer(r"\bswitch\s*\(\s*" + re.escape(alias) + r"\s*\)", code[:end]):
                if m.start() >= start:
                    found += numbered_cases(code, m, line_of, kind)
        left = re.compile(r"(?<![\w:])" + name + r"\s*" + OP + r"\s*" + LITERAL)
        right = re.compile(r"(?<![\w.])" + LITERAL + r"\s*" + OP + r"\s*(?:[\w.>-]*(?:\.|->))?" + name)
        for pattern in (left, right):
            for m in pattern.finditer(code):
                found.append((line_of(m.start()), kind + " compared with a number"))
        # switch (mode) { case 2: ... } over the plain number.
        for m in re.finditer(r"\bswitch\s*\(", code):
            args = call_args(code, m.end() - 1)
            if args and re.search(r"(?<![\w:])" + name, args[0]):
                found += numbered_cases(code, m, line_of, kind)
    # result = 107;  if (LastResult == 105)  if (101 != r.Result)
    set_or_compare = r"(?:==|!=|=(?!=))"
    left = re.compile(r"(?<![\w:])(?:[\w.>-]*(?:\.|->))?" + RESULT_NAME + r"\s*" + set_or_compare + r"\s*" + RESULT_LITERAL)
    right = re.compile(r"(?<![\w.])" + RESULT_LITERAL + r"\s*(?:==|!=)\s*(?:[\w.>-]*(?:\.|->))?" + RESULT_NAME)
    for pattern in (left, right):
        for m in pattern.finditer(code):
            found.append((line_of(m.start()), "result code given as a number"))
    # A plain name compared with a result code's name holds one: `code == TResultCode::Success`.
    held = {m.group(1) for m in re.finditer(r"(?<![\w.>:])(\w+)\s*(?:==|!=)\s*TResultCode::", code)}
    held |= {m.group(1) for m in re.finditer(r"TResultCode::\w+\s*(?:==|!=)\s*(\w+)\b(?!\s*[.(\[]|->)", code)}
    for name in held:
        plain = r"(?<![\w.>:])" + re.escape(name) + r"\b"
        for pattern in (re.compile(plain + r"\s*" + set_or_compare + r"\s*" + RESULT_LITERAL),
                        re.compile(r"(?<![\w.])" + RESULT_LITERAL + r"\s*(?:==|!=)\s*" + plain)):
            for m in pattern.finditer(code):
                found.append((line_of(m.start()), "result code given as a number"))
    for m in NAMED_FROM_NUMBER.finditer(code):
        found.append((line_of(m.start()), NAMED_TYPES[m.group(1) or m.group(2)] + " made from a number"))
    found += chart_mode_calls(code, line_of, chart_mode_params(code) if chart_params is None else chart_params)
    if views:
        found += view_switches(code, line_of)
    if markets:
        found += market_findings(code, line_of)
    return sorted(set(found))


def view_switches(code, line_of):
    """(line, what) of every number handed to the main window's view switch, also as an arm of a
    conditional: MainMenuButtonClick(2), MainMenuButtonClick(a ? 1 : 0)."""
    found = []
    for m in VIEW_SWITCH.finditer(code):
        args = call_args(code, m.end() - 1)
        if not args:
            continue
        arg, at = args[0], m.end()
        if re.fullmatch(r"\s*" + LITERAL + r"\s*", arg):
            found.append((line_of(at), "view number handed to the view switch as a number"))
        for arm in re.finditer(r"[?:]\s*\(?\s*(" + LITERAL + r")\s*(?=[:)]|$)", arg):
            found.append((line_of(at + arm.start(1)), "view number handed to the view switch as a number"))
    return found


def market_findings(code, line_of):
    """(line, what) of every market digit compared with, set to or switched over a bare digit."""
    return [(line_of(pos), "market digit given as a number") for pos, _, _ in market_digits(code)]


def market_digits(code):
    """(position, digit, form) of every bare digit a market digit meets: form "compared", "set"
    (an assignment or one arm of a conditional assigned) or "case"."""
    found = []
    held = r"(?<![\w:])(?:[\w.>()-]*?(?:\.|->))?" + MARKET_NAME
    names = [(held, 0, len(code)), (r"(?<![\w:])" + MARKET_FIELD, 0, len(code))]
    for alias, start, end in alias_scopes(code, MARKET_NAME) + alias_scopes(code, MARKET_FIELD_READ):
        names.append((r"(?<![\w.>:])" + re.escape(alias) + r"\b", start, end))
    for name, start, end in names:
        digit = "(" + MARKET_LITERAL + ")"
        for pattern in (re.compile(name + r"\s*" + OP + r"\s*" + digit),
                        re.compile(r"(?<![\w.])" + digit + r"\s*" + OP + r"\s*" + name)):
            for m in pattern.finditer(code, start, end):
                found.append((m.start(1), m.group(1), "compared"))
        # market = 4;  market = deriv ? 7 : m;  int market{3};  (not a constant's declaration)
        for m in re.compile(name + r"\s*(?:=(?!=)|\{)\s*([^;{}]*?)\s*[;}]").finditer(code, start, end):
            line_start = code.rfind("\n", 0, m.start()) + 1
            if "constexpr" in code[line_start:m.start()]:
                continue
            value, at = m.group(1), m.start(1)
            if re.fullmatch(MARKET_SET, value):
                found.append((at, value, "set"))
            for arm in re.finditer(r"[?:]\s*\(?\s*(" + MARKET_SET + r")\s*(?=[:)]|$)", value):
                found.append((at + arm.start(1), arm.group(1), "set"))
        for m in re.finditer(r"\bswitch\s*\(", code):
            args = call_args(code, m.end() - 1)
            if start <= m.start() < end and args and re.fullmatch(r"\s*" + name + r"\s*", args[0]):
                found += market_cases(code, m)
    return sorted(set(found))


def market_cases(code, switch):
    """(position, digit, "case") of each `case <digit>:` in the body of the switch at `switch`."""
    span = switch_body(code, switch)
    if not span:
        return []
    return [(span[0] + c.start(1), c.group(1), "case")
            for c in re.finditer(r"\bcase\s+(" + MARKET_LITERAL + r")\s*:", code[span[0]:span[1]])]


def checked(rel):
    return is_source(rel) and not rel.startswith(OWNERS)


def check_tree(root):
    return check(read_sources(root, checked))


def findings_of(rel, chart_params):
    return lambda text: findings_in(text, not rel.startswith(MARKET_FREE), not rel.startswith(VIEW_FREE), chart_params)


def check(texts):
    say = lambda what: f"{what}; name it (TChartMode, TViewNo, TResultCode, TMarketDigit)"
    # A function declared in one file is called in others.
    chart_params = {}
    for text in texts.values():
        for name, at in chart_mode_params(strip_comments_and_strings(text)).items():
            chart_params.setdefault(name, set()).update(at)
    return [finding for rel in sorted(texts)
            for finding in listed_findings({rel: texts[rel]}, findings_of(rel, chart_params), say)]


CASES = [
    # (source, findings expected)
    ("if (e.ChartMode == 0) x();", 1),
    ("if (e_.ChartMode > 0) x();", 1),
    ("bool d = chartMode >= 2;", 1),
    ("bool d = 2 <= e->ChartMode;", 1),
    ("if (w.ChartMode() != 4) x();", 1),
    ("if (s.DrawChartMode < 0 ||\n    s.DrawChartMode > 4) x();", 2),
    ("if (f.CurrentViewNo() == 7) x();", 1),
    ("if (currentView_ != 2) x();", 1),
    ("if (g.DispMenuNo > 7) x();", 1),
    ("if (f_.ChartKind == 1) x();", 1),
    ("switch (chartMode) {\ncase 2:\n    return a;\ncase 3:\n    return b;\n}", 2),
    ("switch (f.CurrentViewNo()) {\ncase 0:\n    break;\n}", 1),
    # Named comparisons, predicates and other uses of the numbers pass.
    ("if (e.ChartMode == TChartMode::Tick) x();", 0),
    ("bool d = IsDailyType(e.ChartMode) && e.ViewStart > 0;", 0),
    ("if (f.CurrentViewNo() == TViewNo::Company) x();", 0),
    ("switch (ChartModeOf(e.ChartMode)) {\ncase TChartMode::Tick:\n    break;\n}", 0),
    ("switch (kind) {\ncase 2:\n    break;\n}", 0),
    ("int n = RegInfo.Rirar.DrawSpan[e.ChartMode];", 0),
    ("e.ChartMode = 2;", 0),
    ("if (s.MarketChartMode() == 1 || ChartModeOf(2) == m) x();", 0),
    ("if (!IsChartKind(kind) || ActionChartKind(a) == 3) x();", 0),
    ("if (e.ChartMode == TChartMode::Day && e.ViewCount > 0) x();", 0),
    ("if (e.ChartMode == std::clamp(m, 0, 4)) x();", 0),
    ("double r = e.ChartMode < 1.5;", 0),
    ("// e.ChartMode == 2 is a day chart\nint x = 1;", 0),
    # A chart mode held in a local name.
    ("const int mode = e.ChartMode;\nif (mode == 2) x();", 1),
    ("int kind{w.ChartMode()};\nbool d = kind > 1;", 1),
    ("const int mode = w.ChartMode();\nswitch (mode) {\ncase 0:\n    break;\n}", 1),
    ("const int mode = e.ChartMode;\nif (mode == TChartMode::Day) x();", 0),
    ("const int modes = n;\nif (modes == 2) x();", 0),
    ("void a() {\n    int kind = f.ChartKind;\n    use(kind);\n}\nvoid b(int kind) {\n    if (kind > 4) x();\n}", 0),
    ("const int v = f.CurrentViewNo();\nif (v == 6 || v == 0) x();", 1),
    # Result codes.
    ("result = 107;", 1),
    ("int result = 255;", 1),
    ("if (LastResult == 105) x();", 1),
    ("if (a.Result != 110) x();", 1),
    ("if (101 == r.Result) x();", 1),
    ("result = ResultNumber(TResultCode::NoData);", 0),
    ("if (result == TResultCode::NoData) x();", 0),
    ("int result = 0;\nif (result != 0) x();", 0),
    ("result = 65535;", 0),
    ("if (LastResult == 13) x();", 0),
    ("int result = 2;\nresult = ShowPrintGridDialog();", 0),
    ("int results = 107;", 0),
    ('const char* s = "ChartMode == 2";', 0),
    # Market digits: compared, set, switched over or held in a local.
    ("if (s.Market == 7) x();", 1),
    ("if (w.MarketDigit != 3 &&\n    w.MarketDigit != 8) x();", 2),
    ("bool b = 9 == hit.Market;", 1),
    ("if (ChartMarket > 4) x();", 1),
    ("if (row.ReplyMarket != 0) x();", 1),
    ("if (marketChoice != 255) x();", 1),
    ("s.Market = 3;", 1),
    ("int market = IsPlainField(t) ? StrToIntZero(t) : 3;", 1),
    ("uint8_t Market = 255;\nint market = IsPlainField(t) ? StrToIntZero(t) : 0;", 0),
    ("row.Market = deriv ? 7 : f.Market;", 1),
    ("switch (market) {\ncase 4:\n    break;\ncase 5:\n    break;\n}", 2),
    ("const int digit = h.Market;\nif (digit == 9) x();", 1),
    ("int m{c.Market};\nbool d = m > 5;", 1),
    ("if (s.Market == TMarketDigit::Nagoya || market != TMarketDigit::DerivativeDay) x();", 0),
    ("s.Market = MarketNumber(TMarketDigit::Nagoya);", 0),
    ("switch (MarketOf(market)) {\ncase TMarketDigit::Tokyo:\n    break;\n}", 0),
    ("if (market >= 10 || code > 9) x();", 0),
    ("if (marketSlot > 3 || t.MarketSlot == 5 || RegInfo.MarketItemNo == 2 || in.MarketState == 3) x();", 0),
    ("int n = names[market];\nmarket = other;", 0),
    ("const int digit = h.MarketSlot;\nif (digit == 9) x();", 0),
    ("static constexpr int MarketDigit = 5; // a reply head's offset", 0),
    ("switch (market) {\ncase 1:\n    switch (section) {\n    case 11:\n        break;\n    }\n}", 1),
    # A market digit held from a call.
    ("int m = r.Market();\nif (m == 9) x();", 1),
    ("const int mk = r.Market();\nbool b = mk != 1 &&\n         3 == mk;", 2),
    ("const int m = r.Market();\nif (m == TMarketDigit::Index) x();", 0),
    ("const int m = r.MarketSlot();\nif (m == 9) x();", 0),
    ("const int e = GetEffectiveMarket(code, flags, kind, 0);\nif (e == 7) x();", 1),
    # The view switch is handed a view by name.
    ("f_.MainMenuButtonClick(2);", 1),
    ("MainMenuButtonClick(7);", 1),
    ("frame_.MainMenuButtonClick(tag == 0 ? 0\n                                      : 1);", 2),
    ("f_.MainMenuButtonClick(TViewNo::Chart);", 0),
    ("MainMenuButtonClick(LowHalf(wp) == 1 ? TViewNo::ListTable : TViewNo::Board);", 0),
    ("MainMenuButtonClick(ViewNoOf(view));", 0),
    # A result code in a name that is compared with one.
    ("if (code == TResultCode::Success) x();\nif (n <= 0)\n    code = 107;", 1),
    ("if (TResultCode::NoData != rc) x();\nbool b = rc == 105;", 1),
    ("if (code == TResultCode::Success) x();\ncode = ResultNumber(TResultCode::NoData);", 0),
    ("code = 107;\nif (code == 1301) x();", 0),
    # A named value made from a bare number is the number under another name.
    ("Show(TViewNo(2));", 1),
    ("const auto m = static_cast<TChartMode>(1);", 1),
    ("if (TMarketDigit(3) == d || r == TResultCode(107)) x();", 2),
    ("Show(qv::TViewNo(2));", 1),
    ("Show(TViewNo(v));\nconst auto m = static_cast<TChartMode>(mode);", 0),
    # A market digit read through an accessor by its field's name.
    ("const bool index = e_.HeadByte(ChartHeadAt::MarketDigit) == 0;", 1),
    ("if (7 != h.Byte(RecAt::ReplyMarket)) x();", 1),
    ("if (e_.HeadByte(ChartHeadAt::MarketDigit) == TMarketDigit::Index) x();", 0),
    ("if (e_.HeadByte(ChartHeadAt::SessionCode) == 0 || Count(market) == 3) x();", 0),
    # ... through a subscript, or held in a local read so.
    ("if (rec[At::MarketDigit] == 1 ||\n    rec[At::MarketDigit] == 9) x();", 2),
    ("h[ChartHeadAt::Market] = 1;", 1),
    ("int r = e.HeadByte(ChartHeadAt::MarketDigit);\nif (w.Market == TMarketDigit::Index || r == 9)\n    r = 0;", 1),
    ("if (rec[At::MarketKind] == 1 || o[C::Market] == TMarketDigit::Tokyo) x();", 0),
    ("h[ChartHeadAt::Market] = MarketNumber(TMarketDigit::Tokyo);", 0),
    ("const int s = e.HeadByte(ChartHeadAt::SessionCode);\nif (s == 9) x();", 0),
    # A chart mode handed to a function whose parameter holds one.
    ("TChartChange& NewRequestFor(int chartMode, int interval);\nc.NewRequestFor(1, 0);", 1),
    ("TChartChange& NewRequestFor(int chartMode, int interval);\nc.NewRequestFor(d   ? 2\n                 : w ? 3\n                     : 4,\n                 0);", 3),
    ("TChartChange& NewRequestFor(int chartMode, int interval);\nc.NewRequestFor(ChartModeNumber(TChartMode::Minute), 1);", 0),
    ("void Draw(int chartMode, int n);\nDraw(mode, 2);", 0),
    # A setter named for a chart mode holds one, whatever its parameter is called.
    ("void SetChartMode(int32_t v) { m = v; }\ne->SetChartMode(2);", 1),
    ("void SetChartMode(int kind);\nSetChartMode(ChartModeNumber(TChartMode::Tick));", 0),
    ("void SetIntervalKind(int k);\ne->SetIntervalKind(2);", 0),
]


def self_test():
    # Where a file lies decides whether it is checked.
    places = [("chartscreens/engine/ChartTitle.cpp", True), ("core/vocabulary/ChartMode.h", False), ("core/vocabulary/ViewNo.cpp", False),
              ("core/settings/RegInfo.cpp", True), ("core/vocabulary/ResultCode.h", False),
              ("testserver/protocol/DataService.cpp", False), ("chart/calc/IndicatorTable.h", False), ("chart/calc/QVCalc.cpp", True),
              ("chart/tests/paint/MergedPlotTest.cpp", False), ("bench/chart/ChartPaintBench.cpp", False),
              ("build/default/x.cpp", False), ("mainwin/ui/QVMainFrame.cpp", True), ("core/vocabulary/MarketDigit.h", False)]
    failures = failed_cases(CASES, findings_in, checked, places)
    # A whole tree: the finding names its file and line; the owners are not read.
    tree = {"chartscreens/engine/A.cpp": "int a;\nbool t = e.ChartMode == 0;\n",
            "core/vocabulary/ChartMode.h": "constexpr bool IsIntraday(int mode) { return mode < 2; }\n"}
    got = check({rel: text for rel, text in tree.items() if checked(rel)})
    failures += failed_tree_case(got, "chartscreens/engine/A.cpp:2: chart mode compared with a number",
                                 "one comparison")
    # The news reader's markets are its service's own numbers.
    got = check({"reader/engine/A.cpp": "bool t = e.Market == 4;\n", "adviser/engine/B.cpp": "bool t = e.Market == 4;\n"})
    failures += failed_tree_case(got, "adviser/engine/B.cpp:1: market digit given as a number", "a market digit")
    # A function declared in one file with a chart-mode parameter, called with a number in another.
    got = check({"chart/model/A.h": "struct C {\n    C& NewRequestFor(int chartMode, int interval);\n};\n",
                 "simulation/engine/B.cpp": "void f(C& c)\n{\n    c.NewRequestFor(1, 0);\n}\n"})
    failures += failed_tree_case(got, "simulation/engine/B.cpp:3: chart mode handed to a call as a number",
                                 "a chart mode handed to a call")
    # The engine's chart-mode setter, called with a number in a program that uses the engine.
    got = check({"chart/model/A.h": "struct E {\n    void SetChartMode(int32_t v) { m = v; }\n};\n",
                 "apps/demo/main.cpp": "int main()\n{\n    e.SetChartMode(2);\n}\n"})
    failures += failed_tree_case(got, "apps/demo/main.cpp:3: chart mode handed to a call as a number",
                                 "a chart-mode setter")
    # The screening program's menu numbers are its own.
    got = check({"screening/ui/A.cpp": "MainMenuButtonClick(1);\n", "mainwin/ui/B.cpp": "MainMenuButtonClick(1);\n"})
    failures += failed_tree_case(got, "mainwin/ui/B.cpp:1: view number handed to the view switch", "a view switch")
    return case_verdict(failures)


if __name__ == "__main__":
    sys.exit(run(__doc__, self_test, check_tree, "literal chart-mode / view-number / result-code / market-digit number(s)"))
