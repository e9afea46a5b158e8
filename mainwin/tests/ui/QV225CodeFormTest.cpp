#include "mainwin/ui/QV225CodeForm.h"
#include "mainwin/tests/ui/UiTestApp.h"
#include "core/protocol/QVSockRequest.h"
#include "core/tests/CodeNameRecords.h"

#include "core/settings/RegInfo.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/EnterChecks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace qv;

namespace {

using qv::test::CodeNameRecord;
using qv::uitest::pump;

// A host whose data folder is dir, on the first list of the board with that many columns, that
// lets every search start.
TQV225Host searchingHost(const QTemporaryDir& dir, int columns)
{
    TQV225Host host;
    host.DataFolder = dir.path() + "/";
    host.Board225ListChoice = 1;
    host.Columns = columns;
    host.SearchEnabled = [] { return true; };
    return host;
}


} // namespace

TEST(QV225CodeFormUi, NextCodeGoesAfterTheLastCellAndSaveWaitsForTheBoard)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    TQV225Host host;
    host.DataFolder = dir.path() + "/";
    host.Board225ListChoice = 2;
    host.Columns = 7;
    bool idle = true;
    host.SearchEnabled = [&] { return idle; };
    QStringList hints;
    host.SetListHint = [&](int n, const QString& t) { hints << QString::number(n) + t; };
    {
        QFile f(host.DataFolder + Code225ListFileName(2));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine\r\n");
        for (int i = 0; i < 16; ++i)
            f.write(QByteArray::number(1301 + i) + "1\r\n");
    }
    TQV225CodeForm form(host, ReplyTables());
    form.Ask = [](const QString&, const QString&, const QString&) { return true; };
    form.show();
    ASSERT_EQ(form.WorkList().Codes.size(), 16u);
    EXPECT_EQ(form.N225Grid->Row(), 2);
    EXPECT_EQ(form.N225Grid->Col(), 2);
    EXPECT_EQ(form.N225Grid->Cell(1, 2), "T 1316 ");

    form.Edit1->setText("72031");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.Edit1, &enter);
    ASSERT_EQ(form.WorkList().Codes.size(), 17u);
    EXPECT_EQ(form.N225Grid->Cell(2, 2), "T 7203 ");
    EXPECT_TRUE(form.Edit1->text().isEmpty());
    EXPECT_EQ(form.N225Grid->Col(), 3);

    idle = false;
    testsupport::ClickControl(form.OkBtn);
    pump(300);
    EXPECT_TRUE(form.isVisible());
    idle = true;
    pump(700);
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(form.ResultListNo, 2);
    EXPECT_EQ(hints, QStringList{"2mine"});
    T225CodeList saved;
    ASSERT_EQ(Read225CodeList(host.DataFolder + Code225ListFileName(2), saved), ListFileStatus::Ok);
    EXPECT_EQ(saved.Codes.size(), 17u);
}

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses at one point of w, moves to the other and releases there.
void drag(QWidget* w, QPoint from, QPoint to)
{
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QPoint cellCentre(const TStringGrid* g, int col, int row)
{
    const TRect r = g->CellRect(col, row);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

} // namespace

TEST(QV225CodeFormUi, DraggingACodeOntoAnotherExchangesThemOnlyBetweenEntries)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    TQV225Host host = searchingHost(dir, 2); // every cell used here in view
    {
        QFile f(host.DataFolder + Code225ListFileName(1));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine\r\n13011\r\n13021\r\n13031\r\n");
    }
    TQV225CodeForm form(host, ReplyTables());
    form.Ask = [](const QString&, const QString&, const QString&) { return true; };
    form.N225Grid->setMinimumWidth(340); // both columns in view
    form.show();
    testsupport::ClickControl(form.Button1); // saved: 保存 off, nothing changed
    ASSERT_FALSE(form.Button1->isEnabled());
    QWidget* vp = form.N225Grid->viewport();
    // Drags from one cell to another with the mouse, from where the cells are shown now.
    auto dragCells = [&](int c1, int r1, int c2, int r2, QPoint nudge = {}) {
        QApplication::processEvents();
        form.N225Grid->SetLeftCol(0);
        form.N225Grid->SetTopRow(0);
        const QPoint from = cellCentre(form.N225Grid, c1, r1), to = cellCentre(form.N225Grid, c2, r2) + nudge;
        ASSERT_FALSE(form.N225Grid->CellRect(c1, r1).IsEmpty() || form.N225Grid->CellRect(c2, r2).IsEmpty());
        ASSERT_TRUE(vp->rect().contains(from) && vp->rect().contains(to)) << c1 << r1 << c2 << r2;
        drag(vp, from, to);
    };
    auto codes = [&] {
        QStringList out;
        for (const T225Code& c : form.WorkList().Codes)
            out << c.Code;
        return out;
    };

    // Onto an empty cell, from an empty cell, or back onto itself: nothing moves.
    dragCells(0, 0, 1, 1);
    dragCells(1, 1, 1, 0);
    dragCells(1, 0, 1, 0, QPoint(3, 0));
    EXPECT_EQ(codes(), (QStringList{"1301", "1302", "1303"}));
    EXPECT_FALSE(form.WorkList().ListChanged);
    EXPECT_FALSE(form.Button1->isEnabled());

    dragCells(1, 0, 0, 1);
    EXPECT_EQ(codes(), (QStringList{"1301", "1303", "1302"}));
    EXPECT_EQ(form.N225Grid->Cell(1, 0), "T 1303 ");
    EXPECT_EQ(form.N225Grid->Cell(0, 1), "T 1302 ");
    EXPECT_TRUE(form.WorkList().ListChanged);
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_EQ(form.DragCol, TQV225CodeForm::kNoCell) << "the drop ends the drag";
}

TEST(QV225CodeFormUi, EdgesGiveSizeCommandsAndCursorsAndDraggingThemResizes)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    TQV225Host host;
    host.DataFolder = dir.path() + "/";
    host.SearchEnabled = [] { return true; };
    TQV225CodeForm form(host, ReplyTables());
    EXPECT_EQ(form.minimumSize(), QSize(800, 600));
    EXPECT_EQ(form.maximumSize(), QGuiApplication::primaryScreen()->size().expandedTo(QSize(800, 600)));
    form.setMaximumSize(1600, 1200); // as on a larger screen than the offscreen one
    RegInfo.N225 = {10, 20, 900, 700};
    form.show();
    ASSERT_EQ(form.size(), QSize(900, 700));
    struct Case {
        int x, y, command;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {22, 300, 61441, Qt::SizeHorCursor},    {23, 300, 0, Qt::ArrowCursor},
        {878, 300, 61442, Qt::SizeHorCursor},   {877, 300, 0, Qt::ArrowCursor},
        {400, 2, 61443, Qt::SizeVerCursor},     {400, 10, 61443, Qt::ArrowCursor}, // the band below the top edge
        {1, 1, 61444, Qt::SizeFDiagCursor},     {899, 0, 61445, Qt::SizeBDiagCursor},
        {400, 678, 61446, Qt::SizeVerCursor},   {0, 699, 61447, Qt::SizeBDiagCursor},
        {899, 699, 61448, Qt::SizeFDiagCursor}, {450, 350, 0, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(form.SizeCommandAtPoint(c.x, c.y), c.command) << c.x << "," << c.y;
        EXPECT_EQ(form.SizeCursorAtPoint(c.x, c.y), c.cursor) << c.x << "," << c.y;
    }

    // Dragged on the offscreen screen, with a least size that leaves room on it.
    form.setMinimumSize(400, 300);
    form.setGeometry(10, 20, 600, 450);
    const QRect screen = form.screen()->availableGeometry();
    ASSERT_TRUE(screen.contains(QRect(0, 0, 800, 600)));
    // The outer frame's corners and edges drag the size: never below the least size, and the
    // dragged edges stop at the screen's.
    QWidget* frame = form.OuterFrame();
    const struct {
        const char* name;
        QPoint at; // from the window's top left; negative counts from the right or bottom
        QPoint by;
        QRect want;
    } drags[] = {
        {"bottom right", {-2, -2}, {40, 30}, {10, 20, 640, 480}},
        {"left to the least", {1, 300}, {300, 0}, {250, 20, 400, 480}},
        {"bottom right past the screen", {-2, -2}, {3000, 3000}, QRect(QPoint(250, 20), screen.bottomRight())},
        {"top left past the screen", {1, 1}, {-3000, -3000}, screen},
    };
    for (const auto& d : drags) {
        const QPoint p((d.at.x() < 0 ? form.width() : 0) + d.at.x(), (d.at.y() < 0 ? form.height() : 0) + d.at.y());
        drag(frame, frame->mapFrom(&form, p), frame->mapFrom(&form, p) + d.by);
        EXPECT_EQ(form.geometry(), d.want) << d.name;
        EXPECT_TRUE(screen.contains(form.geometry())) << d.name;
    }
    // A press inside the frame away from the edges neither moves nor sizes the window.
    form.setGeometry(10, 20, 600, 450);
    const QRect before = form.geometry();
    const QPoint inside = frame->mapFrom(&form, QPoint(300, 225));
    drag(frame, inside, inside + QPoint(25, 25));
    EXPECT_EQ(form.geometry(), before);
}

TEST(QV225CodeFormUi, OpensAtTheKeptPlaceAndKeepsItWhateverClosesIt)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    TQV225Host host;
    host.DataFolder = dir.path() + "/";
    host.SearchEnabled = [] { return true; };
    RegInfo.N225 = TN225RegInfo{}; // never placed: Top -1
    {
        TQV225CodeForm form(host, ReplyTables());
        form.setMaximumSize(1600, 1200); // as on a larger screen than the offscreen one
        form.show();
        EXPECT_EQ(form.size(), QSize(800, 600));
        form.setGeometry(30, 40, 820, 610);
        form.reject(); // the close mark or Escape, list unchanged
    }
    EXPECT_EQ(RegInfo.N225, (TN225RegInfo{40, 30, 820, 610}));
    TQV225CodeForm again(host, ReplyTables());
    again.setMaximumSize(1600, 1200);
    again.show();
    EXPECT_EQ(again.geometry(), QRect(30, 40, 820, 610));
    testsupport::ClickControl(again.OkBtn);
    EXPECT_EQ(RegInfo.N225, (TN225RegInfo{40, 30, 820, 610}));
}

namespace {

void typeKeys(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

} // namespace

// The title, code and name boxes take Enter themselves (登録名 moves on): with the focus there no
// button is drawn as the default; elsewhere Enter presses 終了, the box's end, never a list number.
TEST(QV225CodeFormUi, EnterDoesWhatTheDrawnDefaultSays)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    TQV225Host host = searchingHost(dir, 7);
    TQV225CodeForm form(host, ReplyTables());
    form.Ask = [](const QString&, const QString&, const QString&) { return true; };
    form.show();
    ASSERT_TRUE(testsupport::TakeKeyboard(&form));
    EXPECT_EQ(testsupport::EnterAtEachStop(&form).join(u'\n').toStdString(), "");
    EXPECT_EQ(testsupport::EnterMovesOnWithNoDefaultDrawn(form.Edittitle).join(u'\n').toStdString(), "");
}

TEST(QV225CodeFormUi, BoxesTakeTheirKeysAndClickedHitsDoNotNarrowTheNextSearch)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    TQV225Host host = searchingHost(dir, 7);
    const std::vector<TCodeNameRec> names = {CodeNameRecord(7203, "7203", "TOYOTA", 0x03),
                                             CodeNameRecord(7201, "7201", "NISSAN", 0x02),
                                             CodeNameRecord(6758, "6758", "SONY", 0x03)};
    TQV225CodeForm form(host, ReplyTables());
    form.Table = names;
    form.Ask = [](const QString&, const QString&, const QString&) { return true; };
    form.show();

    // The code box takes code characters (upper case) and the star, five at most.
    typeKeys(form.Edit1, QStringLiteral("7a*!x12"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("7A*X1"));
    form.Edit1->clear();
    form.Edittitle->clear();
    typeKeys(form.Edittitle, QString(45, u'a'));
    EXPECT_EQ(form.Edittitle->text(), QString(40, u'a')) << "a title of 40 bytes at most";
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B)));
    QApplication::sendEvent(form.Edittitle, &esc);
    EXPECT_TRUE(form.isVisible()) << "Escape in the title is swallowed";
    typeKeys(form.NameEdit, QStringLiteral("ABCDEFGHIJKLMN"));
    EXPECT_EQ(form.NameEdit->text(), QStringLiteral("ABCDEFGHIJKL")) << "a name part of 12 bytes at most";
    form.NameEdit->clear();

    form.Edit1->setText("72");
    ASSERT_TRUE(testsupport::TakeKeyboard(&form));
    testsupport::ClickControl(form.QVSearch1);
    ASSERT_EQ(form.CodeListGrid->Cell(0, 1).trimmed(), QStringLiteral("7201"));
    // The names fill the rest of the grid, and the clicked 検索 keeps the focus (turned off for
    // the search, it had passed it on to 指数).
    EXPECT_GE(
        form.CodeListGrid->ColWidths(0) + form.CodeListGrid->ColWidths(1) + 2 * form.CodeListGrid->GridLineWidth(),
        form.CodeListGrid->viewport()->width());
    EXPECT_EQ(QApplication::focusWidget(), form.QVSearch1);
    form.CodeListGrid->setMinimumSize(200, 100);
    QApplication::processEvents();
    QWidget* hitVp = form.CodeListGrid->viewport();
    const QPoint second = cellCentre(form.CodeListGrid, 0, 1);
    sendMouse(hitVp, QEvent::MouseButtonPress, second, Qt::LeftButton, Qt::LeftButton);
    sendMouse(hitVp, QEvent::MouseButtonRelease, second, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("7201")) << "a clicked hit goes into the code box";

    // Searching now lists every code again instead of the clicked one (the first hit, selected,
    // is in the box then).
    testsupport::ClickControl(form.QVSearch1);
    EXPECT_EQ(form.CodeListGrid->Cell(0, 2).trimmed(), QStringLiteral("6758"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("7203"));

    // A double-click enters the hit at once.
    const QPoint third = cellCentre(form.CodeListGrid, 0, 2);
    sendMouse(hitVp, QEvent::MouseButtonPress, third, Qt::LeftButton, Qt::LeftButton);
    sendMouse(hitVp, QEvent::MouseButtonRelease, third, Qt::LeftButton, Qt::NoButton);
    sendMouse(hitVp, QEvent::MouseButtonDblClick, third, Qt::LeftButton, Qt::LeftButton);
    sendMouse(hitVp, QEvent::MouseButtonRelease, third, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(form.WorkList().Codes.size(), 1u);
    EXPECT_EQ(form.WorkList().Codes[0].Code, QStringLiteral("6758"));
    EXPECT_TRUE(form.WorkList().ListChanged);
    EXPECT_TRUE(form.N225Grid->Cell(0, 0).startsWith(QStringLiteral("  6758 ")));

    // A clicked cell of the list also counts as a hit in the box.
    form.Edit1->setText("8001");
    form.N225Grid->SetRow(0);
    form.N225Grid->SetCol(0);
    QApplication::processEvents();
    QWidget* vp = form.N225Grid->viewport();
    const QPoint cell = cellCentre(form.N225Grid, 0, 0);
    sendMouse(vp, QEvent::MouseButtonPress, cell, Qt::LeftButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, cell, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("6758"));
    testsupport::ClickControl(form.Button6); // 指数: no index among the names
    EXPECT_TRUE(form.Edit1->text().isEmpty());
}

TEST(QV225CodeFormUi, FailedWriteKeepsTheDialogOpenAndTheListChanged)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    TQV225Host host;
    host.DataFolder = dir.path() + "/missing/"; // no such folder: the list cannot be written
    host.Board225ListChoice = 1;
    host.SearchEnabled = [] { return true; };
    QStringList hints;
    host.SetListHint = [&](int n, const QString& t) { hints << QString::number(n) + t; };
    TQV225CodeForm form(host, ReplyTables());
    int errors = 0;
    form.Notify = [&](const QString& t, const QString&, const QString&, int) {
        errors += t == QStringLiteral("エラー");
    };
    form.Ask = [](const QString&, const QString&, const QString&) { return true; };
    form.show();
    form.Edit1->setText("7203");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.Edit1, &enter);
    ASSERT_EQ(form.WorkList().Codes.size(), 1u);

    testsupport::ClickControl(form.Button1);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(form.WorkList().ListChanged);
    testsupport::ClickControl(form.OkBtn);
    pump(50);
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(form.isVisible()) << "nothing written: the dialog stays open";
    EXPECT_EQ(form.ResultListNo, 0);
    EXPECT_TRUE(form.WorkList().ListChanged);
    EXPECT_TRUE(hints.isEmpty()) << "the button's hint keeps the old title";
}

TEST(QV225CodeFormUi, ListFileThatCannotBeReadIsReported)
{
    uitest::ensureApp();
    QTemporaryDir dir;
    TQV225Host host;
    host.DataFolder = dir.path() + "/";
    host.Board225ListChoice = 1;
    ASSERT_TRUE(QDir().mkpath(host.DataFolder + Code225ListFileName(4))); // a folder in its place
    TQV225CodeForm form(host, ReplyTables());
    QString error;
    form.Notify = [&](const QString& t, const QString& l1, const QString&, int) { error = t + l1; };
    form.show();
    testsupport::ClickControl(form.QvCode[3]);
    EXPECT_EQ(form.EditedListNo, 4);
    EXPECT_EQ(error, QStringLiteral("エラーQV225B04.CODを読み込めませんでした"));
    EXPECT_TRUE(form.WorkList().Codes.empty());
}

// With the names at hand, a code the server does not quote (typed, set, pasted, or written over a
// cell) is refused with the list editor's words, stays selected in the box and never reaches the
// list file.
TEST(QV225CodeFormUi, CodesTheServerDoesNotQuoteAreRefusedAsTheListEditorRefusesThem)
{
    using testsupport::ClickControl;
    using testsupport::PasteInto;
    using testsupport::TypeInto;
    uitest::ensureApp();
    ResetReplyTables(ReplyTables());
    const auto reset = qScopeGuard([] { ResetReplyTables(ReplyTables()); });
    ReplyTables().CodeNameTable[0] = CodeNameRecord(1301, "1301", "KYOKUYO", 0x03);
    ReplyTables().CodeNameCount = 1;
    QTemporaryDir dir;
    TQV225Host host = searchingHost(dir, 5);
    TQV225CodeForm form(host, ReplyTables());
    form.Ask = [](const QString&, const QString&, const QString&) { return true; };
    QStringList notices;
    form.Notify = [&](const QString& t, const QString& l1, const QString&, int) { notices << t + u'|' + l1; };
    form.show();
    TypeInto(form.Edit1, QStringLiteral("1301"), true);
    ASSERT_EQ(form.WorkList().Codes.size(), 1u);
    ASSERT_TRUE(notices.isEmpty()) << notices.join(u' ').toStdString();

    const std::function<void(const QString&)> ways[] = {
        [&](const QString& code) { TypeInto(form.Edit1, code, true); },
        [&](const QString& code) {
            TypeInto(form.Edit1, code, false);
            ClickControl(form.SetBtn);
        },
        [&](const QString& code) {
            PasteInto(form.Edit1, code);
            QTest::keyClick(form.Edit1, Qt::Key_Return);
        },
        [&](const QString& code) {
            testsupport::ClickAt(form.N225Grid->viewport(), cellCentre(form.N225Grid, 0, 0));
            TypeInto(form.Edit1, code, false);
            ClickControl(form.Button5); // written over the cell
        },
    };
    for (const char* code : {"9998", "4502", "45021"}) {
        for (size_t way = 0; way < std::size(ways); ++way) {
            if (way == 3 && std::strlen(code) != 4)
                continue; // writing over takes four characters only
            SCOPED_TRACE(std::string(code) + " way " + std::to_string(way));
            notices.clear();
            ways[way](QString::fromLatin1(code));
            EXPECT_EQ(notices, QStringList{QStringLiteral("確認|該当する銘柄がありません")});
            ASSERT_EQ(form.WorkList().Codes.size(), 1u);
            EXPECT_EQ(form.WorkList().Codes[0].Code, QStringLiteral("1301"));
            EXPECT_EQ(form.Edit1->text(), QString::fromLatin1(code));
            EXPECT_EQ(form.Edit1->selectedText(), form.Edit1->text()) << "left selected to be typed over";
        }
    }
    ClickControl(form.OkBtn);
    QTRY_COMPARE_WITH_TIMEOUT(form.isVisible(), false, 5000);
    T225CodeList saved;
    ASSERT_EQ(Read225CodeList(host.DataFolder + Code225ListFileName(1), saved), ListFileStatus::Ok);
    ASSERT_EQ(saved.Codes.size(), 1u);
    EXPECT_EQ(saved.Codes[0].Code, QStringLiteral("1301"));
}
