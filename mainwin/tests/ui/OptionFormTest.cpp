#include "mainwin/ui/KeyAssignPage.h"
#include "mainwin/tests/ui/UiTestApp.h"
#include "mainwin/ui/OptionForm.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/ui/QVInfo.h"
#include "platform/forms/WidgetColour.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/Mouse.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

using namespace qv;

namespace {


const QString kMain = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2");

// Each test: its own settings store and files, default settings, no ticker codes.
class OptionForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::ensureApp();
        ASSERT_TRUE(dir_.isValid());
        qputenv("QV_SETTINGS_DIR", dir_.path().toLocal8Bit());
        qunsetenv("QV_MACHINE_REGISTRY");
        RegInfo = TRegInfo{};
        PendingMaxDispBoardCount = 30;
        ReplyTables().TickerCodes.clear();
        ReplyTables().TickerBasicLoaded = true;
    }
    void TearDown() override
    {
        RegInfo = TRegInfo{};
        ReplyTables().TickerCodes.clear();
    }
    QString keyFile() const { return dir_.filePath("QVKEYACT.DAT"); }
    // The dialog shown under the light and then a dark desktop's colours, checked by each.
    void onEachDesktop(const std::function<void(TOptionForm&, bool dark)>& check) const
    {
        testsupport::onEachDesktop([&](bool darkDesktop) {
            TOptionForm form(ReplyTables(), keyFile());
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            check(form, darkDesktop);
        });
    }
    QString tickerFile() const { return dir_.filePath("TICKCODE.DAT"); }
    // A click on a control of the dialog, which is opened first when it is not up.
    static void press(TOptionForm& f, QWidget* control)
    {
        if (!f.isVisible()) {
            f.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        }
        testsupport::ClickControl(control);
    }
    std::optional<int32_t> stored(const char* name)
    {
        const auto v = Registry::currentUser().readDword(kMain, QLatin1String(name));
        return v ? std::optional<int32_t>(int32_t(*v)) : std::nullopt;
    }
    void typeCode(TOptionForm& f, const QString& text)
    {
        f.CodeEdit->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(f.CodeEdit, &enter);
    }
    QStringList lines(TOptionForm& f)
    {
        QStringList out;
        for (int i = 0; i < f.ListBox1->count(); ++i)
            out << f.ListBox1->item(i)->text();
        return out;
    }

    QTemporaryDir dir_;
};

// Each control, changed from its default, reaches exactly its own value with "保存".
TEST_F(OptionForm, SaveWritesEachControlIntoItsSetting)
{
    struct Case {
        const char* name;
        std::function<void(TOptionForm&)> change;
        std::function<void(TRegInfo&)> expect;
    };
    const Case cases[] = {
        {"start view", [](TOptionForm& f) { f.ComboBox1->setCurrentIndex(f.ComboBox1->findText("チャート")); },
         [](TRegInfo& r) { r.DispMenuNo = MapKeyAssignPage(2, 2); }},
        {"quote ticker", [](TOptionForm& f) { f.TickerCheckBox->setChecked(false); },
         [](TRegInfo& r) { r.TickerImageVisible01 = 0; }},
        {"news ticker", [](TOptionForm& f) { f.TickerNewsCheckBox->setChecked(false); },
         [](TRegInfo& r) { r.TickerImageVisible02 = 0; }},
        {"no auto login", [](TOptionForm& f) { f.RdButton2->setChecked(true); }, [](TRegInfo& r) { r.AutoAttest = 0; }},
        {"submenu hides", [](TOptionForm& f) { f.RdButton12->setChecked(true); },
         [](TRegInfo& r) { r.SubMenuFixFlag = 0; }},
        {"limit reverse", [](TOptionForm& f) { f.RdButton4->setChecked(true); },
         [](TRegInfo& r) { r.LimitShowMode = 0; }},
        {"no alarm", [](TOptionForm& f) { f.RdButton6->setChecked(true); }, [](TRegInfo& r) { r.PlayAlarm = 0; }},
        {"own sound",
         [](TOptionForm& f) {
             f.SoundDefChkBox->setChecked(false);
             f.SoundFile = "/tmp/a.wav";
         },
         [](TRegInfo& r) {
             r.SoundDef = 0;
             r.SoundInfo = "/tmp/a.wav";
         }},
        {"add at end", [](TOptionForm& f) { f.RdButton8->setChecked(true); },
         [](TRegInfo& r) { r.CodeAddFromHead = 0; }},
        {"keep duplicates", [](TOptionForm& f) { f.RdButton10->setChecked(true); },
         [](TRegInfo& r) { r.DuplicationChange = 0; }},
        {"day session only", [](TOptionForm& f) { f.EveningSessionCheckBox->setChecked(false); },
         [](TRegInfo& r) { r.EveningSessionMode = 0; }},
        {"no chart memory", [](TOptionForm& f) { f.RirarChartMemoryCheckBox->setChecked(false); },
         [](TRegInfo& r) { r.LastRirarFormMemory = 0; }},
        {"chart auto update", [](TOptionForm& f) { f.RirarChartAutoUpDateCheckBox->setChecked(true); },
         [](TRegInfo& r) { r.Rirar.AutoUpDate = 1; }},
        {"no Nikkei average", [](TOptionForm& f) { f.CheckBox0->setChecked(false); },
         [](TRegInfo& r) { r.TickNikkeiDow = 0; }},
    };
    for (const Case& c : cases) {
        RegInfo = TRegInfo{};
        TOptionForm form(ReplyTables(), keyFile());
        c.change(form);
        press(form, form.SaveButton);
        EXPECT_EQ(form.ModalResult(), mrOk) << c.name;
        TRegInfo expected{};
        expected.AutoAttest = 1; // the default -1 shows as "自動認証する" and is saved as 1
        c.expect(expected);
        EXPECT_TRUE(RegInfo == expected) << c.name;
    }

    // The board capacity goes to its pending copy, written as MaxDispBoardCount at exit.
    TOptionForm form(ReplyTables(), keyFile());
    form.UpDown1->setValue(12);
    press(form, form.SaveButton);
    EXPECT_EQ(PendingMaxDispBoardCount, 12);
    EXPECT_EQ(RegInfo.MaxDispBoardCount, 30);
}

// Settings that differ from the defaults come back unchanged through an untouched dialog.
TEST_F(OptionForm, UntouchedDialogSavesTheSettingsItShows)
{
    RegInfo.DispMenuNo = 5;
    RegInfo.TickNikkeiDow = 0;
    RegInfo.AutoAttest = 0;
    RegInfo.SubMenuFixFlag = 0;
    RegInfo.LimitShowMode = 0;
    RegInfo.PlayAlarm = 0;
    RegInfo.SoundDef = 0;
    RegInfo.SoundInfo = "/music/bell.wav";
    RegInfo.CodeAddFromHead = 0;
    RegInfo.DuplicationChange = 0;
    RegInfo.EveningSessionMode = 0;
    RegInfo.LastRirarFormMemory = 0;
    RegInfo.Rirar.AutoUpDate = 1;
    RegInfo.TickerImageVisible01 = 0;
    PendingMaxDispBoardCount = 7;
    const TRegInfo before = RegInfo;

    TOptionForm form(ReplyTables(), keyFile(), tickerFile());
    EXPECT_TRUE(form.SoundInfoBtn->isEnabled());
    EXPECT_EQ(form.UpDown1->value(), 7);
    press(form, form.SaveButton);
    EXPECT_TRUE(RegInfo == before);
    EXPECT_EQ(PendingMaxDispBoardCount, 7);
    // Nothing of the ticker list was touched: its file is not rewritten, no setting written at once.
    EXPECT_FALSE(QFile::exists(tickerFile()));
    EXPECT_FALSE(form.Changes().TickerCodesSaved);
    EXPECT_EQ(stored("TickNikkeiDow"), std::nullopt);
    EXPECT_EQ(stored("EveningSessionMode"), std::nullopt);
    EXPECT_TRUE(ReplyTables().TickerBasicLoaded);
}

TEST_F(OptionForm, BoardCountStaysWithinOneToThirty)
{
    const struct {
        int pending, shown;
        const char* typed;
        int saved;
    } cases[] = {
        {45, 30, nullptr, 30}, {0, 1, nullptr, 1}, {30, 30, "0", 30}, {30, 30, "31", 3}, {30, 30, "15", 15},
    };
    for (const auto& c : cases) {
        PendingMaxDispBoardCount = c.pending;
        TOptionForm form(ReplyTables(), keyFile());
        EXPECT_EQ(form.UpDown1->value(), c.shown) << c.pending;
        if (c.typed) {
            // Keys the range refuses are not taken ("31" stops at "3").
            form.show();
            auto* edit = form.UpDown1->findChild<QLineEdit*>();
            edit->selectAll();
            for (QChar ch : QString::fromLatin1(c.typed)) {
                QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(edit, &k);
            }
            form.UpDown1->interpretText();
        }
        press(form, form.SaveButton);
        EXPECT_EQ(PendingMaxDispBoardCount, c.saved) << c.pending << " " << (c.typed ? c.typed : "");
    }
}

TEST_F(OptionForm, CancelAndCloseMarkLeaveEverythingAsItWas)
{
    for (int way = 0; way < 2; ++way) {
        RegInfo = TRegInfo{};
        const TRegInfo before = RegInfo;
        TOptionForm form(ReplyTables(), keyFile(), tickerFile());
        form.show();
        form.CheckBox0->setChecked(false);
        form.EveningSessionCheckBox->setChecked(false);
        form.RdButton2->setChecked(true);
        form.UpDown1->setValue(3);
        form.SoundFile = "/tmp/x.wav";
        typeCode(form, "1301");
        press(form, form.SpeedButton1[1]); // the key page
        press(form, form.KeyPage->FuncButton[0]);
        if (way == 0) {
            press(form, form.CancelButton);
        } else {
            press(form, form.CloseMark());
        }
        EXPECT_EQ(form.ModalResult(), mrCancel) << way;
        EXPECT_TRUE(RegInfo == before) << way;
        EXPECT_EQ(PendingMaxDispBoardCount, 30) << way;
        EXPECT_TRUE(ReplyTables().TickerCodes.empty()) << way;
        EXPECT_FALSE(QFile::exists(tickerFile())) << way;
        EXPECT_FALSE(QFile::exists(keyFile())) << way;
        EXPECT_EQ(stored("TickNikkeiDow"), std::nullopt) << way;
        EXPECT_EQ(stored("EveningSessionMode"), std::nullopt) << way;
    }
}

// The line a typed code makes: market from the fifth digit or the selector, session variants.
TEST_F(OptionForm, TickerLineFromTypedCode)
{
    const struct {
        const char* typed;
        int selector;
        int evening;
        const char* line;
        const char* selectorAfter;
    } cases[] = {
        {"1301", 0, 1, "1301 優先 ", "優先"},
        {"1301", 1, 1, "1301 東証 ", "東証"},
        {"13011", 0, 1, "1301 東証 ", "東証"},
        {"13013", 0, 1, "1301 名証 ", "名証"},
        {"13016", 1, 1, "1301 優先 ", "優先"}, // a stock with 6 counts as market 0
        {"13019", 2, 1, "1301 優先 ", "優先"},
        {"13014", 0, 1, "1301 優先 ", "優先"},
        {"131", 0, 0, "0131 優先 ", "優先"},
        {"01018", 1, 1, "0101 優先    8", "優先"}, // a derivative in evening mode
        {"01017", 0, 0, "0101 優先    7", "優先"}, // day session only: the market stays
    };
    for (const auto& c : cases) {
        RegInfo.EveningSessionMode = static_cast<uint8_t>(c.evening);
        TOptionForm form(ReplyTables(), keyFile());
        form.ComboBoxMktSel->setCurrentIndex(c.selector);
        form.CodeEdit->setText(QString::fromLatin1(c.typed));
        bool duplicate = true;
        EXPECT_EQ(form.BuildTickerLine(duplicate), QString::fromUtf8(c.line)) << c.typed;
        EXPECT_FALSE(duplicate) << c.typed;
        EXPECT_EQ(form.ComboBoxMktSel->currentText(), QString::fromUtf8(c.selectorAfter)) << c.typed;
    }
}

TEST_F(OptionForm, TickerListEditingAndSave)
{
    ReplyTables().TickerCodes = {{"0000", 0}, {"1301", 1}, {"1332", 3}, {"", 0}, {"9999", 255}, {"0101", 8}};
    TOptionForm form(ReplyTables(), keyFile(), tickerFile());
    form.show();
    EXPECT_EQ(lines(form), (QStringList{"1301 東証 ", "1332 名証 ", "0101 優先    8"}));
    EXPECT_EQ(form.ListBox1->currentRow(), 2);
    EXPECT_FALSE(form.TickerListChanged);

    // Duplicates and all-zero codes are not added; the box is emptied anyway.
    typeCode(form, "13011");
    typeCode(form, "000");
    EXPECT_EQ(form.ListBox1->count(), 3);
    EXPECT_TRUE(form.CodeEdit->text().isEmpty());
    EXPECT_EQ(form.ComboBoxMktSel->currentText(), "東証"); // the selector follows the typed market
    form.ComboBoxMktSel->setCurrentIndex(0);

    // Last line selected: appended. Fill up to nine.
    for (const char* c : {"2001", "2002", "2003", "2004", "2005", "2006"})
        typeCode(form, c);
    ASSERT_EQ(form.ListBox1->count(), 9);
    EXPECT_EQ(form.ListBox1->currentRow(), 8);

    // Full with the third selected: the ninth goes, the new line becomes the third.
    form.ListBox1->setCurrentRow(2);
    typeCode(form, "3001");
    QStringList l = lines(form);
    ASSERT_EQ(l.size(), 9);
    EXPECT_EQ(l[2], "3001 優先 ");
    EXPECT_FALSE(l.contains("2006 優先 "));
    // Full with the last selected: the last is replaced.
    form.ListBox1->setCurrentRow(8);
    typeCode(form, "3002");
    EXPECT_EQ(lines(form).last(), "3002 優先 ");
    EXPECT_EQ(form.ListBox1->count(), 9);

    // Delete, overwrite, move.
    form.ListBox1->setCurrentRow(0);
    press(form, form.Button2);
    EXPECT_EQ(form.ListBox1->currentRow(), 0);
    EXPECT_EQ(lines(form).first(), "1332 名証 ");
    form.CodeEdit->setText("4001");
    press(form, form.Button3);
    EXPECT_EQ(lines(form).first(), "4001 優先 ");
    press(form, form.Button5);
    EXPECT_EQ(lines(form).mid(0, 2), (QStringList{"3001 優先 ", "4001 優先 "}));
    EXPECT_EQ(form.ListBox1->currentRow(), 1);
    press(form, form.Button4);
    EXPECT_EQ(form.ListBox1->currentRow(), 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form.CodeEdit, &down);
    EXPECT_EQ(form.ListBox1->currentRow(), 1);

    const QStringList shown = lines(form);
    press(form, form.SaveButton);
    EXPECT_FALSE(ReplyTables().TickerBasicLoaded);
    EXPECT_TRUE(form.Changes().TickerCodesSaved);
    EXPECT_TRUE(form.TickerFileWritten()) << form.TickerFileError().toStdString();
    ASSERT_EQ(ReplyTables().TickerCodes.size(), size_t(shown.size() + 1));
    EXPECT_EQ(ReplyTables().TickerCodes[0].Code, "0000");
    for (int i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(ReplyTables().TickerCodes[size_t(i + 1)].Code, shown[i].left(4)) << i;
        const int market = shown[i].contains("東証")   ? 1
                           : shown[i].contains("名証") ? 3
                           : shown[i].endsWith('8')    ? 8
                                                       : 0;
        EXPECT_EQ(ReplyTables().TickerCodes[size_t(i + 1)].Market, market) << i;
    }
    QFile f(tickerFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("40010\r\n30010\r\n01018\r\n")) << bytes.toStdString();
    EXPECT_EQ(stored("TickNikkeiDow"), 1);
}

// Ten codes loaded without the Nikkei average: switching it on keeps the list at ten codes.
// The market digit a derivative's line keeps for the save is not drawn: the row looks exactly
// like the same line without it.
TEST_F(OptionForm, TickerLineShowsNoMarketDigit)
{
    RegInfo.EveningSessionMode = 1;
    ReplyTables().TickerCodes = {{"0101", 8}, {"1301", 1}};
    TOptionForm form(ReplyTables(), keyFile(), tickerFile());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(lines(form).value(0), QString::fromUtf8("0101 優先    8"));
    const QRect row = form.ListBox1->visualItemRect(form.ListBox1->item(0));
    const QImage withDigit = form.ListBox1->viewport()->grab(row).toImage();
    form.ListBox1->item(0)->setText(QString::fromUtf8("0101 優先 "));
    const QImage without = form.ListBox1->viewport()->grab(row).toImage();
    EXPECT_EQ(withDigit, without);
}

TEST_F(OptionForm, NikkeiAverageNeverPushesTheListBeyondTen)
{
    RegInfo.TickNikkeiDow = 0;
    for (int i = 0; i < 10; ++i)
        ReplyTables().TickerCodes.push_back({QString::number(5001 + i), 1});
    TOptionForm form(ReplyTables(), keyFile(), tickerFile());
    EXPECT_EQ(form.ListBox1->count(), 10);
    form.CheckBox0->setChecked(true);
    press(form, form.SaveButton);
    ASSERT_EQ(ReplyTables().TickerCodes.size(), 10u);
    EXPECT_EQ(ReplyTables().TickerCodes.front().Code, "0000");
    EXPECT_EQ(ReplyTables().TickerCodes.back().Code, "5009");
    EXPECT_EQ(stored("TickNikkeiDow"), 1);
}

// Only "夜間を含む" changed: written at once, the ticker codes stay as they are.
TEST_F(OptionForm, EveningSessionAloneIsWrittenAtOnce)
{
    ReplyTables().TickerCodes = {{"0000", 0}, {"1301", 1}};
    TOptionForm form(ReplyTables(), keyFile(), tickerFile());
    form.EveningSessionCheckBox->setChecked(false);
    press(form, form.SaveButton);
    EXPECT_EQ(stored("EveningSessionMode"), 0);
    EXPECT_TRUE(form.Changes().EveningSessionChanged);
    EXPECT_FALSE(form.Changes().TickerCodesSaved);
    EXPECT_FALSE(ReplyTables().TickerBasicLoaded);
    ASSERT_EQ(ReplyTables().TickerCodes.size(), 2u);
    EXPECT_EQ(ReplyTables().TickerCodes[1].Code, "1301");
    EXPECT_FALSE(QFile::exists(tickerFile()));
    EXPECT_TRUE(ReplyTables().TickerVisible);
}

// The page buttons on their navy band: the chosen page's caption reads on its face (contrast 3)
// on the picture, whichever page is chosen, also under the pointer that chose it.
TEST_F(OptionForm, TheChosenPageButtonReadsOnItsFace)
{
    TOptionForm form(ReplyTables(), keyFile());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (int page : {1, 0}) {
        QPushButton* chosen = form.SpeedButton1[static_cast<size_t>(page)];
        testsupport::Click(chosen);
        ASSERT_EQ(form.Pages->currentIndex(), page);
        QApplication::processEvents();
        // The face is the commonest colour inside the button; the ink the one farthest from it.
        const QImage shot = chosen->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QHash<QRgb, int> counts;
        for (int y = 3; y < shot.height() - 3; ++y)
            for (int x = 3; x < shot.width() - 3; ++x)
                ++counts[shot.pixel(x, y)];
        QRgb face = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(face))
                face = it.key();
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, ContrastRatio(QColor(it.key()), QColor(face)));
        EXPECT_GE(best, 3.0) << "page " << page << " on " << QColor(face).name().toStdString();
    }
}

// The page buttons whose caption shows in the chosen page's colour on the dialog's picture.
QList<int> pagesMarkedChosen(TOptionForm& form)
{
    QApplication::processEvents();
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor chosen = QColor(QLatin1String(kChosenOnBlue));
    QList<int> out;
    for (int i = 0; i < 3; ++i) {
        const QPushButton* b = form.SpeedButton1[static_cast<size_t>(i)];
        const QRect r(b->mapTo(&form, QPoint()), b->size());
        int inked = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                inked += std::abs(c.red() - chosen.red()) + std::abs(c.green() - chosen.green()) +
                             std::abs(c.blue() - chosen.blue()) <
                         60;
            }
        if (inked >= 8)
            out << i;
    }
    return out;
}

// The faces of the page buttons: each button's colour just inside its bevel, halfway down.
QSet<QRgb> pageButtonFaces(TOptionForm& form)
{
    QSet<QRgb> out;
    for (QPushButton* b : form.SpeedButton1)
        out << b->grab().toImage().pixel(3, b->height() / 2);
    return out;
}

// Exactly one page button is marked chosen, the page shown, on a face like the others': as the
// dialog opens and after each switch by the mouse, under light and dark desktop colours.
TEST_F(OptionForm, ExactlyOnePageButtonIsMarkedChosen)
{
    onEachDesktop([](TOptionForm& form, bool) {
        EXPECT_EQ(pagesMarkedChosen(form), QList<int>{0}) << "opened";
        EXPECT_EQ(pageButtonFaces(form).size(), 1) << "opened";
        for (int page : {1, 0, 1}) {
            testsupport::Click(form.SpeedButton1[static_cast<size_t>(page)]);
            ASSERT_EQ(form.Pages->currentIndex(), page);
            EXPECT_EQ(pagesMarkedChosen(form), QList<int>{page}) << "page " << page;
            EXPECT_EQ(pageButtonFaces(form).size(), 1) << "page " << page;
        }
    });
}

// A Tab round through each page, as a user walks the dialog with the keyboard: every control it
// stops at shows that it has the focus, the ticker list with codes in it too, and looks different
// from how it looks while another stop has the keys (the action list).
TEST_F(OptionForm, EveryTabStopShowsTheFocus)
{
    TOptionForm form(ReplyTables(), keyFile());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(testsupport::UnmarkedStopsOf(&form).join(u'\n').toStdString(), "") << "全般";
    testsupport::Click(form.SpeedButton1[1]);
    ASSERT_EQ(form.Pages->currentWidget(), form.KeyPage);
    EXPECT_EQ(testsupport::UnmarkedTabStops().join(u'\n').toStdString(), "") << "キー割り当て";
    EXPECT_EQ(testsupport::LookAlikeStops().join(u'\n').toStdString(), "") << "キー割り当て";
    EXPECT_EQ(testsupport::FaintFocusMarks(&form).join(u'\n').toStdString(), "") << "キー割り当て";
}

// The buttons on the navy band show the focus one way, clearly, under a light and a dark desktop:
// Tab from 保存 to ｷｬﾝｾﾙ and on to the page buttons, each shows a dotted frame in its caption's
// colour inside its bevel, which stands out from its face.
TEST_F(OptionForm, TheBandsButtonsShowTheFocusOneWay)
{
    onEachDesktop([](TOptionForm& form, bool) {
        ASSERT_TRUE(testsupport::TakeKeyboard(&form));
        for (QPushButton* b : {form.SaveButton, form.CancelButton, form.SpeedButton1[0], form.SpeedButton1[1]}) {
            SCOPED_TRACE(b->text().toStdString());
            ASSERT_TRUE(testsupport::TabTo(b));
            const QImage with = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_TRUE(testsupport::TabTo(form.CodeEdit));
            const QImage without = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect changed = testsupport::ChangedArea(with, without);
            ASSERT_FALSE(changed.isNull()) << "no focus mark";
            // The dotted frame: pixels of the caption's colour where the face was without the focus.
            const QRgb ink = b->palette().color(QPalette::ButtonText).rgb();
            int dots = 0;
            for (int y = changed.top(); y <= changed.bottom(); ++y)
                for (int x = changed.left(); x <= changed.right(); ++x)
                    dots += with.pixel(x, y) == ink && without.pixel(x, y) != ink;
            EXPECT_GE(dots, 2 * (b->width() + b->height()) / 4) << "the dotted frame in the caption's colour";
            const QColor face = b->palette().color(QPalette::Button);
            EXPECT_GE(ContrastRatio(QColor(ink), face), 3.0)
                << QColor(ink).name().toStdString() << " on " << face.name().toStdString();
        }
    });
}

// Real clicks at the controls: the tabs switch pages, check boxes and radio buttons change and
// "保存" keeps what they show, while the dialog stays where it is. Dragging the title or the
// navy band moves it.
TEST_F(OptionForm, MouseReachesTheControlsAndOnlyTheTitleBandDrags)
{
    RegInfo.AutoAttest = 1;
    RegInfo.PlayAlarm = 1;
    RegInfo.LimitShowMode = 1;
    TOptionForm form(ReplyTables(), keyFile());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QPoint start = form.pos();

    testsupport::Click(form.SpeedButton1[1]);
    EXPECT_EQ(form.Pages->currentWidget(), form.KeyPage);
    testsupport::Click(form.SpeedButton1[0]);
    EXPECT_EQ(form.Pages->currentWidget(), form.GeneralPage);

    struct Case {
        QAbstractButton* control;
        bool checked; // after the click
    } cases[] = {
        {form.TickerCheckBox, !form.TickerCheckBox->isChecked()},
        {form.CheckBox0, !form.CheckBox0->isChecked()},
        {form.RdButton2, true}, // "自動認証しない"
        {form.RdButton4, true}, // "リバース"
        {form.RdButton6, true}, // "鳴らさない"
        {form.EveningSessionCheckBox, !form.EveningSessionCheckBox->isChecked()},
        {form.RirarChartMemoryCheckBox, !form.RirarChartMemoryCheckBox->isChecked()},
        {form.RirarChartAutoUpDateCheckBox, !form.RirarChartAutoUpDateCheckBox->isChecked()},
    };
    for (const Case& c : cases) {
        testsupport::Click(c.control);
        EXPECT_EQ(c.control->isChecked(), c.checked) << c.control->text().toStdString();
    }
    EXPECT_EQ(form.pos(), start) << "a click on a control does not move the dialog";

    QWidget* band = form.VersionLabel->parentWidget();
    for (QWidget* handle : {static_cast<QWidget*>(form.TitleLabel()), band}) {
        const QPoint from = form.pos();
        const QPoint local(4, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, local);
        QTest::mouseMove(handle, local + QPoint(30, 20));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, local + QPoint(30, 20));
        EXPECT_EQ(form.pos(), from + QPoint(30, 20)) << handle->metaObject()->className();
    }

    testsupport::Click(form.SaveButton);
    EXPECT_EQ(form.ModalResult(), mrOk);
    EXPECT_EQ(RegInfo.AutoAttest, 0);
    EXPECT_EQ(RegInfo.LimitShowMode, 0);
    EXPECT_EQ(RegInfo.PlayAlarm, 0);
}

TEST_F(OptionForm, TabsSwitchPagesAndBackupToolReportsAMissingLibrary)
{
    TOptionForm form(ReplyTables(), keyFile());
    form.show();
    EXPECT_EQ(form.Pages->currentWidget(), form.GeneralPage);
    press(form, form.SpeedButton1[1]);
    EXPECT_EQ(form.Pages->currentWidget(), form.KeyPage);
    press(form, form.SpeedButton1[0]);
    EXPECT_EQ(form.Pages->currentWidget(), form.GeneralPage);

    QTemporaryDir libs;
    form.BackupLibraryFolder = libs.path();
    EXPECT_TRUE(form.OpenBackupTool("user01").startsWith("DLL LOAD ERROR"));

    // A library without the export: any real shared object under the expected name.
    const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6";
    ASSERT_TRUE(QFile::copy(qtCore, libs.filePath("libQVFile.so")));
    EXPECT_TRUE(form.OpenBackupTool("user01").contains("ShowBackUp関数が見つかりません"));

#ifdef QV_TEST_BACKUP_LIB_DIR
    // A library with the export gets the login without surrounding blanks in a zeroed 16-byte
    // array (highest index 15) and the dialog's window.
    const QString log = dir_.filePath("backup.log");
    qputenv("QV_TEST_BACKUP_LOG", log.toLocal8Bit());
    form.BackupLibraryFolder = QStringLiteral(QV_TEST_BACKUP_LIB_DIR);
    EXPECT_EQ(form.OpenBackupTool("  user01   "), QString());
    qunsetenv("QV_TEST_BACKUP_LOG");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("15 1 user01", 11) + QByteArray(10, '\0'));
#endif

    // The tab shows the message and the dialog stays open.
    form.BackupLibraryFolder = dir_.path();
    QString shown;
    QTimer::singleShot(50, [&] {
        if (CurrentInfoForm) {
            for (auto* l : CurrentInfoForm->findChildren<QLabel*>())
                shown += l->text();
            CurrentInfoForm->close();
        }
    });
    press(form, form.SpeedButton1[2]);
    EXPECT_TRUE(shown.contains("libQVFile.so が見つかりません")) << shown.toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Pages->currentWidget(), form.GeneralPage);
}

// The ticker code box takes pasted text as it takes the same keys typed, and "セット" (a click or
// Enter) adds only a code the names table knows: any other is refused with a message, typed or
// pasted, and the list stays as it was.
TEST_F(OptionForm, TickerCodeBoxTakesPasteAsTypedAndRefusesUnknownCodes)
{
    ResetReplyTables(ReplyTables());
    TCodeNameRec& rec = ReplyTables().CodeNameTable[0];
    rec.b.fill(' ');
    rec.setName("KYOKUYO     ");
    rec.setCodeText("1301");
    ReplyTables().CodeNameCount = 1;
    TOptionForm form(ReplyTables(), keyFile(), tickerFile());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    testsupport::PasteInto(form.CodeEdit, QStringLiteral("1301"));
    testsupport::ClickControl(form.Button1);
    const QStringList known{QStringLiteral("1301 優先 KYOKUYO     ")};
    EXPECT_EQ(lines(form), known);

    for (const char* text : {"1301", "72O3x1", "ABC\n1301\n", "130123"}) {
        const QString pasted = QString::fromUtf8(text);
        testsupport::TypeInto(form.CodeEdit, QString(pasted).remove(u'\n'), false);
        const QString typed = form.CodeEdit->text();
        testsupport::PasteInto(form.CodeEdit, pasted);
        EXPECT_EQ(form.CodeEdit->text(), typed) << text;
        EXPECT_FALSE(form.CodeEdit->text().isEmpty()) << text;
    }

    const std::function<void(QLineEdit*, const QString&)> ways[] = {
        [](QLineEdit* box, const QString& t) { testsupport::TypeInto(box, t, true); },
        [&form](QLineEdit* box, const QString& t) {
            testsupport::PasteInto(box, t);
            testsupport::ClickControl(form.Button1);
        },
    };
    for (const auto& enter : ways) {
        QString shown;
        testsupport::onModal<TInfoForm>([&shown](TInfoForm* box) {
            shown = box->Label1()->text();
            testsupport::ClickAt(box->CloseMark(), box->CloseMark()->rect().center());
        });
        enter(form.CodeEdit, QStringLiteral("0001"));
        QTRY_VERIFY(CurrentInfoForm.isNull() || !CurrentInfoForm->isVisible());
        EXPECT_EQ(shown, QStringLiteral("該当する銘柄がありません"));
        EXPECT_EQ(lines(form), known);
    }
    ReplyTables().CodeNameCount = 0;
}

} // namespace
