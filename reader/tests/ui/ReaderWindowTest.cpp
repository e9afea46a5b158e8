// The reader's window against the local news service, driven with real mouse and key events.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDialogButtonBox>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/browser/BrowserView.h"
#include "platform/forms/FileDialogs.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/print/Printer.h"
#include "platform/settings/Registry.h"
#include "platform/sys/Sound.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/FullDisk.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/KeyAnswers.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/Mouse.h"
#include "reader/engine/NewsBody.h"
#include "reader/tests/ui/ReaderTestApp.h"
#include "reader/ui/NewsGrid.h"
#include "reader/ui/QVRInfo.h"
#include "reader/ui/QVRMain.h"
#include "reader/ui/QVRTrace.h"
#include "reader/ui/ReaderStart.h"
#include "core/login/QVcomLink.h"
#include "core/tests/SessionTestSetup.h"
#include "core/ui/AttestForm.h"
#include "core/ui/DesktopSetup.h"
#include "testserver/harness/ExchangeShapes.h"
#include "testserver/harness/ServerSuite.h"

using namespace qv;
using namespace qv::reader;
using qv::testsupport::Click;
using qv::testsupport::pumpUntil;

namespace {

void doubleClickAt(QWidget* w, QPoint p)
{
    if (!testsupport::Reachable(w, p))
        return;
    // As the window system delivers it: press, release, the second press as a double-click, release.
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    QTest::mouseDClick(w, Qt::LeftButton, {}, p);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    QApplication::processEvents();
}

class ReaderWindow : public test::ServerSuite<readerTestApp> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerSuite::SetUp());
        ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 10:30")), QStringLiteral("OK"));
        ASSERT_EQ(server->control(QStringLiteral("news rep 1")), QStringLiteral("OK"));
        service.NewsServer = QStringLiteral("127.0.0.1:%1").arg(server->httpPort());
        service.ReplaceServers[0] = service.ReplaceServers[1] = service.NewsServer;
        service.TokenPrefix = server->newsTokenPrefix();
        service.DataFolder = data.path() + u'/';
        // Every case starts from a first start's settings.
        settings = TReaderSettings{};
        settings.Width = 975;
        settings.Height = 700;
    }
    void TearDown() override
    {
        if (form) {
            form->Ready = true;
            form->close();
        }
        form.reset();
    }
    void open(const QString& receptNo = QStringLiteral("123456"), const QString& command = QString(), bool wait = true)
    {
        form = std::make_unique<TQVNMainForm>(settings, service, receptNo, command);
        SetReaderMainWindow(form.get());
        form->Client.RetryPauseMs = 10;
        form->PlayAlert = [this](int list) { sounds.push_back(list); };
        form->OpenHook = [this](const QString& t) {
            opened << t;
            return true;
        };
        form->SendShowChart = [this](const QString& code) { charts << code; };
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        if (wait) {
            ASSERT_TRUE(pumpUntil([this] { return form->Ready; }, 60000));
        }
    }
    // Picks a combo-box item with the keyboard, as a user does (activated runs).
    void choose(QComboBox* box, int index)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int k = 0; k < index; ++k)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index);
    }
    QPoint cellPoint(TStringGrid* g, int col, int row)
    {
        const TRect r = g->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // The next modal box that appears (checked from a timer, never blocking the waits below it):
    // its title is kept and the named button pressed with a real click.
    void answerNextBox(const QString& button, QString* title, QString* text = nullptr)
    {
        auto* poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, button, title, text] {
            auto* box = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            *title = box->Title();
            if (text)
                *text = box->InfoMemo->toPlainText();
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == button) {
                    Click(b);
                    return;
                }
        });
        poll->start(20);
    }
    // The code of a stock with news in the new view (the n-th distinct numeric one, newest first).
    QString numericNewsCode(int n = 0)
    {
        TNewsClient c(service);
        TNewsStore st(c);
        st.GetNewsList(0, 1, QString());
        QStringList codes;
        for (size_t i = st.Items.size(); i-- > 0;) {
            const QString code = st.Items[i].Code;
            bool numeric = false;
            code.toInt(&numeric);
            if (numeric && !codes.contains(code))
                codes << code;
        }
        return codes.value(n);
    }
    void shot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            form->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    QTemporaryDir data;
    TNewsServiceConfig service;
    TReaderSettings settings;
    std::unique_ptr<TQVNMainForm> form;
    std::vector<int> sounds;
    QStringList opened;
    QStringList charts;
};

} // namespace

TEST_F(ReaderWindow, LoadsBothListsAndAlertsOnlyForLaterRows)
{
    testsupport::JapaneseUiFont font;
    open();
    EXPECT_GT(form->NewsListGrid->ShownRows(), 10);
    EXPECT_GT(form->DiscListGrid->ShownRows(), 10);
    EXPECT_EQ(form->NewsListGrid->Cell(form->NewsListGrid->DisplayedColumn(0), 0), QStringLiteral("日時"));
    EXPECT_EQ(form->AlertCount(), 0) << "the first load never alerts";
    EXPECT_EQ(form->NewsTimer->interval(), 5000);
    EXPECT_TRUE(form->NewsTimer->isActive());
    shot(QStringLiteral("layout1"));
    // The next poll after the clock moved on brings new rows: an alert for the lists that grew.
    ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 12:30")), QStringLiteral("OK"));
    const int before = form->NewsListGrid->ShownRows() + form->DiscListGrid->ShownRows();
    ASSERT_TRUE(pumpUntil([&] { return form->AlertCount() > 0; }, 30000));
    EXPECT_GT(form->NewsListGrid->ShownRows() + form->DiscListGrid->ShownRows(), before);
    EXPECT_FALSE(sounds.empty());
}

TEST_F(ReaderWindow, APlayingAlertStopsOnAPaneImageDoubleClickAndWithTheSettingsDialog)
{
    // A player that plays for a minute unless it is stopped.
    QTemporaryDir bin;
    QFile player(bin.filePath(QStringLiteral("paplay")));
    ASSERT_TRUE(player.open(QIODevice::WriteOnly));
    player.write("#!/bin/sh\nexec /bin/sleep 60\n");
    player.close();
    player.setPermissions(player.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    const QString wav = data.filePath(QStringLiteral("alert.wav"));
    QFile(wav).open(QIODevice::WriteOnly);
    settings.PlaySoundFile = {wav, wav};
    open();
    form->PlayAlert = nullptr;
    for (int list = 1; list <= 2; ++list) {
        SCOPED_TRACE(list);
        form->AlertNewItems(list);
        ASSERT_TRUE(SoundPlaying());
        QLabel* image = list == 1 ? form->ImageNews : form->ImageDisc;
        doubleClickAt(image, image->rect().center());
        EXPECT_TRUE(pumpUntil([] { return !SoundPlaying(); }, 10000));
    }
    // "再生" in the settings dialog, then Cancel: the sound being tried ends with the dialog.
    bool tried = false;
    QTimer::singleShot(0, [&tried] {
        pumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        auto* f = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
        if (!f)
            return;
        for (QPushButton* b : f->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("再生")) {
                Click(b);
                break;
            }
        tried = SoundPlaying();
        for (QPushButton* b : f->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("キャンセル")) {
                Click(b);
                return;
            }
    });
    Click(form->CustomLabel);
    EXPECT_TRUE(tried);
    EXPECT_TRUE(pumpUntil([] { return !SoundPlaying(); }, 10000));
}

TEST_F(ReaderWindow, LayoutsAndPanelsFit)
{
    testsupport::JapaneseUiFont font;
    open();
    // A first start: the upper row two thirds of the height, the news half of it.
    const int height = form->BasePanel->height();
    EXPECT_NEAR(form->Splitter1->sizes().at(0), height / 3 * 2, 2);
    EXPECT_NEAR(form->Splitter2->sizes().at(0), form->BasePanel->width() / 2, 3);
    for (int layout = 1; layout <= 5; ++layout) {
        if (layout > 1)
            choose(form->LayComboBox, layout - 1);
        EXPECT_EQ(form->Settings.LayoutNo, layout);
        testsupport::LayoutCheckOptions options;
        // The title column takes what the others leave: a longer headline ends at its edge.
        options.narrowColumns = {QStringLiteral("NewsListGrid:2"), QStringLiteral("DiscListGrid:5")};
        // Layout 5 gives the disclosures a third of the width: at the default size the category and
        // the title run past the pane's edge (the grids never scroll sideways); the first four show whole.
        if (layout == 5) {
            options.gridColumns.insert(QStringLiteral("DiscListGrid"), 4);
            options.narrowColumns << QStringLiteral("DiscListGrid:4");
        }
        QStringList problems = testsupport::LayoutProblems(form.get(), options);
        EXPECT_TRUE(problems.isEmpty()) << "layout " << layout << ": "
                                        << problems.join(QLatin1Char('\n')).toStdString();
        shot(QStringLiteral("layout%1").arg(layout));
    }
    // The lists' large and small fonts measure their columns again.
    choose(form->LayComboBox, 0);
    for (int choice : {0, 2}) {
        Click(form->FontButtons[0][choice]);
        Click(form->FontButtons[1][choice]);
        ASSERT_EQ(form->Settings.Layout().FontSize[1], choice + 1);
        testsupport::LayoutCheckOptions options;
        options.narrowColumns = {QStringLiteral("NewsListGrid:2"), QStringLiteral("DiscListGrid:5")};
        const QStringList problems = testsupport::LayoutProblems(form.get(), options);
        EXPECT_TRUE(problems.isEmpty()) << "font " << choice + 1 << ": "
                                        << problems.join(QLatin1Char('\n')).toStdString();
    }
    // The calendar and the code panel float over the panes.
    QTest::keyClick(form->NewsListGrid, Qt::Key_F2);
    ASSERT_TRUE(form->CalendarPanel->isVisible());
    EXPECT_TRUE(testsupport::LayoutProblems(form->CalendarPanel).isEmpty())
        << testsupport::LayoutProblems(form->CalendarPanel).join(QLatin1Char('\n')).toStdString();
    shot(QStringLiteral("calendar"));
    QTest::keyClick(form->CalendarGrid, Qt::Key_F3);
    ASSERT_TRUE(form->CodePanel->isVisible());
    EXPECT_FALSE(form->CalendarPanel->isVisible());
    EXPECT_TRUE(testsupport::LayoutProblems(form->CodePanel).isEmpty())
        << testsupport::LayoutProblems(form->CodePanel).join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReaderWindow, NewsArgumentOpensItsItemAfterTheFirstLoad)
{
    // "news:" + kind 1, the date and the item number, as the main program's news button sends it.
    open(QStringLiteral("123456"), QStringLiteral("news:1202401100001"));
    EXPECT_TRUE(form->TargetItem.isEmpty());
    EXPECT_EQ(form->View, 0);
    const int item = form->Store.FindItem(QStringLiteral("k202401100001"));
    ASSERT_GT(item, 0);
    const TNewsItem it = form->Store.Items[size_t(item - 1)];
    if (it.Clas == 2 && opened.size() == 1)
        EXPECT_TRUE(opened[0].endsWith(QLatin1String(".pdf"))) << "a disclosure without a body opens its document";
    else
        EXPECT_TRUE(form->TitlePanel->text().endsWith(form->Store.Titles[item - 1]))
            << form->TitlePanel->text().toStdString();
}

TEST_F(ReaderWindow, CodeArgumentAndTheMainProgramsMessages)
{
    const QString code = numericNewsCode(0), other = numericNewsCode(1);
    ASSERT_FALSE(code.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    open(QStringLiteral("123456"), QStringLiteral("code:") + code + QStringLiteral("1"));
    EXPECT_EQ(form->View, 2);
    EXPECT_TRUE(form->ImageCode->isChecked());
    ASSERT_FALSE(form->Store.Items.empty());
    for (const TNewsItem& i : form->Store.Items)
        EXPECT_EQ(i.Code, code);
    // The main program's code message, through the bus as it sends it.
    BusEndpoint endpoint(form.get(), QStringLiteral("TQVNMainForm"));
    endpoint.OnMessage = [this](uint32_t m, int64_t w, int64_t l) { return form->OnBusMessage(m, w, l); };
    ASSERT_TRUE(endpoint.Register());
    const QList<BusWindow> readers = FindWindows(QStringLiteral("TQVNMainForm"), QStringLiteral("ニュースリーダー"));
    ASSERT_EQ(readers.size(), 1);
    ASSERT_TRUE(SendBusMessage(readers[0], WM_QV_READERCODE, MakeParam(uint16_t(other.toInt()), 1), 0).ok);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return form->Code == other && form->Idle && !form->Store.Items.empty() &&
                   form->Store.Items.front().Code == other;
        },
        30000));
    EXPECT_TRUE(form->CodeEdit->text().startsWith(other));
    // The news message for the item the "news:" argument would name ("k" + date + number): the
    // new view, then that item opened (and the target cleared).
    const QString before = form->TitlePanel->text();
    const int opens = opened.size();
    ASSERT_TRUE(SendBusMessage(readers[0], WM_QV_READERNEWS, 120240110, 2).ok);
    ASSERT_TRUE(pumpUntil([this] { return form->View == 0 && form->Idle && form->TargetItem.isEmpty(); }, 30000));
    EXPECT_TRUE(form->ImageNew->isChecked());
    const int item = form->Store.FindItem(QStringLiteral("k202401100002"));
    ASSERT_GT(item, 0);
    ASSERT_TRUE(pumpUntil([&] { return opened.size() > opens || form->TitlePanel->text() != before; }, 20000));
    if (opened.size() == opens) {
        EXPECT_TRUE(form->TitlePanel->text().endsWith(form->Store.Titles[item - 1]))
            << form->TitlePanel->text().toStdString();
    }
}

TEST_F(ReaderWindow, CodePanelFromTheKeyboardAndTheKeypad)
{
    testsupport::JapaneseUiFont font;
    open();
    // A digit of the numeric keypad opens the code panel with that digit.
    QTest::keyClick(form->NewsListGrid, Qt::Key_7, Qt::KeypadModifier);
    ASSERT_TRUE(form->CodePanel->isVisible());
    EXPECT_EQ(form->CodeEdit->text(), QStringLiteral("7"));
    QTest::keyClicks(form->CodeEdit, QStringLiteral("2y"));
    EXPECT_EQ(form->CodeEdit->text(), QStringLiteral("72Y")) << "lower case goes up";
    QTest::keyClick(form->CodeEdit, Qt::Key_Backspace);
    // Letters outside the code alphabet (B, E, I, O, Q, V, Z) are refused.
    QTest::keyClicks(form->CodeEdit, QStringLiteral("0bq3"));
    EXPECT_TRUE(form->CodeEdit->text().startsWith(QLatin1String("7203 "))) << "the name follows a listed code";
    QTest::keyClick(form->CodeEdit, Qt::Key_Return);
    EXPECT_FALSE(form->CodePanel->isVisible());
    EXPECT_EQ(form->View, 2);
    EXPECT_EQ(form->Code, QStringLiteral("7203"));
    // The on-screen keypad: F3 opens the panel (its text selected); the digits of a code with
    // news, then E.
    const QString code = numericNewsCode();
    ASSERT_FALSE(code.isEmpty());
    QTest::keyClick(form->NewsListGrid, Qt::Key_F3);
    ASSERT_TRUE(form->CodePanel->isVisible());
    for (QChar d : code)
        Click(form->KeyButtons[d == u'0' ? 9 : d.unicode() - u'1']);
    Click(form->KeyButtons[11]);
    EXPECT_FALSE(form->CodePanel->isVisible());
    EXPECT_EQ(form->Code, code);
    ASSERT_FALSE(form->Store.Items.empty());
    EXPECT_EQ(form->Store.Items.front().Code, code);
}

// A code the service does not list: the reader says so and the lists and the article stay.
TEST_F(ReaderWindow, AnUnknownCodeIsSaidAndWhatWasShownStays)
{
    testsupport::JapaneseUiFont font;
    open();
    ASSERT_GT(form->NewsListGrid->ShownRows(), 0);
    doubleClickAt(form->NewsListGrid->viewport(), cellPoint(form->NewsListGrid, 2, 1));
    const int item = form->NewsListGrid->ItemOfRow(1);
    ASSERT_TRUE(pumpUntil([&] { return form->TitlePanel->text().endsWith(form->Store.Titles[item - 1]); }, 20000));
    ASSERT_TRUE(form->Client.CodeListLoaded);
    const QString unknown = QStringLiteral("9A9A");
    ASSERT_EQ(form->Client.CodeEntry(unknown), nullptr);
    const int news = form->NewsListGrid->ShownRows(), disc = form->DiscListGrid->ShownRows();
    const size_t items = form->Store.Items.size();
    const QString title = form->TitlePanel->text(), code = form->Code;
    const int view = form->View;

    QTest::keyClick(form->NewsListGrid, Qt::Key_F3);
    ASSERT_TRUE(form->CodePanel->isVisible());
    QTest::keyClicks(form->CodeEdit, unknown);
    QString boxTitle, boxText;
    auto* poll = new QTimer(form.get());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &boxTitle, &boxText] {
        auto* box = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        boxTitle = box->Title();
        boxText = box->InfoMemo->toPlainText();
        Click(box->Button2);
    });
    poll->start(20);
    QTest::keyClick(form->CodeEdit, Qt::Key_Return);
    EXPECT_EQ(boxTitle, QStringLiteral("コード入力"));
    EXPECT_EQ(boxText, QStringLiteral("該当する銘柄がありません"));
    EXPECT_EQ(form->Code, code);
    EXPECT_EQ(form->View, view);
    EXPECT_EQ(form->Store.Items.size(), items);
    EXPECT_EQ(form->NewsListGrid->ShownRows(), news);
    EXPECT_EQ(form->DiscListGrid->ShownRows(), disc);
    EXPECT_EQ(form->TitlePanel->text(), title);
    // The panel stays with the code selected, to be typed over.
    EXPECT_TRUE(form->CodePanel->isVisible());
    EXPECT_EQ(form->CodeEdit->selectedText(), unknown);
    QTest::keyClicks(form->CodeEdit, QStringLiteral("7203"));
    QTest::keyClick(form->CodeEdit, Qt::Key_Return);
    EXPECT_FALSE(form->CodePanel->isVisible());
    EXPECT_EQ(form->Code, QStringLiteral("7203"));
    EXPECT_EQ(form->View, 2);
}

TEST_F(ReaderWindow, CalendarRangeAndTheDateView)
{
    open();
    QTest::keyClick(form->NewsListGrid, Qt::Key_F2);
    ASSERT_TRUE(form->CalendarPanel->isVisible());
    EXPECT_EQ(form->DateLabel->text(), QStringLiteral("2024年1月"));
    EXPECT_EQ(form->CalendarDateAt(form->CalendarGrid->Col(), form->CalendarGrid->Row()), 20240110);
    // Back to the oldest month, and no further.
    const int oldest = form->Client.OldestDate;
    for (int k = 0; k < 6; ++k)
        Click(form->YFImage);
    EXPECT_EQ(form->CalendarYear() * 100 + form->CalendarMonth(), oldest / 100);
    EXPECT_EQ(form->CalendarDateAt(form->CalendarGrid->Col(), form->CalendarGrid->Row()), oldest);
    for (int k = 0; k < 6; ++k)
        Click(form->YNImage);
    EXPECT_EQ(form->DateLabel->text(), QStringLiteral("2024年1月"));
    // A day after the news date cannot be chosen; the 9th can.
    auto cellOf = [this](int date, int& col, int& row) {
        for (row = 1; row < 7; ++row)
            for (col = 0; col < 7; ++col)
                if (form->CalendarDateAt(col, row) == date)
                    return true;
        return false;
    };
    int col = 0, row = 0;
    ASSERT_TRUE(cellOf(20240111, col, row));
    testsupport::ClickAt(form->CalendarGrid->viewport(), cellPoint(form->CalendarGrid, col, row));
    EXPECT_TRUE(form->CalendarPanel->isVisible());
    EXPECT_EQ(form->ChosenDate, 0);
    ASSERT_TRUE(cellOf(20240109, col, row));
    testsupport::ClickAt(form->CalendarGrid->viewport(), cellPoint(form->CalendarGrid, col, row));
    EXPECT_FALSE(form->CalendarPanel->isVisible());
    EXPECT_EQ(form->ChosenDate, 20240109);
    EXPECT_EQ(form->View, 1);
    ASSERT_FALSE(form->Store.Items.empty());
    for (const TNewsItem& i : form->Store.Items)
        EXPECT_EQ(i.Date, 20240109);
    // A past day polls every minute.
    ASSERT_TRUE(pumpUntil([this] { return form->NewsTimer->interval() == 60000; }, 20000));
}

TEST_F(ReaderWindow, BodiesLinksAndDocuments)
{
    testsupport::JapaneseUiFont font;
    open();
    // Flash items only: a flash body of one line break shows its title.
    choose(form->NewsComboBox, 7);
    ASSERT_GT(form->NewsListGrid->ShownRows(), 0);
    doubleClickAt(form->NewsListGrid->viewport(), cellPoint(form->NewsListGrid, 2, 1));
    const int flash = form->NewsListGrid->ItemOfRow(1);
    ASSERT_TRUE(pumpUntil([&] { return form->TitlePanel->text().endsWith(form->Store.Titles[flash - 1]); }, 20000));
    ASSERT_TRUE(
        pumpUntil([&] { return form->WebBrowser->toPlainText().contains(form->Store.Titles[flash - 1]); }, 20000));
    // A news item of another kind: coloured figures and links.
    choose(form->NewsComboBox, 1);
    ASSERT_GT(form->NewsListGrid->ShownRows(), 0);
    doubleClickAt(form->NewsListGrid->viewport(), cellPoint(form->NewsListGrid, 2, 1));
    QFile page(form->BodyFile());
    ASSERT_TRUE(pumpUntil(
        [&] { return page.exists() && form->WebBrowser->toPlainText().contains(QStringLiteral("配信")); }, 20000));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("charset=Shift_JIS"));
    EXPECT_TRUE(html.contains("qvcode:")) << "the stock's code mark is a link";
    EXPECT_TRUE(html.contains("/quorvel/\"")) << "the link list's entry";
    shot(QStringLiteral("body"));
    page.close();
    // The body's larger font: the page is written again with the larger style line.
    EXPECT_TRUE(html.contains("font-size:14px;"));
    Click(form->FontButtons[2][0]);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray larger = page.readAll();
    page.close();
    EXPECT_TRUE(larger.contains("font-size:18px;"));
    EXPECT_FALSE(larger.contains("font-size:14px;"));
    // A click on the code link asks the main program for the chart.
    const int item = form->NewsListGrid->ItemOfRow(1);
    const QString code = form->Store.Items[size_t(item - 1)].Code;
    QTextCursor at = form->WebBrowser->document()->find(code);
    ASSERT_FALSE(at.isNull());
    at.setPosition(at.selectionStart() + 1);
    testsupport::ClickAt(form->WebBrowser->viewport(), form->WebBrowser->cursorRect(at).center());
    ASSERT_TRUE(pumpUntil([&] { return !charts.isEmpty(); }, 5000));
    EXPECT_EQ(charts.first(), code);
    EXPECT_EQ(form->CodeEdit->text(), code);

    // Disclosures: one without a body opens its document at once, the title bar unchanged.
    const QString before = form->TitlePanel->text();
    bool direct = false;
    for (int row = 1; row <= 8 && !direct; ++row) {
        const int n = opened.size();
        const QString title = form->TitlePanel->text();
        doubleClickAt(form->DiscListGrid->viewport(), cellPoint(form->DiscListGrid, 5, row));
        pumpUntil([&] { return opened.size() > n || form->TitlePanel->text() != title; }, 20000);
        if (opened.size() > n) {
            direct = true;
            EXPECT_EQ(form->TitlePanel->text(), title);
            EXPECT_TRUE(QFileInfo(opened.last()).fileName().startsWith(QLatin1String("dc_")));
            EXPECT_TRUE(QFile::exists(opened.last()));
        }
    }
    EXPECT_TRUE(direct) << "some disclosure has no body";
    Q_UNUSED(before);
}

// The body's pop-up menu, opened with the right button: "ページ設定" turns the page, "印刷" prints the
// body through the print dialog (to a PDF file here), "印刷プレビュー" shows its pages.
TEST_F(ReaderWindow, BodyMenuSetsUpPrintsAndPreviewsThePage)
{
    testsupport::JapaneseUiFont font;
    ASSERT_TRUE(LoadQtJapaneseTexts()) << "Qt's Japanese translation (qtbase_ja) is not installed";
    open();
    choose(form->NewsComboBox, 1);
    ASSERT_GT(form->NewsListGrid->ShownRows(), 0);
    doubleClickAt(form->NewsListGrid->viewport(), cellPoint(form->NewsListGrid, 2, 1));
    ASSERT_TRUE(pumpUntil([&] { return form->WebBrowser->toPlainText().contains(QStringLiteral("配信")); }, 20000));
    const int item = form->NewsListGrid->ItemOfRow(1);
    const QString title = form->Store.Titles[size_t(item - 1)];
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("body.pdf"));
    Printer().SetOutputFileName(pdf);
    const auto restore = qScopeGuard([] {
        Printer().SetOutputFileName(QString());
        Printer().SetOrientation(poPortrait);
    });
    // Opens the menu with a right click on the body, clicks the item where it is drawn and runs
    // `answer` on the dialog it opens.
    QString seen;
    auto run = [&](const QString& item, const std::function<void(QDialog*)>& answer) {
        seen.clear();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            poll.stop();
            seen = QString::fromLatin1(d->metaObject()->className());
            answer(d);
            if (d->isVisible())
                d->reject(); // never left open when the answer did not close it
        });
        poll.start();
        const QPoint at = form->WebBrowser->viewport()->rect().center();
        testsupport::ContextClickAt(form->WebBrowser->viewport(), at);
        ASSERT_TRUE(pumpUntil([this] { return form->BrowsPopup->isVisible(); }, 3000)) << item.toStdString();
        QAction* action = nullptr;
        for (QAction* a : form->BrowsPopup->actions())
            if (a->text() == item)
                action = a;
        ASSERT_NE(action, nullptr) << item.toStdString();
        testsupport::ClickMenuItem(form->BrowsPopup, action);
        pumpUntil([&] { return !seen.isEmpty() && !QApplication::activeModalWidget(); }, 20000);
    };
    auto okButton = [](QDialog* d) {
        auto* box = d->findChild<QDialogButtonBox*>();
        return box ? box->button(QDialogButtonBox::Ok) : nullptr;
    };

    // The dialog's page picture shrinks the application font by its point size, which the
    // program's pixel-sized font does not have: the toolkit's own complaint, nothing else.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
        if (!m.startsWith(QLatin1String("QFont::setPointSizeF: Point size <= 0")))
            previous(t, c, m);
    });
    run(QStringLiteral("ページ設定"), [&](QDialog* d) {
        auto* landscape = d->findChild<QRadioButton*>(QStringLiteral("landscape"));
        ASSERT_NE(landscape, nullptr);
        Click(landscape);
        ASSERT_NE(okButton(d), nullptr);
        Click(okButton(d));
    });
    qInstallMessageHandler(previous);
    EXPECT_EQ(seen, QStringLiteral("QPageSetupDialog"));
    EXPECT_EQ(Printer().Orientation(), poLandscape);

    // The print dialog's options, opened with the mouse: the page range and copies the body's print
    // takes, all in Japanese (the page list, read only as its first to last page, is not offered).
    QStringList english;
    bool copies = false;
    run(QStringLiteral("印刷"), [&](QDialog* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().contains(QStringLiteral(">>")))
                Click(b);
        QWidget* pane = d->findChild<QWidget*>(QStringLiteral("QPrintSettingsOutput"));
        ASSERT_TRUE(pumpUntil([&] { return pane && pane->isVisible(); }, 5000)) << "no options under オプション >>";
        static const QRegularExpression word(QStringLiteral("[A-Za-z]*[a-z][A-Za-z]*"));
        // Each of the options' tabs, clicked where it is drawn.
        auto* tabs = pane->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            if (!tabs->isTabVisible(tab))
                continue;
            testsupport::ClickAt(tabs, tabs->tabRect(tab).center());
            ASSERT_TRUE(pumpUntil([&] { return tabs->currentIndex() == tab; }, 5000));
            auto* count = d->findChild<QSpinBox*>(QStringLiteral("copies"));
            copies = copies || (count && count->isVisible());
            for (QWidget* w : d->findChildren<QWidget*>()) {
                if (!w->isVisible())
                    continue;
                QStringList texts;
                if (auto* b = qobject_cast<QAbstractButton*>(w))
                    texts << b->text();
                else if (auto* l = qobject_cast<QLabel*>(w))
                    texts << l->text();
                else if (auto* g = qobject_cast<QGroupBox*>(w))
                    texts << g->title();
                else if (auto* t = qobject_cast<QTabBar*>(w))
                    for (int i = 0; i < t->count(); ++i)
                        texts << t->tabText(i);
                for (QString text : texts)
                    for (auto m = word.globalMatch(text.remove(QRegularExpression(QStringLiteral("&[A-Za-z]"))));
                         m.hasNext();)
                        if (const QString e = m.next().captured(); e.size() >= 3)
                            english << QStringLiteral("%1: %2").arg(w->objectName(), text);
            }
        }
        english.removeDuplicates();
        ASSERT_NE(okButton(d), nullptr);
        Click(okButton(d));
    });
    EXPECT_TRUE(english.isEmpty()) << english.join(u'\n').toStdString();
    EXPECT_TRUE(copies) << "the copies the print takes are offered";
    EXPECT_EQ(seen, QStringLiteral("QPrintDialog"));
    ASSERT_GT(QFile(pdf).size(), 0);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (!pdftotext.isEmpty() && !pdfinfo.isEmpty()) {
        QProcess p;
        p.start(pdftotext, {pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString text =
            QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_TRUE(text.contains(QString(title).remove(QRegularExpression(QStringLiteral("\\s")))))
            << title.toStdString() << "\n"
            << text.toStdString();
        // Printed at a size that reads: the words are several points high, not the screen's
        // pixels taken as printer dots.
        p.start(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        QList<double> heights;
        const QRegularExpression word(QStringLiteral("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\""));
        for (auto m = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); m.hasNext();) {
            const QRegularExpressionMatch w = m.next();
            heights << w.captured(2).toDouble() - w.captured(1).toDouble();
        }
        ASSERT_FALSE(heights.isEmpty());
        std::sort(heights.begin(), heights.end());
        EXPECT_GT(heights[heights.size() / 2], 6.0) << "the middle word height in points";
        p.start(pdfinfo, {pdf});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                                                 .match(QString::fromUtf8(p.readAllStandardOutput()));
        ASSERT_TRUE(size.hasMatch());
        EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "the page set-up's landscape";
    } else {
        ADD_FAILURE() << "poppler-utils (pdftotext, pdfinfo) not installed";
    }

    int pages = 0;
    run(QStringLiteral("印刷プレビュー"), [&](QDialog* d) {
        auto* view = d->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(view, nullptr);
        pumpUntil([&] { return view->pageCount() > 0; }, 10000);
        pages = view->pageCount();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(seen, QStringLiteral("QPrintPreviewDialog"));
    EXPECT_GT(pages, 0);
}

TEST_F(ReaderWindow, SettingsDialogAppliesToAllOrOneLayoutAndCancelChangesNothing)
{
    testsupport::JapaneseUiFont font;
    open();
    settings.LayoutNo = 1;
    auto untickSpecial = [](bool currentOnly, const QString& button) {
        QTimer::singleShot(0, [currentOnly, button] {
            pumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
            auto* f = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
            if (!f)
                return;
            Click(f->NewsChecks[9]);
            if (currentOnly)
                Click(f->ApplyRadios[1]);
            for (QPushButton* b : f->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == button) {
                    Click(b);
                    return;
                }
        });
    };
    untickSpecial(false, QStringLiteral("キャンセル"));
    Click(form->CustomLabel);
    for (const TLayoutSettings& l : settings.Layouts)
        EXPECT_TRUE(l.NewsFilter[9]);
    untickSpecial(true, QStringLiteral("変更"));
    Click(form->CustomLabel);
    EXPECT_FALSE(settings.Layouts[0].NewsFilter[9]);
    EXPECT_TRUE(settings.Layouts[1].NewsFilter[9]);
    EXPECT_EQ(settings.NewsCatePoint, 1);
    // Now for every layout, from the news list's My-settings button.
    untickSpecial(false, QStringLiteral("変更"));
    Click(form->SpeedButton11);
    EXPECT_EQ(settings.NewsCatePoint, 1) << "the click above ticked it again";
}

TEST_F(ReaderWindow, DialogsFit)
{
    testsupport::JapaneseUiFont font;
    for (int formNo = 0; formNo < 3; ++formNo) {
        std::unique_ptr<TInfoForm> f(CreateSettingsForm(formNo, settings));
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        const QStringList problems = testsupport::LayoutProblems(f.get());
        EXPECT_TRUE(problems.isEmpty()) << formNo << ": " << problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(f->NewsGroup->isVisible(), formNo != 2);
        EXPECT_EQ(f->DiscGroup->isVisible(), formNo != 1);
        const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            f->grab().save(QDir(dir).filePath(QStringLiteral("settings%1.png").arg(formNo)));
    }
    // The question box.
    QString title;
    QTimer::singleShot(0, [&title] {
        pumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        auto* box = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->Title();
        const QStringList problems = testsupport::LayoutProblems(box);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            box->grab().save(QDir(dir).filePath(QStringLiteral("message.png")));
        Click(box->Button1);
    });
    EXPECT_TRUE(ShowReaderMessage(QStringLiteral("確認"), QStringLiteral("よろしいですか？"), 1, true));
    EXPECT_EQ(title, QStringLiteral("確認"));
    // An auto-closing notice closes by itself as cancelled.
    EXPECT_FALSE(ShowReaderMessage(QStringLiteral("お知らせ"), QStringLiteral("閉じます"), 0, 1, true));
}

TEST_F(ReaderWindow, CommErrorOnlyAfterFiveFailedTries)
{
    open();
    ASSERT_TRUE(server->fault(QStringLiteral("http answer=500")));
    server->control(QStringLiteral("clear log"));
    QString title;
    answerNextBox(QStringLiteral("閉じる"), &title);
    Click(form->ImageNew);
    ASSERT_TRUE(pumpUntil([&] { return !title.isEmpty(); }, 30000));
    EXPECT_EQ(title, QStringLiteral("通信障害"));
    int lists = 0;
    for (const QByteArray& r : server->requestLog(QStringLiteral("http")))
        lists += r.contains("mode=list");
    EXPECT_EQ(lists, 5);
    server->clearFaults();
    EXPECT_GT(form->NewsListGrid->ShownRows(), 0) << "the lists keep what they showed";
}

// A list answer that ends short of what it announced is a failed try like any other: after five
// the error box, and the lists keep what they showed.
TEST_F(ReaderWindow, CutListAnswersAreCommErrorsAfterFiveTries)
{
    open();
    const int shown = form->NewsListGrid->ShownRows();
    ASSERT_GT(shown, 0);
    for (const test::HttpCutShape& shape : test::kHttpCutShapes) {
        // A stall ends only with the time-out: a short one, far above what a whole answer takes.
        form->Client.TimeoutMs = shape.stalls ? 1000 : 5000;
        ASSERT_TRUE(server->clearFaults());
        ASSERT_TRUE(server->fault(QStringLiteral("http match=mode=list") + QLatin1String(shape.rule))) << shape.name;
        server->control(QStringLiteral("clear log"));
        QString title;
        answerNextBox(QStringLiteral("閉じる"), &title);
        Click(form->ImageNew);
        ASSERT_TRUE(pumpUntil([&] { return !title.isEmpty(); }, 60000)) << shape.name;
        EXPECT_EQ(title, QStringLiteral("通信障害")) << shape.name;
        int lists = 0;
        for (const QByteArray& r : server->requestLog(QStringLiteral("http")))
            lists += r.contains("mode=list");
        EXPECT_EQ(lists, 5) << shape.name;
        EXPECT_EQ(form->NewsListGrid->ShownRows(), shown) << shape.name;
    }
    server->clearFaults();
}

TEST_F(ReaderWindow, ClosingWaitsForTheFirstPollAndKeepsLayoutsOverARestart)
{
    open(QStringLiteral("123456"), QString(), false);
    EXPECT_FALSE(form->close()) << "not before the first poll";
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(pumpUntil([this] { return form->Ready; }, 60000));
    choose(form->LayComboBox, 4);
    ASSERT_EQ(settings.LayoutNo, 5);
    // The splitter moved with the mouse, a header column dragged to the front.
    QSplitterHandle* handle = form->Splitter1->handle(1);
    const QPoint h = handle->rect().center();
    testsupport::Press(handle, h);
    testsupport::MoveTo(handle, h + QPoint(-60, 0));
    testsupport::Release(handle, h + QPoint(-60, 0));
    const int left = form->Splitter1->sizes().at(0);
    QFile pdf(data.filePath(QStringLiteral("dc_1.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.close();
    ASSERT_TRUE(form->close());
    EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("dc_1.pdf"))));
    form.reset();
    TReaderSettings again;
    LoadReaderSettings(again, Registry::currentUser());
    EXPECT_EQ(again.LayoutNo, 5);
    EXPECT_EQ(again.Layouts[4].PaneSize1, left);
    settings = again;
    open();
    EXPECT_EQ(form->Splitter1->sizes().at(0), left);
    EXPECT_EQ(form->LayComboBox->currentIndex(), 4);
}

// A full disk under the settings at close is told in the reader's message box, which closes on
// Enter typed at the keyboard as every other box of the programs does; the old store stays.
TEST_F(ReaderWindow, TheFullDiskBoxAtCloseClosesOnEnter)
{
    testsupport::SmallDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QByteArray folder = qgetenv("QV_SETTINGS_DIR");
    const auto restore = qScopeGuard([&] { qputenv("QV_SETTINGS_DIR", folder); });
    qputenv("QV_SETTINGS_DIR", QFile::encodeName(disk.path()));
    ASSERT_TRUE(Registry::currentUser().writeString(QString::fromLatin1(kReaderKey), QStringLiteral("Marker"),
                                                    QStringLiteral("old")));
    open();
    ASSERT_TRUE(disk.fill());
    QString told;
    testsupport::KeyWhenShown(
        [&told]() -> QWidget* {
            auto* box = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
            if (box)
                told = box->windowTitle() + u'|' + box->InfoMemo->toPlainText();
            return box;
        },
        Qt::Key_Return);
    EXPECT_TRUE(form->close());
    disk.drain();
    EXPECT_TRUE(told.contains(QStringLiteral("の書き込みに失敗しました"))) << told.toStdString();
    EXPECT_EQ(Registry::currentUser()
                  .readString(QString::fromLatin1(kReaderKey), QStringLiteral("Marker"))
                  .value_or(QString()),
              QStringLiteral("old"));
}

TEST_F(ReaderWindow, CodeLinkGoesToTheMainProgramOverTheBus)
{
    open();
    form->SendShowChart = nullptr; // the program's own sender
    // A main program window on the bus, minimised, and QVSmlton's window of the same class with
    // the product name in its caption, which takes no hand-off.
    QWidget main;
    main.setWindowTitle(QStringLiteral("Quorvel[Version 4.75]"));
    BusEndpoint endpoint(&main, QStringLiteral("TQVMainFrame"));
    std::vector<std::array<int64_t, 3>> got;
    endpoint.OnMessage = [&got](uint32_t m, int64_t w, int64_t l) {
        got.push_back({int64_t(m), w, l});
        return kHandOffTaken;
    };
    ASSERT_TRUE(endpoint.Register());
    QWidget simulation;
    simulation.setWindowTitle(QStringLiteral("Quorvel シミュレーション[Version 1.21]"));
    BusEndpoint simulationEntry(&simulation, QStringLiteral("TQVMainFrame"));
    ASSERT_TRUE(simulationEntry.Register());
    int simulationActivated = 0;
    simulationEntry.OnActivate = [&] { ++simulationActivated; };
    main.showMinimized();
    settings.DrawChartMode = 3;
    EXPECT_TRUE(form->HandleLink(QStringLiteral("qvcode:7203")));
    ASSERT_TRUE(pumpUntil([&] { return !got.empty(); }, 5000));
    EXPECT_EQ(got[0][0], int64_t(WM_QV_SHOWCHART));
    EXPECT_EQ(got[0][1], MakeParam(7203, 0));
    EXPECT_EQ(got[0][2], MakeParam(3, 65535)) << "weekly, no result list";
    EXPECT_TRUE(pumpUntil([&] { return !main.isMinimized(); }, 5000)) << "the main window comes back";
    QApplication::processEvents();
    EXPECT_EQ(simulationActivated, 0) << "QVSmlton was brought forward";
    // Other schemes are not the reader's; a file or a script address is never opened.
    EXPECT_FALSE(form->HandleLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(form->HandleLink(QStringLiteral("javascript:alert(1)")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(form->HandleLink(QStringLiteral("https://example.com/a")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/a")});
}

TEST_F(ReaderWindow, ResetLayoutFontsAndColumnOrder)
{
    testsupport::JapaneseUiFont font;
    open();
    choose(form->LayComboBox, 2);
    ASSERT_EQ(settings.LayoutNo, 3);
    // Smaller news fonts: the grid's rows follow, the widths are measured again.
    Click(form->FontButtons[0][2]);
    EXPECT_EQ(settings.Layout().FontSize[0], 3);
    EXPECT_EQ(form->NewsListGrid->DefaultRowHeight(), 14);
    EXPECT_TRUE(form->FontButtons[0][2]->isChecked());
    // The title column dragged in front of the date column.
    const QPoint from = cellPoint(form->NewsListGrid, 2, 0), to = cellPoint(form->NewsListGrid, 0, 0);
    testsupport::Drag(form->NewsListGrid->viewport(), from, to);
    EXPECT_EQ(settings.Layout().Grid[0].ColsIndex[0], 2);
    EXPECT_EQ(form->NewsListGrid->Cell(0, 0), QStringLiteral("タイトル"));
    EXPECT_EQ(form->NewsListGrid->DisplayedColumn(0), 1);
    settings.Layouts[0].PaneSize1 = 123;
    // "初期設定に戻す" with yes: only layout 3 goes back.
    QString title;
    answerNextBox(QStringLiteral("はい"), &title);
    Click(form->InitialLabel);
    EXPECT_EQ(title, QStringLiteral("確認"));
    EXPECT_EQ(settings.Layout().FontSize[0], 2);
    EXPECT_EQ(settings.Layout().Grid[0].ColsIndex[0], 0);
    EXPECT_EQ(form->NewsListGrid->Cell(0, 0), QStringLiteral("日時"));
    EXPECT_EQ(settings.Layouts[0].PaneSize1, 123);
}

TEST_F(ReaderWindow, TraceWindowAndTheHiddenPanel)
{
    open();
    // Two double-clicks on the logo in quick succession arm the hidden panel; "各種設定" shows it.
    QTest::mouseDClick(form->Image1, Qt::LeftButton, {}, form->Image1->rect().center());
    QTest::mouseDClick(form->Image1, Qt::LeftButton, {}, form->Image1->rect().center());
    Click(form->CustomLabel);
    ASSERT_TRUE(form->SecretPanel->isVisible());
    Click(form->ThModeCBox);
    Click(form->Label9); // [ トレース ]
    EXPECT_FALSE(form->SecretPanel->isVisible());
    TTraceForm* trace = TReaderTrace::instance().Form();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->windowTitle(), QStringLiteral("Tracer"));
    // A click on a row shows the item in the status panes.
    testsupport::ClickAt(form->NewsListGrid->viewport(), cellPoint(form->NewsListGrid, 2, 2));
    EXPECT_TRUE(
        trace->Panel6->text().contains(QLatin1String("[Date,Time,Clas,Cate,Fname,Code,Import,Point,FStyle,Pdf]")));
    EXPECT_FALSE(trace->Panel8->text().trimmed().isEmpty());
    // The 10001st line clears the log and becomes its first line.
    for (int i = 0; i < 10000; ++i)
        TReaderTrace::instance().Line(QString::number(i));
    TReaderTrace::instance().Line(QStringLiteral("last"));
    EXPECT_EQ(trace->Memo1->document()->blockCount(), 1);
    EXPECT_EQ(trace->Memo1->toPlainText(), QStringLiteral("last"));
    TReaderTrace::instance().Close();
    ASSERT_TRUE(pumpUntil([] { return !TReaderTrace::instance().IsOpen(); }, 2000));
}

TEST_F(ReaderWindow, LogsInThroughTheLoginLibraryWhenStartedWithoutANumber)
{
    testsupport::JapaneseUiFont font;
    test::pointSessionAt(*server);
    ASSERT_TRUE(InstallQVcomLink()) << TQVcomLibrary::instance().ErrorText().toStdString();
    LoginProfile() = ReaderLoginProfile();
    // The dialog, filled in and confirmed with real input once it shows.
    bool fitted = false;
    QStringList problems;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        auto* dialog = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        problems = testsupport::LayoutProblems(dialog);
        fitted = true;
        const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            dialog->grab().save(QDir(dir).filePath(QStringLiteral("login.png")));
        testsupport::TypeInto(dialog->Edit1, server->demoUserId(), false);
        testsupport::TypeInto(dialog->Edit2, server->demoPassword(), false);
        Click(dialog->ToolBtn1);
    });
    poll->start(20);
    open(QString(), QString(), false);
    form->LoginDialog = [this] { return ReaderLogin(*form); };
    ASSERT_TRUE(pumpUntil([this] { return form->Ready; }, 60000));
    delete poll;
    EXPECT_TRUE(fitted);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    bool ok = false;
    EXPECT_GT(form->ReceptNo.toInt(&ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_GT(form->NewsListGrid->ShownRows(), 0);
    EXPECT_TRUE(form->NewsTimer->isActive());
    // The login is kept under the reader's own key, without the password.
    const QString stored = Registry::currentUser()
                               .readString(QString::fromLatin1(kReaderKey), QStringLiteral("UserId"))
                               .value_or(QString());
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(Registry::currentUser().dump().contains(server->demoPassword()));
    EXPECT_EQ(form->Client.LoginText, server->demoUserId());
}

// A news item with coloured figures and links opens in the body (the first row of one kind).
void openColouredItem(TQVNMainForm& f, QComboBox* kinds)
{
    kinds->setFocus();
    QTest::keyClick(kinds, Qt::Key_Home);
    QTest::keyClick(kinds, Qt::Key_Down);
    ASSERT_GT(f.NewsListGrid->ShownRows(), 0);
    const TRect r = f.NewsListGrid->CellRect(2, 1);
    doubleClickAt(f.NewsListGrid->viewport(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    ASSERT_TRUE(pumpUntil([&] { return f.WebBrowser->toPlainText().contains(QStringLiteral("配信")); }, 20000));
}

// Under the light colours (false) and a dark desktop's (true).
// On the users' two monitors.
class ReaderDesktop : public ReaderWindow, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite()
    {
        testsupport::UseOffscreenScreens(testsupport::TwoMonitors());
        ReaderWindow::SetUpTestSuite();
    }
};
INSTANTIATE_TEST_SUITE_P(Desktop, ReaderDesktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

TEST_P(ReaderDesktop, EveryWindowFitsAndReads)
{
    std::optional<testsupport::DarkDesktopPalette> dark;
    if (GetParam())
        dark.emplace();
    testsupport::JapaneseUiFont font;
    InstallWindowPlacement(); // as the program: every window inside the screen
    settings.Width = 760;
    settings.Height = 560;
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    open();
    ASSERT_TRUE(testsupport::MoveToSecondMonitor(form.get()));
    SetHomeWindow(form.get()); // as the program's start does once its window shows
    ASSERT_NO_FATAL_FAILURE(openColouredItem(*form, form->NewsComboBox));
    testsupport::LayoutCheckOptions options;
    // As in the layouts' check: the title columns end at their edge.
    options.narrowColumns = {QStringLiteral("NewsListGrid:2"), QStringLiteral("DiscListGrid:5")};
    QStringList problems = testsupport::FitAndReadProblems(form.get(), options);
    EXPECT_TRUE(problems.isEmpty()) << "main window:\n" << problems.join(QLatin1Char('\n')).toStdString();
    // Every stop of a Tab round shows that it has the focus.
    EXPECT_EQ(testsupport::UnmarkedStopsOf(form.get()).join(u'\n').toStdString(), "");
    // The floating panels.
    QTest::keyClick(form->NewsListGrid, Qt::Key_F2);
    problems = testsupport::FitAndReadProblems(form->CalendarPanel);
    EXPECT_TRUE(problems.isEmpty()) << "calendar:\n" << problems.join(QLatin1Char('\n')).toStdString();
    QTest::keyClick(form->CalendarGrid, Qt::Key_F3);
    problems = testsupport::FitAndReadProblems(form->CodePanel);
    EXPECT_TRUE(problems.isEmpty()) << "code panel:\n" << problems.join(QLatin1Char('\n')).toStdString();
    QTest::keyClick(form->CodeEdit, Qt::Key_Escape);
    // The settings dialogs, the message box and the trace window.
    for (int formNo = 0; formNo < 3; ++formNo) {
        std::unique_ptr<TInfoForm> f(CreateSettingsForm(formNo, settings));
        problems = testsupport::FitAndReadProblems(f.get());
        EXPECT_TRUE(problems.isEmpty()) << "settings " << formNo << ":\n"
                                        << problems.join(QLatin1Char('\n')).toStdString();
    }
    QTimer::singleShot(0, [&problems] {
        pumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        auto* box = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
        if (!box)
            return;
        problems = testsupport::FitAndReadProblems(box);
        Click(box->Button1);
    });
    ShowReaderMessage(QStringLiteral("確認"), QStringLiteral("よろしいですか？"), 1, true);
    EXPECT_TRUE(problems.isEmpty()) << "message box:\n" << problems.join(QLatin1Char('\n')).toStdString();
    // The boxes as users open them: the settings, the question before the first layout, the
    // message on a code without news.
    const auto checkBox = [this](const char* name, const std::function<void(TInfoForm*)>& close) {
        testsupport::onModal<TInfoForm>([this, name, close](TInfoForm* box) {
            testsupport::SettleLayouts();
            EXPECT_EQ(testsupport::BoxProblems(box, form.get()).join(u'\n').toStdString(), "") << name;
            close(box);
        });
    };
    checkBox("My設定", [](TInfoForm* box) { QTest::keyClick(box, Qt::Key_Escape); });
    Click(form->CustomLabel);
    checkBox("初期設定", [](TInfoForm* box) { Click(box->Button2); });
    Click(form->InitialLabel);
    ASSERT_TRUE(pumpUntil([this] { return form->Client.CodeListLoaded; }, 20000));
    QTest::keyClick(form->NewsListGrid, Qt::Key_F3);
    ASSERT_TRUE(form->CodePanel->isVisible());
    QTest::keyClicks(form->CodeEdit, QStringLiteral("9A9A"));
    checkBox("コード入力", [](TInfoForm* box) { Click(box->Button2); });
    QTest::keyClick(form->CodeEdit, Qt::Key_Return);
    EXPECT_FALSE(QApplication::activeModalWidget());
    QTest::keyClick(form->CodeEdit, Qt::Key_Escape);
    TReaderTrace::instance().Open(false);
    ASSERT_NE(TReaderTrace::instance().Form(), nullptr);
    problems = testsupport::FitAndReadProblems(TReaderTrace::instance().Form());
    EXPECT_TRUE(problems.isEmpty()) << "trace window:\n" << problems.join(QLatin1Char('\n')).toStdString();
    TReaderTrace::instance().Close();
    ASSERT_TRUE(pumpUntil([] { return !TReaderTrace::instance().IsOpen(); }, 2000));
}

// The reader's main task by keys alone: Tab reaches the news list, Enter opens the current item,
// Down and Enter the next one; the calendar opens with F2 and closes with Escape.
TEST_F(ReaderWindow, TheNextArticleByKeysAlone)
{
    open();
    form->activateWindow();
    const auto focus = [] { return QApplication::focusWidget(); };
    for (int i = 0; i < 60 && focus() != form->NewsListGrid; ++i)
        QTest::keyClick(focus() ? focus() : form.get(), Qt::Key_Tab);
    ASSERT_EQ(focus(), form->NewsListGrid) << "Tab reaches the news list";
    ASSERT_GE(form->NewsListGrid->ShownRows(), 2);
    QTest::keyClick(focus(), Qt::Key_Home, Qt::ControlModifier);
    const int row = form->NewsListGrid->Row();
    const auto shows = [&](int r) {
        const int item = form->NewsListGrid->ItemOfRow(r);
        return item > 0 && form->TitlePanel->text().endsWith(form->Store.Titles[item - 1]);
    };
    QTest::keyClick(focus(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return shows(row); }, 20000));
    EXPECT_EQ(focus(), form->NewsListGrid) << "the list keeps the keyboard";
    QTest::keyClick(focus(), Qt::Key_Down);
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return shows(row + 1); }, 20000)) << form->TitlePanel->text().toStdString();
    // The date calendar: F2 opens it with the keyboard in it, Escape closes it back to the list.
    QTest::keyClick(focus(), Qt::Key_F2);
    ASSERT_TRUE(form->CalendarPanel->isVisible());
    EXPECT_EQ(focus(), form->CalendarGrid);
    QTest::keyClick(focus(), Qt::Key_Escape);
    EXPECT_FALSE(form->CalendarPanel->isVisible());
    EXPECT_EQ(focus(), form->NewsListGrid);
}

// The calendar closed with the mouse (a day clicked, or its close label): the keyboard goes back
// where it was before the calendar opened, also when that is a view button, which the load of the
// chosen day disables meanwhile.
TEST_F(ReaderWindow, TheCalendarClosedWithTheMouseGivesTheFocusBack)
{
    open();
    const auto focus = [] { return QApplication::focusWidget(); };
    int col = 0, row = 0;
    const auto validDay = [&] {
        for (row = 1; row < 7; ++row)
            for (col = 0; col < 7; ++col)
                if (form->CalendarDateAt(col, row) == 20240109)
                    return true;
        return false;
    };
    const struct {
        const char* how;
        bool byKeys;  // 日付指定 pressed from the keyboard, else clicked with the list holding the keys
        bool pickDay; // a day clicked, else the close label
    } cases[] = {{"keys, day", true, true},
                 {"keys, close label", true, false},
                 {"mouse, day", false, true},
                 {"mouse, close label", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(testsupport::TakeKeyboard(form.get()));
        QWidget* opener = c.byKeys ? static_cast<QWidget*>(form->ImageDate) : form->NewsListGrid;
        ASSERT_TRUE(testsupport::TabTo(opener));
        if (c.byKeys)
            QTest::keyClick(focus(), Qt::Key_Space);
        else
            Click(form->ImageDate);
        ASSERT_TRUE(form->CalendarPanel->isVisible());
        ASSERT_EQ(focus(), form->CalendarGrid);
        form->ChosenDate = 0;
        if (c.pickDay) {
            ASSERT_TRUE(validDay());
            testsupport::ClickAt(form->CalendarGrid->viewport(), cellPoint(form->CalendarGrid, col, row));
            ASSERT_TRUE(
                pumpUntil([this] { return form->ChosenDate == 20240109 && form->ImageDate->isEnabled(); }, 20000));
        } else {
            Click(form->Label2);
        }
        EXPECT_FALSE(form->CalendarPanel->isVisible());
        EXPECT_EQ(focus(), opener) << testsupport::StopName(focus()).toStdString();
    }
}

// A round of Tab through the reader's window: every stop on the way to the news list, and the
// list itself, shows that it has the focus.
TEST_F(ReaderWindow, EveryTabStopShowsItsFocus)
{
    open();
    ASSERT_TRUE(testsupport::TakeKeyboard(form.get()));
    ASSERT_TRUE(testsupport::TabTo(form->NewsListGrid)) << "Tab reaches the news list";
    const QStringList unmarked = testsupport::UnmarkedTabStops();
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(u'\n').toStdString();
}

// A view the service cannot be reached for keeps the lists and the article shown (the error is said).
TEST_F(ReaderWindow, ARefusedConnectionKeepsTheListsAndTheArticle)
{
    const QString code = numericNewsCode();
    ASSERT_FALSE(code.isEmpty());
    open();
    doubleClickAt(form->NewsListGrid->viewport(), cellPoint(form->NewsListGrid, 2, 1));
    const int item = form->NewsListGrid->ItemOfRow(1);
    ASSERT_TRUE(pumpUntil([&] { return form->TitlePanel->text().endsWith(form->Store.Titles[item - 1]); }, 20000));
    const int news = form->NewsListGrid->ShownRows(), disc = form->DiscListGrid->ShownRows();
    const QString title = form->TitlePanel->text(), body = form->WebBrowser->toPlainText();
    ASSERT_TRUE(server->fault(QStringLiteral("http refuse")));
    QString said;
    answerNextBox(QStringLiteral("閉じる"), &said);
    QTest::keyClick(form->NewsListGrid, Qt::Key_F3);
    QTest::keyClicks(form->CodeEdit, code);
    QTest::keyClick(form->CodeEdit, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !said.isEmpty(); }, 30000));
    EXPECT_EQ(said, QStringLiteral("通信障害"));
    EXPECT_EQ(form->NewsListGrid->ShownRows(), news);
    EXPECT_EQ(form->DiscListGrid->ShownRows(), disc);
    EXPECT_EQ(form->TitlePanel->text(), title);
    EXPECT_EQ(form->WebBrowser->toPlainText(), body);
    form->NewsTimer->stop();
    server->clearFaults();
}

// Left running over the service's change of day (its news date moves at 08:00), the poll brings
// the new day's items and an article of the new day opens: no request is refused for a token of
// the day before.
TEST_F(ReaderWindow, LeftRunningOverTheChangeOfDay)
{
    ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 15:30")), QStringLiteral("OK"));
    open();
    ASSERT_EQ(form->Client.NewsDate, 20240110);
    // Every box that comes is kept and closed, so the window goes on polling.
    QStringList boxes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&boxes] {
        auto* box = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes << box->Title() + QStringLiteral(": ") + box->InfoMemo->toPlainText();
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("閉じる"))
                Click(b);
    });
    watch.start(20);
    ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-11 10:30")), QStringLiteral("OK"));
    auto newDayRow = [&]() -> int {
        for (int r = 1; r <= form->NewsListGrid->ShownRows(); ++r) {
            const int item = form->NewsListGrid->ItemOfRow(r);
            if (item > 0 && form->Store.Items[size_t(item - 1)].Date == 20240111)
                return r;
        }
        return 0;
    };
    EXPECT_TRUE(pumpUntil([&] { return newDayRow() > 0 || !boxes.isEmpty(); }, 30000));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    const int row = newDayRow();
    ASSERT_GT(row, 0) << "the new day's items never came";
    EXPECT_EQ(form->Client.NewsDate, 20240111);
    doubleClickAt(form->NewsListGrid->viewport(), cellPoint(form->NewsListGrid, 2, row));
    const int item = form->NewsListGrid->ItemOfRow(row);
    EXPECT_TRUE(pumpUntil(
        [&] { return form->TitlePanel->text().endsWith(form->Store.Titles[item - 1]) || !boxes.isEmpty(); }, 20000));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_FALSE(form->WebBrowser->toPlainText().isEmpty());
    form->NewsTimer->stop();
}

// A document no program on the desktop takes is said, not dropped in silence (the desktop's
// opener would start and fail quietly).
TEST_F(ReaderWindow, ADocumentWithoutAViewerIsSaid)
{
    QTemporaryDir bin;
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nexit 3\n");
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
    open();
    form->OpenHook = nullptr;
    QString said, text;
    answerNextBox(QStringLiteral("閉じる"), &said, &text);
    // A disclosure without a body opens its document at once.
    for (int row = 1; row <= 8 && said.isEmpty(); ++row) {
        const QString shown = form->TitlePanel->text();
        doubleClickAt(form->DiscListGrid->viewport(), cellPoint(form->DiscListGrid, 5, row));
        pumpUntil([&] { return !said.isEmpty() || form->TitlePanel->text() != shown; }, 20000);
    }
    EXPECT_EQ(said, QStringLiteral("起動エラー"));
    EXPECT_TRUE(text.contains(QStringLiteral("アプリケーションが関連付けられていません"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("dc_"))) << text.toStdString();
}

// Enter answers with the button that shows the focus: the question opens with "いいえ" framed;
// Shift+Tab or Tab to "はい" and Return or the keypad's Enter say yes.
TEST(ReaderMessageBox, EnterAnswersWithTheButtonThatShowsTheFocus)
{
    readerTestApp();
    testsupport::JapaneseUiFont font;
    const auto ask = [] {
        return int(ShowReaderMessage(QStringLiteral("確認"), QStringLiteral("よろしいですか？"), 1, true));
    };
    const QString yes = QStringLiteral("はい"), no = QStringLiteral("いいえ");
    testsupport::ExpectKeyAnswers("question", ask,
                                  {{{}, false, Qt::Key_Return, 0},
                                   {yes, true, Qt::Key_Return, 1},
                                   {yes, false, Qt::Key_Enter, 1},
                                   {no, false, Qt::Key_Enter, 0}});
}

// The message box closes on Enter (its closing button, "閉じる" or "いいえ", has the keyboard)
// and on Escape, typed at the window that has the keyboard; only Enter on a notice answers OK.
TEST(ReaderMessageBox, ClosesOnEnterAndEscapeAtTheKeyboard)
{
    readerTestApp();
    const std::function<QWidget*()> box = [] { return qobject_cast<TInfoForm*>(QApplication::activeModalWidget()); };
    const struct {
        const char* kind;
        int icon;
        Qt::Key key;
        bool answer;
    } cases[] = {{"通信障害", 3, Qt::Key_Return, true},
                 {"通信障害", 3, Qt::Key_Escape, false},
                 {"question", 1, Qt::Key_Return, false},
                 {"question", 1, Qt::Key_Escape, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.key == Qt::Key_Return ? " enter" : " escape"));
        testsupport::KeyWhenShown(box, c.key);
        EXPECT_EQ(ShowReaderMessage(QString::fromUtf8(c.kind), QStringLiteral("サーバーへの接続に失敗しました。"),
                                    c.icon, true),
                  c.answer);
    }
}
