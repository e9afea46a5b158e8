// qvplatformdemo: the platform widgets side by side — a quote grid with Japanese names drawn by
// its own cell handler, a chart-like canvas drawing and a borderless question dialog.
// Options: --quit-after <ms> ends the program by itself (for screenshots under a virtual display).
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/canvas/Canvas.h"
#include "platform/forms/BorderlessDialog.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Sjis.h"

namespace {

// The code is plain ASCII and goes through fromLatin1, while the name is UTF-16 so that the
// Japanese text needs no codec. The change is signed, and its sign later decides the colour of its
// cell.
struct Quote {
    const char* code;
    const char16_t* name;
    int price;
    int change;
    long volume;
};

const Quote kQuotes[] = {
    {"7203", u"トヨタ自動車", 2845, 35, 18234500},       {"6758", u"ソニーグループ", 13120, -210, 4120300},
    {"9984", u"ソフトバンクＧ", 8795, 102, 9876100},     {"8306", u"三菱ＵＦＪ", 1521, -8, 45321000},
    {"6861", u"キーエンス", 65430, 880, 412300},         {"4063", u"信越化学工業", 5712, 0, 2231400},
    {"9432", u"日本電信電話", 171, -1, 98123000},        {"7974", u"任天堂", 7460, 54, 3321900},
    {"8035", u"東京エレクトロン", 31850, -450, 2876500}, {"6501", u"日立製作所", 12405, 95, 3012800},
};

QString rightAligned(const QString& s, int width) { return qv::sjisPadLeft(s, width); }

qv::TStringGrid* makeGrid(QWidget* parent)
{
    using namespace qv;
    auto* g = new TStringGrid(parent);
    g->SetColCount(5);
    // One row more than there are quotes, because row 0 holds the titles: ten quotes give 11 rows,
    // and the loop below starts writing at row 1.
    g->SetRowCount(int(std::size(kQuotes)) + 1);
    g->SetFixedCols(0);
    g->SetDefaultRowHeight(22);
    g->SetOptions(goFixedVertLine | goFixedHorzLine | goRowSelect | goColSizing | goColMoving);
    // The OnDrawCell handler below paints both the background and the text of a cell, so a cell
    // shows nothing but what that handler draws.
    g->SetDefaultDrawing(false);
    g->SetColor(clBlack);
    const int widths[] = {48, 140, 72, 64, 96};
    const char16_t* titles[] = {u"ｺｰﾄﾞ", u"銘柄名", u"現在値", u"前日比", u"出来高"};
    for (int c = 0; c < 5; ++c) {
        g->SetColWidths(c, widths[c]);
        g->Cells[c][0] = QString::fromUtf16(titles[c]);
    }
    int r = 1;
    for (const Quote& q : kQuotes) {
        g->Cells[0][r] = QString::fromLatin1(q.code);
        g->Cells[1][r] = QString::fromUtf16(q.name);
        g->Cells[2][r] = rightAligned(QLocale::c().toString(q.price), 8);
        // Only a gain needs its sign added, since QString::number already writes the minus: 35
        // becomes "+35", -210 stays "-210" and 0 has no sign. The draw handler searches the text
        // for these signs, so a change of format here changes the colours too.
        g->Cells[3][r] = rightAligned((q.change > 0 ? "+" : "") + QString::number(q.change), 7);
        // The English locale groups the digits, so 18234500 becomes "18,234,500". That is 10
        // characters and fits the width of 11.
        g->Cells[4][r] = rightAligned(QLocale(QLocale::English).toString(qlonglong(q.volume)), 11);
        ++r;
    }
    TFont f;
    f.Name = QStringLiteral("ＭＳ ゴシック");
    f.Height = -13;
    g->SetFont(f);
    // The lambda keeps the bare grid pointer. This works because the grid itself holds the
    // handler, so the two share one lifetime.
    g->OnDrawCell = [g](int c, int r, const TRect& rect, TGridDrawState state) {
        TCanvas& cv = g->Canvas();
        const QString text = g->Cell(c, r);
        if (state & gdFixed) {
            cv.Brush.Color = clBtnFace;
            cv.Font.Color = clBlack;
        } else {
            // Selection wins over the striping. Otherwise odd rows are black and even rows dark
            // grey, so the first quote, in row 1, is black.
            cv.Brush.Color = (state & gdSelected) ? clGray : (r % 2 ? clBlack : TColor(0x363636));
            cv.Font.Color = c <= 1 ? clYellow : clWhite;
            // The change column overrides the white chosen just above. A text with neither sign,
            // such as the "0" of code 4063, stays white.
            if (c == 3)
                cv.Font.Color = text.contains('+') ? TColor(0x0088FF) : text.contains('-') ? TColor(0xFF8000) : clWhite;
        }
        cv.FillRect(rect);
        const int w = cv.TextWidth(text);
        // Numbers are aligned to the right by measured pixel width, while the titles in row 0 stay
        // on the left. In a right-aligned cell, a text 40 pixels wide starts 46 pixels before the
        // right edge, which leaves a gap of 6.
        const bool right = c >= 2 && r > 0;
        // A clear brush lets the text go over the filled cell without a background box of its own.
        cv.Brush.Style = bsClear;
        cv.TextOut(right ? rect.Right - 6 - w : rect.Left + 2, rect.Top + 4, text);
    };
    g->resize(450, 260);
    return g;
}

QImage makeChart()
{
    using namespace qv;
    TCanvas cv(420, 260, clBlack);
    cv.Pen.Color = clGray;
    cv.Pen.Style = psDot;
    // Five lines, at y = 40, 80, 120, 160 and 200. The price labels further down use the same step
    // of 40 and start 6 pixels higher, so one stands beside each line.
    for (int y = 40; y < 240; y += 40) {
        cv.MoveTo(0, y);
        cv.LineTo(360, y);
    }
    cv.Pen.Style = psSolid;
    double price = 150;
    unsigned seed = 11;
    // Fixed-seed generator, so every run draws the same chart and screenshots can be compared. The
    // unsigned product wraps by definition, and the result lies in 0 to n - 1. From seed 11 the
    // first rnd(31) gives 23, so the first candle opens at 150 and closes at 150 + 23 - 15 = 158.
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    // Candles stand 8 pixels apart; the last one starts at 6 + 43 * 8 = 350 and ends at 355, short
    // of the grid lines' end at 360.
    for (int i = 0; i < 44; ++i) {
        const int x = 6 + i * 8;
        const double open = price;
        // Prices here are y coordinates, so a larger value lies lower on the image. A step is
        // between -15 and +15, and the clamp keeps the bodies clear of the top and bottom edges.
        const double close = std::clamp(price + rnd(31) - 15, 40.0, 220.0);
        const int hi = int(std::min(open, close)) - rnd(12), lo = int(std::max(open, close)) + rnd(12);
        const TColor body = close < open ? clAqua : clRed;
        cv.Pen.Color = body;
        cv.MoveTo(x + 2, hi);
        cv.LineTo(x + 2, lo + 1);
        cv.Brush.Color = body;
        // The + 1 keeps a body one pixel high when open equals close, which happens when rnd(31)
        // returns 15.
        cv.Rectangle(x, int(std::min(open, close)), x + 5, int(std::max(open, close)) + 1);
        price = close;
    }
    cv.Pen.Color = clYellow;
    price = 150;
    for (int i = 0; i < 360; i += 4) {
        const int y = int(130 + 50 * std::sin(i / 40.0));
        if (i == 0)
            cv.MoveTo(i, y);
        else
            cv.LineTo(i, y);
    }
    cv.Brush.Style = bsClear;
    cv.Font.Name = QStringLiteral("ＭＳ Ｐゴシック");
    cv.Font.Height = -12;
    cv.Font.Color = clWhite;
    cv.TextOut(8, 6, QStringLiteral("7203 トヨタ自動車  日足"));
    cv.Font.Color = clLime;
    for (int k = 0; k < 5; ++k)
        cv.TextOut(366, 34 + k * 40, QString::number(3000 - k * 100));
    return *cv.image();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int quitAfter = 0;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--quit-after"));
    // The option counts only when a value follows it. A missing or non-numeric value leaves 0, and
    // then no timer is started.
    if (at >= 0 && at + 1 < args.size())
        quitAfter = args[at + 1].toInt();

    // Declared after the application object, so it is destroyed before it, as Qt requires of
    // widgets.
    QWidget main;
    main.setWindowTitle(QStringLiteral("Quorvel platform demo"));
    auto* lay = new QHBoxLayout(&main);
    lay->addWidget(makeGrid(&main), 1);
    auto* chart = new QLabel(&main);
    chart->setPixmap(QPixmap::fromImage(makeChart()));
    lay->addWidget(chart);
    main.resize(900, 300);
    main.move(10, 10);
    main.show();

    auto* dlg = new qv::BorderlessDialog(&main);
    dlg->SetTitle(QStringLiteral("確認"));
    dlg->SetFreeOnClose(true);
    auto* body = new QVBoxLayout(dlg->ContentArea());
    body->setContentsMargins(24, 16, 16, 12);
    auto* line1 = new QLabel(QStringLiteral("登録銘柄リストを保存しますか？"), dlg->ContentArea());
    QFont bold = line1->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    line1->setFont(bold);
    body->addWidget(line1);
    // Created without a parent; addLayout below hands it to the dialog's layout, which then owns
    // it.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* yes = new QPushButton(QStringLiteral("はい"), dlg->ContentArea());
    auto* no = new QPushButton(QStringLiteral("いいえ"), dlg->ContentArea());
    yes->setFixedSize(61, 25);
    no->setFixedSize(61, 25);
    dlg->AddModalButton(yes, qv::mrYes);
    dlg->AddModalButton(no, qv::mrNo);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    body->addLayout(buttons);
    dlg->resize(360, 150);
    dlg->move(300, 340);
    // Shown without a nested event loop, so the grid window and the dialog both run under
    // app.exec().
    dlg->show();
    dlg->activateWindow();

    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, &app, &QApplication::quit);
    return app.exec();
}
