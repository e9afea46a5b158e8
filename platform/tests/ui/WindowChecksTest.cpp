// The checks that the every-window tests run, each shown to catch the form it is there for on a
// small planted window, and to pass its sound twin.
#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/forms/Fitting.h"
#include "platform/forms/WidgetColour.h"
#include "platform/grid/StringGrid.h"
#include "platform/tests/ui/CanvasTestApp.h"
#include "platform/tests/ui/TestBoxes.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/EnterChecks.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTableWidget>
#include <QTest>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qv {
namespace {

std::string lines(const QStringList& l) { return l.join(u'\n').toStdString(); }

struct WindowChecks : ::testing::Test {
    void SetUp() override { canvastest::ensureApp(); }
};

// Columns of grids and tables: a column counted in blanks of a proportional Japanese font cuts its
// dates and numbers and even its title; counted in half-width characters it shows them; a column
// that runs past a view that cannot scroll is cut; a column named as narrow by design is left alone.
TEST_F(WindowChecks, GridColumnsThatCutTheirTextsAreFound)
{
    testsupport::JapaneseUiFont font;
    enum class Width { Blanks, Chars };
    struct Case {
        const char* name;
        Width width;
        bool scrollOff;
        bool titles;
        QStringList narrow;
        std::vector<const char*> found; // parts of the expected lines; none: no problem
    };
    const Case cases[] = {
        {"blanks",
         Width::Blanks,
         false,
         true,
         {},
         {"column 0 \"No\" cuts", "column 2 \"作成日\" cuts", "column 3 \"登録数\" cuts"}},
        {"half-width characters", Width::Chars, false, true, {}, {}},
        {"narrow by design", Width::Blanks, false, true, {QStringLiteral("Lists")}, {}},
        {"one narrow column by design",
         Width::Blanks,
         false,
         true,
         {QStringLiteral("Lists:0"), QStringLiteral("Lists:2"), QStringLiteral("Lists:3")},
         {}},
        {"untitled cells in blanks", Width::Blanks, false, false, {}, {"column 2 \"\" cuts \"2026/01/10\" of row 1"}},
        {"past a view that cannot scroll", Width::Chars, true, true, {}, {"column 3 \"登録数\" ends at"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w;
        auto* l = new QVBoxLayout(&w);
        auto* g = new TStringGrid;
        g->setObjectName(QStringLiteral("Lists"));
        g->SetColCount(4);
        g->SetRowCount(3);
        g->SetFixedCols(0);
        g->SetFixedRows(1);
        const QStringList heads = {QStringLiteral("No"), QStringLiteral("登録名"), QStringLiteral("作成日"),
                                   QStringLiteral("登録数")};
        const int chars[] = {4, 32, 11, 7};
        for (int col = 0; col < 4; ++col) {
            g->SetCell(col, 0, c.titles ? heads[col] : QString());
            g->SetColWidths(col, c.width == Width::Chars ? g->CharsWidth(chars[col])
                                                         : g->Canvas().TextWidth(QString(chars[col], u' ')));
        }
        for (int row = 1; row < 3; ++row) {
            g->SetCell(0, row, QString::number(row * 10));
            g->SetCell(1, row, QStringLiteral("急騰銘柄"));
            g->SetCell(2, row, QStringLiteral("2026/01/10"));
            g->SetCell(3, row, QString::number(row * 100));
        }
        if (c.width == Width::Chars)
            g->FitColumnsToTexts();
        if (c.scrollOff)
            g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->addWidget(g);
        // Room for every column but, where it cannot scroll, the last one's end.
        int all = 0;
        for (int col = 0; col < 4; ++col)
            all += g->ColWidths(col) + 1;
        w.resize(c.scrollOff ? all - g->ColWidths(3) / 2 : all + 60, 140);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QStringList problems =
            testsupport::LayoutProblems(&w, {{}, {{QStringLiteral("Lists"), 1}}, {}, c.narrow});
        QStringList columns;
        for (const QString& p : problems)
            if (p.contains(QStringLiteral("column ")))
                columns << p;
        if (c.found.empty()) {
            EXPECT_TRUE(columns.isEmpty()) << lines(columns);
        }
        for (const char* part : c.found)
            EXPECT_TRUE(columns.join(u'\n').contains(QString::fromUtf8(part))) << part << "\n" << lines(columns);
    }
}

// A table whose column is narrower than its title and a cell is found; widened to its contents it
// passes.
TEST_F(WindowChecks, TableColumnsThatCutTheirTextsAreFound)
{
    testsupport::JapaneseUiFont font;
    for (const bool fitted : {false, true}) {
        SCOPED_TRACE(fitted ? "fitted" : "narrow");
        QWidget w;
        auto* l = new QVBoxLayout(&w);
        auto* t = new QTableWidget(3, 2);
        t->setObjectName(QStringLiteral("Table"));
        t->setHorizontalHeaderLabels({QStringLiteral("銘柄コード"), QStringLiteral("銘柄名")});
        for (int r = 0; r < 3; ++r) {
            t->setItem(r, 0, new QTableWidgetItem(QStringLiteral("7203")));
            t->setItem(r, 1, new QTableWidgetItem(QStringLiteral("トヨタ自動車株式会社")));
        }
        t->horizontalHeader()->setStretchLastSection(false);
        if (fitted) {
            t->resizeColumnsToContents();
        } else {
            t->setColumnWidth(0, 20);
            t->setColumnWidth(1, 40);
        }
        l->addWidget(t);
        w.resize(t->horizontalHeader()->length() + t->verticalHeader()->width() + 60, 200);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QStringList problems = testsupport::LayoutProblems(&w);
        const QString all = problems.join(u'\n');
        if (fitted) {
            EXPECT_FALSE(all.contains(QStringLiteral("column"))) << lines(problems);
        } else {
            EXPECT_TRUE(all.contains(QStringLiteral("title \"銘柄コード\" needs"))) << lines(problems);
            EXPECT_TRUE(all.contains(QStringLiteral("column 1 \"銘柄名\" cuts \"トヨタ自動車株式会社\"")))
                << lines(problems);
        }
    }
}

// Radio buttons and check boxes on a dark panel: with a light face the indicators show; with the
// face and frame in (nearly) the panel's colour they vanish.
TEST_F(WindowChecks, IndicatorsThatBlendIntoTheirPanelAreFound)
{
    testsupport::DarkDesktopPalette dark;
    const QColor panel(53, 53, 53), faint(60, 60, 60);
    struct Case {
        const char* name;
        bool blend;
        bool radio;
        bool checked;
        bool found;
    } cases[] = {
        {"radio with a light face", false, true, false, false},
        {"check box with a light face", false, false, false, false},
        {"radio circle in the panel's colour", true, true, false, true},
        {"check box in the panel's colour", true, false, false, true},
        // Its dot shows which is chosen, not that there is a choice: the others' circles tell.
        {"chosen radio in the panel's colour", true, true, true, false},
    };
    for (const Case& c : cases) {
        QWidget w;
        w.setPalette(PaletteOn(w.palette(), panel, Qt::white));
        w.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&w);
        QAbstractButton* b = c.radio ? static_cast<QAbstractButton*>(new QRadioButton(QStringLiteral("すべて")))
                                     : new QCheckBox(QStringLiteral("自動更新"));
        b->setChecked(c.checked);
        if (c.blend) {
            for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Light,
                                                   QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
                SetRoleColour(b, role, faint);
        } else {
            SetRoleColour(b, QPalette::Base, Qt::white);
            SetRoleColour(b, QPalette::Text, Qt::black);
        }
        row->addWidget(b);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QStringList found = testsupport::UnreadableIndicators(&w);
        EXPECT_EQ(!found.isEmpty(), c.found) << c.name << ":\n" << lines(found);
        // The window checks take it in.
        EXPECT_EQ(!testsupport::WindowProblems(&w).filter(QStringLiteral("contrast")).isEmpty(), c.found) << c.name;
    }
}

// Three page buttons over a stack of pages: exactly the shown page's button marked.
TEST_F(WindowChecks, APagedWindowMarksExactlyTheShownPage)
{
    const QColor chosen{QLatin1String(kChosenOnBlue)}, other(Qt::green), face(0, 0, 128);
    struct Case {
        const char* name;
        QList<QColor> captions;
        int current;
        bool found;
    } cases[] = {
        {"one mark on the shown page", {other, chosen, other}, 1, false},
        {"no mark", {other, other, other}, 0, true},
        {"two marks", {chosen, chosen, other}, 1, true},
        {"the mark on another page", {chosen, other, other}, 2, true},
        // Pages may have captions of their own colours: only the current one's look counts.
        {"pages of their own colours", {Qt::yellow, chosen, other}, 1, false},
    };
    for (const Case& c : cases) {
        QWidget w;
        auto* row = new QHBoxLayout(&w);
        QList<QAbstractButton*> pages;
        const QString captions[3] = {QStringLiteral("全般"), QStringLiteral("キー割り当て"), QStringLiteral("表示")};
        for (int k = 0; k < 3; ++k) {
            auto* b = new QPushButton(captions[k]);
            SetButtonColours(b, c.captions[k], face);
            row->addWidget(b);
            pages << b;
        }
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QStringList found = testsupport::PageMarkProblems(pages, c.current);
        EXPECT_EQ(!found.isEmpty(), c.found) << c.name << ":\n" << lines(found);
    }
}

// A pop-up menu asked for at a point opens there, not shifted by the window's own position.
TEST_F(WindowChecks, AMenuOpenedAwayFromItsPointIsFound)
{
    QWidget w;
    w.resize(300, 200);
    w.move(120, 90);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QMenu menu(&w);
    menu.addAction(QStringLiteral("ボード表示"));
    menu.addAction(QStringLiteral("一覧表示"));
    const QPoint asked = w.mapToGlobal(QPoint(200, 150));
    for (const auto& [name, at, found] :
         {std::tuple{"at the point", asked, false}, std::tuple{"less the window's place", asked - w.pos(), true}}) {
        menu.popup(at);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QStringList problems = testsupport::PopupPlaceProblems(&menu, asked);
        EXPECT_EQ(!problems.isEmpty(), found) << name << ":\n" << lines(problems);
        menu.close();
    }
    menu.close();
    EXPECT_EQ(lines(testsupport::PopupPlaceProblems(&menu, asked)), "no menu shows");
}

// A grid with a row menu: only the grid that opens it on the menu key and Shift+F10 passes.
TEST_F(WindowChecks, ARowMenuTheKeyboardCannotOpenIsFound)
{
    for (const bool keys : {true, false}) {
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        auto* grid = new TStringGrid;
        grid->SetColCount(3);
        grid->SetRowCount(6);
        grid->SetFixedRows(1);
        v->addWidget(grid);
        QMenu menu(grid);
        menu.addAction(QStringLiteral("銘柄登録"));
        // The grid's pop-up handler opens the menu at the point (in the viewport) it is given;
        // a program that wires it only to the mouse leaves the keys without a menu.
        const auto open = [grid, &menu](QPoint p, bool) { menu.popup(grid->viewport()->mapToGlobal(p)); };
        if (keys)
            grid->OnContextPopup = open;
        else
            grid->OnMouseDown = [grid, open](TMouseButton b, TShiftState, int x, int y) {
                if (b == mbRight)
                    open(QPoint(x, y), false);
            };
        w.show();
        ASSERT_TRUE(testsupport::TakeKeyboard(&w));
        grid->setFocus(Qt::TabFocusReason);
        grid->SetRow(2);
        const QStringList problems = testsupport::RowMenuKeyProblems(grid, &menu);
        EXPECT_EQ(problems.isEmpty(), keys) << lines(problems);
        if (!keys) {
            EXPECT_EQ(problems.size(), 2) << lines(problems);
        }
    }
}

// A Tab round over a window: a stop that draws no focus mark is named.
TEST_F(WindowChecks, ATabStopWithoutAFocusMarkIsFound)
{
    QWidget w;
    auto* row = new QHBoxLayout(&w);
    auto* marked = new QPushButton(QStringLiteral("検索"));
    // A flat label-like button that draws the same with and without the focus.
    auto* bare = new QLabel(QStringLiteral("条件"));
    bare->setObjectName(QStringLiteral("bare"));
    bare->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(marked);
    row->addWidget(bare);
    w.show();
    ASSERT_TRUE(testsupport::TakeKeyboard(&w));
    bare->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(testsupport::TabTo(marked));
    EXPECT_EQ(lines(testsupport::UnmarkedTabStops()), "QLabel bare \"条件\"");
}

// The stops a view with data has: a board's picture in a scroll box that only scrolls, a table
// painting its own rows with its current one's frame in the row's colour, an empty table, and their sound twins
// (a table that frames its current row, a picture box out of the round).
TEST_F(WindowChecks, TablesAndBoardsWithoutAFocusMarkAreFound)
{
    enum Kind { Board, OwnPaintedTable, EmptyTable };
    struct Case {
        const char* name;
        Kind kind;
        bool sound;
        const char* found; // the round's answer
    } cases[] = {
        {"board picture in a scroll box", Board, false, "QScrollArea stop"},
        {"board picture out of the round", Board, true, ""},
        {"table marking its row in the row's colour", OwnPaintedTable, false,
         "qv::TStringGrid stop: its current row looks the same with and without the focus"},
        {"table framing its current row", OwnPaintedTable, true, ""},
        {"empty table marking its row in the row's colour", EmptyTable, false,
         "qv::TStringGrid stop: its current row looks the same with and without the focus"},
        {"empty table framing its current row", EmptyTable, true, ""},
    };
    for (const Case& c : cases) {
        QWidget w;
        auto* row = new QHBoxLayout(&w);
        auto* button = new QPushButton(QStringLiteral("登録"));
        row->addWidget(button);
        if (c.kind == Board) {
            auto* box = new QScrollArea;
            box->setObjectName(QStringLiteral("stop"));
            box->setFrameShape(QFrame::NoFrame);
            auto* picture = new QLabel(QStringLiteral("7203 協和建設\n現在値 122"));
            picture->setFixedSize(600, 600);
            box->setWidget(picture);
            if (c.sound)
                box->setFocusPolicy(Qt::NoFocus);
            row->addWidget(box);
        } else {
            auto* grid = new TStringGrid;
            grid->setObjectName(QStringLiteral("stop"));
            grid->SetColCount(3);
            grid->SetRowCount(c.kind == EmptyTable ? 2 : 6);
            grid->SetFixedRows(1);
            grid->SetDefaultDrawing(false);
            if (c.kind == OwnPaintedTable)
                for (int r = 1; r < 6; ++r)
                    grid->SetCell(0, r, QStringLiteral("%1").arg(7200 + r));
            grid->SetRow(1);
            grid->OnDrawCell = [grid, sound = c.sound](int col, int r, const TRect& rect, TGridDrawState) {
                TCanvas& cv = grid->Canvas();
                cv.Brush.Color = r == 0 ? clBtnFace : clBlack;
                cv.FillRect(rect);
                cv.Font.Color = clWhite;
                cv.TextOut(rect.Left + 2, rect.Top + 2, grid->Cell(col, r));
                // (A row painted without a mark gets the grid's own: the fault is a mark that cannot be seen.)
                grid->DrawRowFocusMark(col, r, rect, sound ? clWhite : clBlack);
            };
            row->addWidget(grid);
        }
        auto* last = new QPushButton(QStringLiteral("消去"));
        row->addWidget(last);
        w.show();
        ASSERT_TRUE(testsupport::TakeKeyboard(&w));
        // The round starts where a user's Tab brings the focus (a button marks only such a focus).
        last->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(testsupport::TabTo(button)) << c.name;
        EXPECT_EQ(lines(testsupport::UnmarkedTabStops()), c.found) << c.name;
    }
}

// Draws each row of a list as a plain one, whatever its state.
class PlainRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
        QStyledItemDelegate::paint(p, plain, index);
    }
};

// A list of two stocks, the first one current.
QListWidget* stockList()
{
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("7203 協和建設"), QStringLiteral("7250 大成精機")});
    list->setCurrentRow(0);
    return list;
}

// A grid of four codes, chosen by whole rows.
TStringGrid* codeGrid()
{
    auto* grid = new TStringGrid;
    grid->SetColCount(2);
    grid->SetRowCount(4);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetOptions(grid->Options() | goRowSelect);
    for (int r = 0; r < 4; ++r)
        grid->SetCell(0, r, QString::number(7201 + r));
    return grid;
}

// The focus a window opens with, judged before any key: a framed button, a list or grid showing its
// current row pass under a light and a dark desktop; a button in a window where the style frames
// the focus only after a Tab (what every window had before its focus showed from the opening), a
// list and a grid painting their own rows without a mark painting its own rows without a mark are found.
TEST_F(WindowChecks, AFocusThatDoesNotShowAtOpenIsFound)
{
    enum Kind { Button, List, Grid };
    struct Case {
        const char* name;
        Kind kind;
        bool sound;
        const char* found; // a word of the problem
    } cases[] = {
        {"a button framed from the opening", Button, true, nullptr},
        {"a button framed only after a Tab", Button, false, "looks the same with and without the focus"},
        {"a list showing its current row", List, true, nullptr},
        {"a list painting its rows without a mark", List, false, "its current row looks the same"},
        {"a grid drawn by itself", Grid, true, nullptr},
        {"a grid painting its rows without a mark", Grid, false, "its current row looks the same"},
    };
    testsupport::onEachDesktop<Case>(cases, [](const Case& c, bool) {
        QWidget w;
        auto* row = new QHBoxLayout(&w);
        QWidget* first = nullptr;
        if (c.kind == Button) {
            first = new QPushButton(QStringLiteral("開始"));
        } else if (c.kind == List) {
            auto* list = stockList();
            if (!c.sound)
                list->setItemDelegate(new PlainRows(list));
            first = list;
        } else {
            auto* grid = codeGrid();
            if (!c.sound) {
                grid->SetDefaultDrawing(false);
                grid->OnDrawCell = [grid](int col, int r, const TRect& rect, TGridDrawState) {
                    grid->Canvas().TextOut(rect.Left + 2, rect.Top + 2, grid->Cell(col, r));
                    grid->DrawRowFocusMark(col, r, rect, grid->Color()); // a mark that cannot be seen
                };
            }
            grid->SetRow(1);
            first = grid;
        }
        first->setObjectName(QStringLiteral("first"));
        row->addWidget(first);
        row->addWidget(new QPushButton(QStringLiteral("閉じる")));
        first->setFocus();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        if (c.kind == Button && !c.sound)
            w.setAttribute(Qt::WA_KeyboardFocusChange, false);
        const QStringList found = testsupport::UnmarkedAtOpen(&w);
        if (!c.found)
            EXPECT_EQ(lines(found), "");
        else
            EXPECT_TRUE(lines(found).find(c.found) != std::string::npos) << lines(found);
    });
}

// Fills each list row as it fills it without the keys: the current row stays selected, unframed.
class FilledRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem unfocused(option);
        unfocused.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(p, unfocused, index);
    }
};

// A push button drawn as without the focus whatever it has: the box's default looks as it does
// while another control has the keys.
class UnfocusedLookButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionButton o;
        initStyleOption(&o);
        o.state &= ~QStyle::State_HasFocus;
        p.drawControl(QStyle::CE_PushButton, o);
    }
};

// The whole box's picture at each stop of a Tab round: a stop that looks as it does while another
// stop has the keys is found (a list whose current row is filled alike with and without them, a
// grid marking its row in the row's own colour, an empty list without a frame to mark, a default
// button that shows nothing more with the focus); their sound twins pass, light and dark.
TEST_F(WindowChecks, AStopThatLooksAsAnotherIsFound)
{
    enum Kind { List, Grid, EmptyList, DefaultButton };
    struct Case {
        const char* name;
        Kind kind;
        bool sound;
    } cases[] = {
        {"a list filling its current row alike with and without the keys", List, false},
        {"a list", List, true},
        {"a grid marking its row in the row's own colour", Grid, false},
        {"a grid painting its rows itself", Grid, true},
        {"an empty list without a frame", EmptyList, false},
        {"an empty list", EmptyList, true},
        {"a default button drawn alike with and without the focus", DefaultButton, false},
        {"a default button", DefaultButton, true},
    };
    testsupport::onEachDesktop<Case>(cases, [](const Case& c, bool) {
        QDialog box;
        auto* v = new QVBoxLayout(&box);
        QWidget* stop = nullptr;
        if (c.kind == List || c.kind == EmptyList) {
            auto* list = c.kind == List ? stockList() : new QListWidget;
            if (c.kind == List) {
                if (!c.sound)
                    list->setItemDelegate(new FilledRows(list));
            } else if (!c.sound) {
                list->setFrameShape(QFrame::NoFrame);
            }
            stop = list;
        } else if (c.kind == Grid) {
            auto* grid = codeGrid();
            grid->SetDefaultDrawing(false);
            grid->OnDrawCell = [grid, sound = c.sound](int col, int r, const TRect& rect, TGridDrawState) {
                TCanvas& cv = grid->Canvas();
                const bool current = r == grid->Row();
                cv.Brush.Color = current ? clNavy : clWhite;
                cv.FillRect(rect);
                cv.Font.Color = current ? clWhite : clBlack;
                cv.TextOut(rect.Left + 2, rect.Top + 2, grid->Cell(col, r));
                if (!sound)
                    grid->DrawRowFocusMark(col, r, rect, clNavy);
            };
            grid->SetRow(1);
            stop = grid;
        }
        if (stop) {
            stop->setObjectName(QStringLiteral("stop"));
            v->addWidget(stop);
        }
        v->addWidget(new QLineEdit(QStringLiteral("7203")));
        auto* ok = c.kind == DefaultButton && !c.sound ? new UnfocusedLookButton(QStringLiteral("OK"))
                                                       : new QPushButton(QStringLiteral("OK"));
        ok->setObjectName(QStringLiteral("ok"));
        ok->setDefault(true);
        v->addWidget(ok);
        v->addWidget(new QPushButton(QStringLiteral("取消")));
        box.show();
        ASSERT_TRUE(testsupport::TakeKeyboard(&box));
        (stop ? stop : ok)->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const std::string found = lines(testsupport::LookAlikeStops());
        if (c.sound)
            EXPECT_EQ(found, "");
        else
            EXPECT_TRUE(found.find(stop ? "stop" : "\"OK\"") != std::string::npos &&
                        found.find("looks the same with the focus as with it on") != std::string::npos)
                << found;
    });
}

// A box whose answer is a button, Enter typed where the focus leaves it to the box (a check box),
// or on a number picked with Space (a tool button, which Enter presses itself): a box that names
// its answer passes, with the answer disabled too (nothing to answer yet), and so does one that
// names none (Enter has nothing to press there); a box whose check box swallows Enter while OK is
// its answer is found.
TEST_F(WindowChecks, AnEnterThatPressesNothingIsFound)
{
    struct Case {
        const char* name;
        bool borderless;
        bool named;    // the box names OK its answer
        bool picked;   // a number is picked, OK enabled
        bool onNumber; // the focus on the number, else on the check box
        bool swallows; // the check box takes Enter and does nothing
        bool found;
    } cases[] = {
        {"OK the answer, on the picked number", true, true, true, true, false, false},
        {"OK the answer, on the check box", true, true, true, false, false, false},
        {"OK the answer, nothing picked yet", true, true, false, false, false, false},
        {"no answer, on the check box", true, false, true, false, false, false},
        {"OK the answer, the check box swallows Enter", true, true, true, false, true, true},
        {"a dialog with OK its answer", false, true, true, false, false, false},
        {"a dialog with no answer", false, false, true, false, false, false},
        {"a dialog whose check box swallows Enter", false, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVBoxLayout* v = nullptr;
        std::unique_ptr<QDialog> box = testboxes::NewBox(c.borderless, v);
        auto* numbers = new QHBoxLayout;
        QToolButton* two = nullptr;
        for (int n = 1; n <= 3; ++n) {
            auto* b = new QToolButton;
            b->setText(QString::number(n));
            b->setCheckable(true);
            b->setAutoExclusive(true);
            numbers->addWidget(b);
            if (n == 2)
                two = b;
        }
        v->addLayout(numbers);
        auto* check = new QCheckBox(QStringLiteral("確認しない"));
        v->addWidget(check);
        auto* ok = new QPushButton(QStringLiteral("OK"));
        auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
        for (QPushButton* b : {ok, cancel})
            v->addWidget(b);
        ok->setEnabled(c.picked);
        two->setChecked(c.picked);
        if (c.named)
            NameAnswer(box.get(), ok);
        struct Swallow : QObject {
            bool eventFilter(QObject*, QEvent* e) override
            {
                return e->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return ||
                                                         static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter);
            }
        } swallow;
        if (c.swallows)
            check->installEventFilter(&swallow);
        (c.onNumber ? static_cast<QWidget*>(two) : check)->setFocus();
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        const QStringList found = testsupport::EnterAtEachStop(box.get());
        EXPECT_EQ(!found.isEmpty(), c.found) << lines(found);
        if (c.found) {
            EXPECT_TRUE(lines(found).find("Enter on it presses nothing") != std::string::npos) << lines(found);
        }
    }
}

// Text boxes that only show text: a status line or a log out of the Tab round passes, a read-only
// one that Tab stops at is found; a box the user types in, and a page to read longer than its box,
// are stops as they should be.
TEST_F(WindowChecks, AReadOnlyTextThatIsATabStopIsFound)
{
    struct Case {
        const char* name;
        bool line;
        bool readOnly;
        bool stop;
        bool longText;
        bool found;
    } cases[] = {
        {"a read-only status text out of the round", false, true, false, false, false},
        {"a read-only status text Tab stops at", false, true, true, false, true},
        {"a read-only page longer than its box, its keys scroll it", false, true, true, true, false},
        {"a read-only line Tab stops at", true, true, true, false, true},
        {"a line the user types in", true, false, true, false, false},
    };
    for (const Case& c : cases) {
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        v->addWidget(new QPushButton(QStringLiteral("OK")));
        QWidget* text = c.line ? static_cast<QWidget*>(new QLineEdit(QStringLiteral("接続中"))) : new QPlainTextEdit;
        if (auto* e = qobject_cast<QLineEdit*>(text))
            e->setReadOnly(c.readOnly);
        if (auto* p = qobject_cast<QPlainTextEdit*>(text)) {
            p->setReadOnly(c.readOnly);
            p->setFixedHeight(60);
            p->setPlainText(c.longText ? QStringLiteral("受信しました\n").repeated(40)
                                       : QStringLiteral("接続しました"));
        }
        if (!c.stop)
            text->setFocusPolicy(Qt::NoFocus);
        v->addWidget(text);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QStringList found = testsupport::ReadOnlyTabStops(&w);
        EXPECT_EQ(!found.isEmpty(), c.found) << c.name << ":\n" << lines(found);
    }
}

// A focus mark against the box's own colours, under a light and a dark desktop: a radio button on
// a silver box that takes its highlight from its own palette, and a band button framed in its
// caption's colour, pass; the same radio with the dark desktop's highlight (what our silver boxes
// took from it) is found, and so is a flat band button with the style's blue frame on navy (a
// dark desktop's lighter frame shows there).
TEST_F(WindowChecks, AFocusMarkThatHardlyShowsIsFound)
{
    enum Kind { Radio, BandButton };
    struct Case {
        const char* name;
        Kind kind;
        bool sound;
        bool found[2]; // under a light desktop, under a dark one
    } cases[] = {
        {"a radio on silver, its box's highlight", Radio, true, {false, false}},
        {"a radio on silver, the dark desktop's highlight", Radio, false, {true, true}},
        {"a band button framed in its caption's colour", BandButton, true, {false, false}},
        {"a flat band button with the style's frame", BandButton, false, {true, false}},
    };
    testsupport::onEachDesktop<Case>(cases, [&](const Case& c, bool darkDesktop) {
        QWidget w;
        auto* row = new QHBoxLayout(&w);
        QWidget* mark = nullptr;
        if (c.kind == Radio) {
            FillBackground(&w, QColor(192, 192, 192));
            if (!c.sound)
                SetRoleColour(&w, QPalette::Highlight, QColor(42, 130, 218));
            mark = new QRadioButton(QStringLiteral("100本"));
            row->addWidget(mark);
            row->addWidget(new QRadioButton(QStringLiteral("300本")));
            row->addWidget(new QPushButton(QStringLiteral("保存")));
        } else {
            FillBackground(&w, QColor(0, 0, 128));
            for (const char* caption : {"ﾕｰｻﾞｰﾌｧｲﾙ", "初期ﾌｧｲﾙ"}) {
                QPushButton* b = c.sound ? new TFocusFramedButton(QString::fromUtf8(caption))
                                         : new QPushButton(QString::fromUtf8(caption));
                b->setFlat(true);
                b->setStyleSheet(QStringLiteral("color: lime; border: none; padding: 2px 8px;"));
                row->addWidget(b);
                if (!mark)
                    mark = b;
            }
        }
        mark->setObjectName(QStringLiteral("mark"));
        w.show();
        ASSERT_TRUE(testsupport::TakeKeyboard(&w));
        const bool expected = c.found[darkDesktop ? 1 : 0];
        const QStringList found = testsupport::FaintFocusMarks(&w);
        EXPECT_EQ(!found.filter(QStringLiteral(" mark \"")).filter(QStringLiteral("hardly shows")).isEmpty(), expected)
            << lines(found);
        // The Tab round's check takes it in.
        EXPECT_EQ(!testsupport::UnmarkedStopsOf(&w).filter(QStringLiteral("hardly shows")).isEmpty(), expected);
    });
}

// Two entry boxes of one box, under a light and a dark desktop: alike on the box's colours they
// pass, with a spin box's too; one with a face of its own is found, and so is one with a style
// sheet of its own under a dark desktop (it takes the desktop's colours, not its silver box's).
TEST_F(WindowChecks, EntryBoxesOfOneBoxWithDifferentFacesAreFound)
{
    enum Second { Alike, SpinBox, OwnFace, OwnSheet };
    struct Case {
        const char* name;
        Second second;
        bool foundLight, foundDark;
    } cases[] = {
        {"two edit lines alike", Alike, false, false},
        {"an edit line and a number box", SpinBox, false, false},
        {"an edit line with a face of its own", OwnFace, true, true},
        {"an edit line with a style sheet of its own", OwnSheet, false, true},
    };
    testsupport::onEachDesktop<Case>(cases, [&](const Case& c, bool darkDesktop) {
        BorderlessDialog box;
        auto* v = new QVBoxLayout(box.ContentArea());
        v->addWidget(new QLineEdit(QStringLiteral("demo01")));
        QWidget* second = nullptr;
        if (c.second == SpinBox) {
            second = new QSpinBox;
        } else {
            auto* e = new QLineEdit;
            e->setEchoMode(QLineEdit::Password);
            if (c.second == OwnFace)
                SetRoleColour(e, QPalette::Base, QColor(96, 96, 96));
            else if (c.second == OwnSheet)
                e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
            second = e;
        }
        second->setObjectName(QStringLiteral("second"));
        v->addWidget(second);
        v->addWidget(new QPushButton(QStringLiteral("OK")));
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QStringList found = testsupport::UnlikeEntryBoxes(&box);
        EXPECT_EQ(!found.isEmpty(), darkDesktop ? c.foundDark : c.foundLight) << lines(found);
        // The box checks take it in.
        EXPECT_EQ(!testsupport::KeyboardProblems(&box).filter(QStringLiteral("entry box")).isEmpty(),
                  darkDesktop ? c.foundDark : c.foundLight);
    });
}

// Takes Enter from the control it watches and does something else instead.
class EnterTakenBy : public QObject {
public:
    explicit EnterTakenBy(std::function<void()> instead) : instead_(std::move(instead)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        instead_();
        return true;
    }

private:
    std::function<void()> instead_;
};

// Enter where the focus leaves it to the box, a tool button (反転, 初期状態に戻す) coming first in
// the Tab order: a box that names its answer passes, and so does one that names none (Enter
// presses nothing there, never the tool). A name box whose Enter moves on to a list passes with no
// button drawn as the default, and is found with one drawn. The suite's dialogs and plain ones,
// light and dark.
TEST_F(WindowChecks, EnterOnAToolOrBesidesTheDrawnDefaultIsFound)
{
    enum Box { NoAnswer, Named, MovesOnUnderADefault, MovesOnWithNoAnswer };
    struct Case {
        const char* name;
        Box box;
        const char* found; // a word of the problem it gives
    } cases[] = {
        {"a tool first, no answer named", NoAnswer, nullptr},
        {"a tool first, OK named", Named, nullptr},
        {"Enter moving on while OK is drawn as the default", MovesOnUnderADefault,
         "moves the focus to QListWidget list, while QPushButton \"OK\" is drawn as the default"},
        {"Enter moving on in a box with no answer", MovesOnWithNoAnswer, nullptr},
    };
    for (const bool borderless : {true, false}) {
        SCOPED_TRACE(borderless ? "the suite's dialog" : "a plain dialog");
        testsupport::onEachDesktop<Case>(cases, [&](const Case& c, bool) {
            QVBoxLayout* v = nullptr;
            std::unique_ptr<QDialog> box = testboxes::NewBox(borderless, v);
            const bool movesOn = c.box == MovesOnUnderADefault || c.box == MovesOnWithNoAnswer;
            auto* name = new QLineEdit;
            auto* list = new QListWidget;
            list->setObjectName(QStringLiteral("list"));
            list->addItems({QStringLiteral("7203"), QStringLiteral("6758")});
            auto* all = new QCheckBox(QStringLiteral("全て表示"));
            if (movesOn) {
                v->addWidget(name);
                v->addWidget(list);
            } else {
                v->addWidget(all);
            }
            auto* tool = new QPushButton(movesOn ? QStringLiteral("1") : QStringLiteral("反転"));
            auto* ok = new QPushButton(QStringLiteral("OK"));
            auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
            for (QPushButton* b : {tool, ok, cancel})
                v->addWidget(b);
            if (c.box == Named || c.box == MovesOnUnderADefault)
                NameAnswer(box.get(), ok);
            // Enter in the name moves on to the list, as a form filled in order; the list keeps it.
            EnterTakenBy movesOnToList([list] { list->setFocus(Qt::TabFocusReason); });
            name->installEventFilter(&movesOnToList);
            list->installEventFilter(&movesOnToList);
            (movesOn ? static_cast<QWidget*>(name) : all)->setFocus();
            box->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
            const QStringList found = testsupport::EnterAtEachStop(box.get());
            if (!c.found)
                EXPECT_EQ(lines(found), "");
            else
                EXPECT_TRUE(lines(found).find(c.found) != std::string::npos) << lines(found);
        });
    }
}

// Enter judged by what it does at every stop, in a box with a tool that turns itself off when
// pressed (実行) and one that hides itself (色), both pressed by Enter first: the sound box passes
// (OK, its answer, pressed again where the focus leaves Enter to the box); a choice that swallows
// Enter, an edit whose Enter clicks キャンセル, a choice whose Enter writes into the edit and an edit
// whose Enter puts up a message are each found. The suite's dialogs and plain ones, light and dark.
TEST_F(WindowChecks, EnterJudgedByWhatItDoesAfterToolsTurnedThemselvesOff)
{
    enum Fault { Sound, Swallowed, PressesAnother, ChangesTheBox, PutsUpABox };
    struct Case {
        const char* name;
        Fault fault;
        const char* found;
    } cases[] = {
        {"sound", Sound, nullptr},
        {"a choice swallowing Enter", Swallowed,
         "QCheckBox \"確認しない\": Enter on it presses nothing, while QPushButton \"OK\" is the box's answer"},
        {"an edit whose Enter clicks キャンセル", PressesAnother,
         "QLineEdit name: Enter on it presses QPushButton \"ｷｬﾝｾﾙ\""},
        {"a choice whose Enter writes into the edit", ChangesTheBox,
         "QCheckBox \"確認しない\": Enter on it presses nothing and changes the box while it stays open (QLineEdit "
         "name"},
        {"an edit whose Enter puts up a message", PutsUpABox, "presses nothing and puts up QMessageBox"},
    };
    for (const bool borderless : {true, false}) {
        SCOPED_TRACE(borderless ? "the suite's dialog" : "a plain dialog");
        testsupport::onEachDesktop<Case>(cases, [&](const Case& c, bool) {
            QVBoxLayout* v = nullptr;
            std::unique_ptr<QDialog> box = testboxes::NewBox(borderless, v);
            auto* run = new QPushButton(QStringLiteral("実行"));
            auto* colour = new QToolButton;
            colour->setText(QStringLiteral("色"));
            auto* name = new QLineEdit;
            name->setObjectName(QStringLiteral("name"));
            auto* choice = new QCheckBox(QStringLiteral("確認しない"));
            auto* all = new QCheckBox(QStringLiteral("全て表示"));
            auto* ok = new QPushButton(QStringLiteral("OK"));
            auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
            for (QWidget* w : std::initializer_list<QWidget*>{run, colour, name, choice, all, ok, cancel})
                v->addWidget(w);
            QObject::connect(run, &QPushButton::clicked, [run] { run->setEnabled(false); });
            QObject::connect(colour, &QToolButton::clicked, [colour] { colour->hide(); });
            NameAnswer(box.get(), ok);
            EnterTakenBy swallow([] {});
            EnterTakenBy wrongAnswer([cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
            EnterTakenBy writes([name] { name->setText(QStringLiteral("7203")); });
            EnterTakenBy message([&box] {
                QMessageBox m(QMessageBox::Information, QStringLiteral("確認"), QStringLiteral("入力してください"),
                              QMessageBox::Ok, box.get());
                m.exec();
            });
            if (c.fault == Swallowed)
                choice->installEventFilter(&swallow);
            if (c.fault == PressesAnother)
                name->installEventFilter(&wrongAnswer);
            if (c.fault == ChangesTheBox)
                choice->installEventFilter(&writes);
            if (c.fault == PutsUpABox)
                name->installEventFilter(&message);
            box->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
            ASSERT_TRUE(testsupport::TakeKeyboard(box.get()));
            // The user presses both tools by Enter: they are gone from the Tab round.
            for (QAbstractButton* tool : std::initializer_list<QAbstractButton*>{run, colour}) {
                ASSERT_TRUE(testsupport::TabTo(tool));
                QTest::keyClick(tool, Qt::Key_Return);
            }
            ASSERT_FALSE(run->isEnabled());
            ASSERT_TRUE(colour->isHidden());
            ASSERT_TRUE(testsupport::TabTo(name));
            const QStringList found = testsupport::EnterProblems(box.get());
            if (!c.found)
                EXPECT_EQ(lines(found), "");
            else
                EXPECT_TRUE(lines(found).find(c.found) != std::string::npos) << lines(found);
        });
    }
}

// Two monitors side by side, the right one the second.
class WindowChecksOnTwoMonitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::UseOffscreenScreens(testsupport::TwoMonitors());
        canvastest::ensureApp();
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
    }
    static void showOnTheRightMonitor(QWidget& owner)
    {
        owner.setGeometry(rightMonitor().left() + 300, 200, 800, 600);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    static QRect rightMonitor() { return testsupport::TwoMonitors()[1]; }
};

// Two monitors, the owner on the right one: a box opened over its owner passes, one left to open
// on the primary monitor is found.
TEST_F(WindowChecksOnTwoMonitors, ABoxAwayFromItsOwnersMonitorIsFound)
{
    QWidget owner;
    ASSERT_NO_FATAL_FAILURE(showOnTheRightMonitor(owner));
    for (const bool owned : {true, false}) {
        BorderlessDialog box(owned ? &owner : nullptr);
        box.SetTitle(QStringLiteral("確認"));
        box.resize(320, 120);
        box.CenterOnScreen();
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QStringList problems = testsupport::OffOwnerScreen(&box, &owner);
        EXPECT_EQ(problems.isEmpty(), owned) << lines(problems);
    }
}

// The box checks every program runs on its messages, questions and dialogs, the owner moved onto
// the second monitor: a readable box over its owner passes; each fault a box had is found.
TEST_F(WindowChecksOnTwoMonitors, EachFaultOfABoxIsFound)
{
    testsupport::JapaneseUiFont font;
    testsupport::WindowStack stack;
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    ASSERT_TRUE(testsupport::MoveToSecondMonitor(&owner));
    // Another program's window, shown over the owner where a case needs it.
    QWidget other;
    other.setGeometry(owner.geometry());
    enum Fault {
        None,
        OnThePrimary,
        PastTheEdge,
        FaintText,
        UnmarkedStop,
        NoEnterMark,
        EnterElsewhere,
        OwnerBehind,
        ReadOnlyStop,
        EnterOnAChoice
    };
    struct Case {
        const char* name;
        Fault fault;
        const char* found; // a word of the problem it gives
    } cases[] = {
        {"over its owner", None, nullptr},
        {"on the primary monitor", OnThePrimary, "on Screen1"},
        {"past the monitor's edge", PastTheEdge, "outside the screen"},
        {"near-white text on cream", FaintText, "contrast"},
        {"a stop without a focus mark", UnmarkedStop, "QLabel bare"},
        {"the focus on nothing", NoEnterMark, "opens with the focus on nothing"},
        {"Enter on a choice answering with another button", EnterElsewhere,
         "QCheckBox \"確認しない\": Enter on it presses QPushButton \"いいえ\""},
        {"its owner behind another window", OwnerBehind, "stays behind"},
        {"a read-only status text Tab stops at", ReadOnlyStop, "read-only, yet a Tab stop"},
        {"a choice where Enter presses nothing", EnterOnAChoice,
         "QCheckBox \"確認しない\": Enter on it presses nothing, while QPushButton \"はい\" is the box's answer"},
    };
    for (const Case& c : cases) {
        BorderlessDialog box(c.fault == OnThePrimary ? nullptr : &owner);
        box.SetTitle(QStringLiteral("確認"));
        auto* v = new QVBoxLayout(box.ContentArea());
        auto* text = new QLabel(QStringLiteral("移動してもよろしいですか？"));
        if (c.fault == FaintText) {
            text->setAutoFillBackground(true);
            text->setPalette(PaletteOn(text->palette(), QColor(255, 251, 240), QColor(250, 250, 250)));
        }
        v->addWidget(text);
        auto* row = new QHBoxLayout;
        auto* yes = new QPushButton(QStringLiteral("はい"));
        auto* no = new QPushButton(QStringLiteral("いいえ"));
        row->addWidget(yes);
        row->addWidget(no);
        if (c.fault == UnmarkedStop) {
            auto* bare = new QLabel(QStringLiteral("詳細"));
            bare->setObjectName(QStringLiteral("bare"));
            bare->setFocusPolicy(Qt::StrongFocus);
            row->addWidget(bare);
        }
        v->addLayout(row);
        if (c.fault == ReadOnlyStop) {
            auto* status = new QPlainTextEdit(QStringLiteral("接続しました"));
            status->setReadOnly(true);
            v->addWidget(status);
        }
        QCheckBox* choice = nullptr;
        if (c.fault == EnterOnAChoice || c.fault == EnterElsewhere) {
            choice = new QCheckBox(QStringLiteral("確認しない"));
            v->addWidget(choice);
        }
        box.AddModalButton(yes, mrYes);
        box.AddModalButton(no, mrNo);
        if (c.fault != NoEnterMark)
            NameAnswer(&box, yes);
        else // buttons the keyboard never reaches, and nothing else to take the focus
            for (QPushButton* b : {yes, no})
                b->setFocusPolicy(Qt::NoFocus);
        // Enter on the choice answered with "いいえ" (a press on it, as the mouse gives one), or
        // swallowed.
        EnterTakenBy wrongAnswer([no] { QTest::mouseClick(no, Qt::LeftButton); });
        EnterTakenBy swallowed([] {});
        if (c.fault == EnterElsewhere)
            choice->installEventFilter(&wrongAnswer);
        if (c.fault == EnterOnAChoice)
            choice->installEventFilter(&swallowed);
        if (c.fault == OwnerBehind) {
            other.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        }
        box.resize(320, 140);
        box.CenterOnScreen();
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box)) << c.name;
        if (c.fault == PastTheEdge) {
            const QRect work = box.screen()->availableGeometry();
            box.move(work.right() - box.width() / 2, box.y());
            ASSERT_TRUE(QTest::qWaitFor([&] { return box.frameGeometry().right() > work.right(); })) << c.name;
        }
        const QStringList problems = testsupport::BoxProblems(&box, &owner);
        if (!c.found)
            EXPECT_EQ(lines(problems), "") << c.name;
        else
            EXPECT_TRUE(lines(problems).find(c.found) != std::string::npos) << c.name << ":\n" << lines(problems);
        other.hide();
    }
}

// A window opened for its owner (a tool window): over the owner's middle passes; at a place of its
// own on the owner's monitor, or on the primary monitor, it is found.
TEST_F(WindowChecksOnTwoMonitors, AWindowAwayFromItsOwnersMiddleIsFound)
{
    QWidget owner;
    ASSERT_NO_FATAL_FAILURE(showOnTheRightMonitor(owner));
    struct Case {
        const char* name;
        QPoint at; // the tool window's top-left corner; null: centred on the owner
        const char* found;
    } cases[] = {
        {"centred on its owner", QPoint(), nullptr},
        {"beside its owner on its monitor", QPoint(rightMonitor().left() + 20, 700), "away from the middle"},
        {"at a fixed place on the primary monitor", QPoint(200, 150), "on Screen1"},
    };
    for (const Case& c : cases) {
        QWidget tool(&owner, Qt::Tool);
        tool.resize(300, 160);
        QRect r(QPoint(), tool.size());
        r.moveCenter(owner.frameGeometry().center());
        tool.move(c.at.isNull() ? r.topLeft() : c.at);
        tool.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool)) << c.name;
        const QStringList problems = testsupport::OffOwnerCentre(&tool, &owner);
        if (!c.found)
            EXPECT_EQ(lines(problems), "") << c.name;
        else
            EXPECT_TRUE(lines(problems).find(c.found) != std::string::npos) << c.name << ":\n" << lines(problems);
    }
}

// A login shown before the main window: on the monitor the window then opens on passes; on the
// other one it is found.
TEST_F(WindowChecksOnTwoMonitors, ALoginOnAnotherMonitorThanItsWindowIsFound)
{
    const QRect left = testsupport::TwoMonitors()[0], right = testsupport::TwoMonitors()[1];
    const QRect window(right.left() + 200, 100, 975, 700);
    QRect login(0, 0, 380, 330);
    login.moveCenter(window.center());
    EXPECT_EQ(lines(testsupport::OffWindowScreen(QStringLiteral("login"), login, window)), "");
    login.moveCenter(left.center());
    const std::string found = lines(testsupport::OffWindowScreen(QStringLiteral("login"), login, window));
    EXPECT_TRUE(found.find("on Screen1, the window then at 1566,100 on Screen2") != std::string::npos) << found;
}

// The order of the windows as a window manager keeps it: a box whose owner another window covers
// is found until the owner is raised, or takes the keyboard, and comes to the front.
TEST_F(WindowChecks, ABoxWhoseOwnerStaysBehindIsFound)
{
    testsupport::WindowStack stack;
    QWidget owner, other;
    owner.setGeometry(100, 100, 400, 300);
    other.setGeometry(120, 120, 400, 300);
    owner.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QWidget box(nullptr, Qt::Dialog);
    box.resize(200, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_TRUE(lines(testsupport::OwnerBehind(&box, &owner)).find("stays behind QWidget") != std::string::npos)
        << lines(testsupport::OwnerBehind(&box, &owner));
    ASSERT_EQ(stack.FrontToBack().value(0), &box);
    owner.raise();
    EXPECT_EQ(lines(testsupport::OwnerBehind(&box, &owner)), "");
    other.raise();
    EXPECT_FALSE(testsupport::OwnerBehind(&box, &owner).isEmpty());
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    EXPECT_EQ(lines(testsupport::OwnerBehind(&box, &owner)), "");
}

} // namespace
} // namespace qv
