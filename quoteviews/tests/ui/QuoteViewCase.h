#pragma once
// The surroundings of the quote view tests: the local test server at 10:30 without tickers and a
// main window; for the board tests a board refresh every second and the board view shown.
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/grid/StringGrid.h"
#include "platform/threads/ReceiveThread.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qv::mainshelltest {

class QuoteViewCase : public ServerCase {
protected:
    // Before the main window is made: the server at 10:30, no tickers.
    void startQuoteServer()
    {
        startServer();
        font.emplace();
        ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
        RegInfo.TickerImageVisible01 = 0;
        RegInfo.TickerImageVisible02 = 0;
        setTickCountOffset(0);
    }
    // Shows the main window made since.
    void showFrame()
    {
        frame->resize(1000, 760);
        frame->show();
        ASSERT_TRUE(pumpUntil([&] { return frame->isVisible(); }, 5000));
    }
    void TearDown() override
    {
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        closeOwnWindows();
        frame.reset();
        setTickCountOffset(0);
        ServerCase::TearDown();
    }
    // Windows of the case's own to close before the main window goes.
    virtual void closeOwnWindows() {}
    // Chooses a line of a combo box with the keyboard, as a user does.
    static void choose(QComboBox* box, int line)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int k = 0; k < line; ++k)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), line);
    }
    // The column whose header is `title`; -1 for none.
    static int columnTitled(const TStringGrid* grid, const QString& title)
    {
        for (int c = 0; c < grid->ColCount(); ++c)
            if (grid->Cell(c, 0) == title)
                return c;
        return -1;
    }

    std::optional<testsupport::JapaneseUiFont> font;
    std::unique_ptr<TQVMainFrame> frame;
    Reports reports;
};

class BoardCase : public QuoteViewCase {
protected:
    // Before the main window is made: the server at 10:30, a board refresh every second, no
    // tickers, thirty board cells.
    void startBoardServer()
    {
        startQuoteServer();
        RegInfo.Interval = 1;
        RegInfo.MaxDispBoardCount = PendingMaxDispBoardCount = 30;
    }
    // Shows the main window made since, on the board view.
    void showOnBoard()
    {
        showFrame();
        if (frame->CurrentViewNo() != 0)
            testsupport::ClickAt(frame->ViewButtons[0], QPoint(6, 6));
    }
    bool boardIdle()
    {
        return pumpUntil([&] { return !BoardBusy && frame->QVSearch1->isEnabled(); }, 15000);
    }
    // Waits for the next board reply (the board timer's).
    bool nextBoardReply()
    {
        const uint32_t before = ReplyTables().ReceiptTicks[RcBoard].load();
        return pumpUntil([&] { return ReplyTables().ReceiptTicks[RcBoard].load() != before && !BoardBusy; }, 15000) &&
               boardIdle();
    }
    void addCodes(const QStringList& codes)
    {
        for (const QString& c : codes) {
            testsupport::TypeInto(frame->BoardLists->CodeEdit, c);
            ASSERT_TRUE(boardIdle()) << c.toStdString();
        }
    }
};

} // namespace qv::mainshelltest
