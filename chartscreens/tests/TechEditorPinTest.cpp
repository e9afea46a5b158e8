// Everything the indicator editors derive per indicator id and chart mode, pinned: the detail
// dialog's panel, the parameter boxes and list texts, and how a set-file line is read back.
// Any change to a caption, a box rule or a stored value shows up here id by id.
#include "chart/calc/IndicatorTable.h"
#include "chartscreens/engine/TechInfoLayout.h"
#include "chartscreens/engine/TechSetEditRows.h"
#include "chartscreens/engine/TechSetFile.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qv {
namespace {

constexpr int32_t E = kEmpty;
constexpr int kLastId = TechCodeCount + 1; // one past the table: shows what an unknown id gets

QString yes(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

QString numbers(const std::array<int32_t, 6>& a)
{
    QStringList t;
    for (size_t k = 1; k < a.size(); ++k)
        t << (a[k] == E ? QStringLiteral("-") : QString::number(a[k]));
    return t.join(u',');
}

// The detail dialog's panel of an id in a chart mode.
QString layoutText(int id, int mode)
{
    const TTechInfoLayout l = TechInfoLayout(id, mode, QStringLiteral("Ｎ"));
    QStringList out;
    for (int r = 1; r <= 5; ++r) {
        const TTechInfoRow& row = l.Rows[size_t(r)];
        if (row.Param.isEmpty() && !row.PriceKind && !row.Colour && row.ColourLabel.isEmpty() && row.Note.isEmpty())
            continue;
        out << QStringLiteral("r%1:%2/%3/%4/%5/%6")
                   .arg(r)
                   .arg(row.Param, yes(row.PriceKind), yes(row.Colour), row.ColourLabel, row.Note);
    }
    for (const TTechInfoSwitch& s : l.Switches) {
        QStringList values;
        for (int v : s.Values)
            values << QString::number(v);
        out << QStringLiteral("s%1p%2:%3/%4/%5/x%6/m%7/nz%8/e%9")
                   .arg(int(s.Type))
                   .arg(s.Param)
                   .arg(s.Captions.join(u','), values.join(u','), s.Title)
                   .arg(s.Scale)
                   .arg(s.Modulo)
                   .arg(yes(s.NonZero))
                   .arg(s.EmptyAs);
    }
    for (const QString& n : l.Notes)
        out << QStringLiteral("n:") + n;
    if (l.FixedParam3)
        out << QStringLiteral("f3:%1").arg(l.FixedParam3);
    return out.join(u';');
}

// The parameter boxes and the list grid's texts of an id (day charts).
QString editText(int id)
{
    QStringList out;
    out << QStringLiteral("bar%1").arg(yes(HasBarCountEdit(id)));
    for (int r = 1; r <= 5; ++r)
        out << QStringLiteral("b%1:%2/%3/%4%5/%6/%7/%8/%9")
                   .arg(r)
                   .arg(int(ParamBoxKind(id, r)))
                   .arg(ParamBoxMaxLength(id, r))
                   .arg(yes(ParamBoxAccepts(id, r, u'-')), yes(ParamBoxAccepts(id, r, u'.')),
                        yes(IsPriceKindParam(id, r)), ParamBoxText(id, r, 12345),
                        ParamBoxEnter(id, r, QStringLiteral("-1234.5678"), 0))
                   .arg(ParamBoxValue(id, r, QStringLiteral("1.235")));
    struct Sample {
        std::array<int32_t, 6> params, colours;
    } const samples[] = {
        {{0, E, E, E, E, E}, {0, E, E, E, E, E}},         {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 8, 27, 15, 26}},      {{0, 25, 2, 1, 3, 1}, {0, E, 3, E, 4, 6}},
        {{0, -5, 1234, 10, 2, 33}, {0, -1, 14, 0, 7, 2}},
    };
    QStringList names;
    for (int k = 1; k <= kLastId; ++k)
        names << QStringLiteral("名%1").arg(k);
    for (const Sample& s : samples)
        for (int colorNo : {0, 1}) {
            TTechEntry e;
            e.TechCode = id;
            e.Pane = 2;
            e.Params = s.params;
            e.Colors = s.colours;
            const TTechRowTexts t = TechRowTexts(e, 2, colorNo, names);
            out << QStringLiteral("t:%1/%2/%3/%4/%5>%6>%7")
                       .arg(t.Name, t.Pane, t.Scale, t.Params, t.Colours, numbers(e.Params), numbers(e.Colors));
        }
    return out.join(u';');
}

// Set-file lines of a stored code read back (and written again) in a chart mode.
QString fileText(int code, int mode)
{
    const char* const tails[] = {
        "   0   -   -   -   -   -   -   -   -   -   -", "   2  12  34  -5  99   7   1   2   3   4   5",
        "   1   0   0   0   0   0   -   -   -   -   -", "   3   5   -   7   -   -   0   -   6   -   -",
        "   0  -1  -2  -3  -4  -5   9   8   7   6   5", "   2 250   -  45  99   -   -   -   -   -   -",
    };
    QStringList lines{QStringLiteral("title")};
    for (const char* tail : tails)
        lines << QStringLiteral("%1   2").arg(code, 4) + QLatin1String(tail);
    std::vector<TTechEntry> entries;
    if (!ParseTechSetLines(mode, lines, entries))
        return QStringLiteral("rejected");
    QStringList out;
    for (const TTechEntry& e : entries)
        out << QStringLiteral("%1/%2>%3>%4").arg(e.Pane).arg(e.ScaleFlag).arg(numbers(e.Params), numbers(e.Colors));
    const QStringList written = TechSetLines(mode, QStringLiteral("title"), entries);
    for (qsizetype k = 1; k < written.size(); ++k)
        out << written[k].mid(12, 20);
    return out.join(u';');
}

// ---- the pinned table ------------------------------------------------------------------------
// tests/data/tech_editor_pins.txt was generated once from the editors as they were: one line per
// kind ("layout", "edit", "file"), id and chart mode, tab-separated, the text last.

QString pinKey(const QString& kind, int id, int mode)
{
    return QStringLiteral("%1\t%2\t%3").arg(kind).arg(id).arg(mode);
}

QStringList pinLines()
{
    QStringList out;
    for (int id = 0; id <= kLastId; ++id) {
        for (int m = 0; m < 5; ++m)
            out << pinKey(QStringLiteral("layout"), id, m) + u'\t' + layoutText(id, m);
        out << pinKey(QStringLiteral("edit"), id, 2) + u'\t' + editText(id);
        for (int m = 0; m < 5; ++m)
            out << pinKey(QStringLiteral("file"), id, m) + u'\t' + fileText(id, m);
    }
    return out;
}

class TechEditorPin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QFile f(QStringLiteral(QV_SOURCE_DIR "/chartscreens/tests/data/tech_editor_pins.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype tab = line.lastIndexOf(u'\t');
            pins_[line.left(tab)] = line.mid(tab + 1);
        }
    }
    static void expectPinned(const QString& kind, int id, int mode, const QString& now)
    {
        const QString key = pinKey(kind, id, mode);
        ASSERT_TRUE(pins_.contains(key)) << key.toStdString();
        EXPECT_EQ(now, pins_.value(key)) << kind.toStdString() << " id " << id << " mode " << mode;
    }
    static inline QHash<QString, QString> pins_;
};

// QV_PIN_PRINT=1 prints the table as the editors give it now.
TEST_F(TechEditorPin, PrintWhenAsked)
{
    if (!std::getenv("QV_PIN_PRINT"))
        GTEST_SKIP() << "prints the table only when QV_PIN_PRINT=1";
    std::fputs((pinLines().join(u'\n') + u'\n').toUtf8().constData(), stdout);
}

TEST_F(TechEditorPin, PanelsOfEveryIdAndChartMode)
{
    for (int id = 0; id <= kLastId; ++id)
        for (int m = 0; m < 5; ++m)
            expectPinned(QStringLiteral("layout"), id, m, layoutText(id, m));
}

TEST_F(TechEditorPin, ParameterBoxesAndListTextsOfEveryId)
{
    for (int id = 0; id <= kLastId; ++id)
        expectPinned(QStringLiteral("edit"), id, 2, editText(id));
}

TEST_F(TechEditorPin, SetFileLinesOfEveryCodeAndChartMode)
{
    for (int id = 0; id <= kLastId; ++id)
        for (int m = 0; m < 5; ++m)
            expectPinned(QStringLiteral("file"), id, m, fileText(id, m));
}

} // namespace
} // namespace qv
