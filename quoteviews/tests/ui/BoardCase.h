#pragma once
// What the board's window tests share: the main window against the local test server with a
// board refresh every second and 30 slots, shown on the board view, and the waits for the
// board's replies.
#include "core/QVSockRequest.h"
#include "core/QVSockTables.h"
#include "core/RegInfo.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/threads/ReceiveThread.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace qv::boardtest {

class BoardCase : public mainshelltest::ServerCase {
protected:
    // The server at 10:30 of a trading day, the dialog font, a board refresh every second, 30 slots
    // and no tickers. A case sets what else it needs, then shows the window.
    void startBoardServer()
    {
        startServer();
        font.emplace();
        ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
        RegInfo.Interval = 1;
        RegInfo.TickerImageVisible01 = 0;
        RegInfo.TickerImageVisible02 = 0;
        RegInfo.MaxDispBoardCount = PendingMaxDispBoardCount = 30;
    }
    // The main window with the case's screens, shown at 1000 x 760 on the board view.
    void showFrame(const std::function<void()>& installScreens)
    {
        setTickCountOffset(0);
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        installScreens();
        frame->resize(1000, 760);
        frame->show();
        ASSERT_TRUE(mainshelltest::pumpUntil([&] { return frame->isVisible(); }, 5000));
        if (frame->CurrentViewNo() != 0)
            testsupport::ClickAt(frame->ViewButtons[0], QPoint(6, 6));
    }
    void TearDown() override
    {
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        frame.reset();
        setTickCountOffset(0);
        ServerCase::TearDown();
    }
    bool boardIdle()
    {
        return mainshelltest::pumpUntil([&] { return !BoardBusy && frame->QVSearch1->isEnabled(); }, 15000);
    }
    // Waits for the next board reply (the board timer's).
    bool nextBoardReply()
    {
        const uint32_t before = ReceiptTicks[RcBoard].load();
        return mainshelltest::pumpUntil([&] { return ReceiptTicks[RcBoard].load() != before && !BoardBusy; }, 15000) &&
               boardIdle();
    }
    void addCodes(const QStringList& codes)
    {
        for (const QString& c : codes) {
            testsupport::TypeInto(frame->BoardLists->CodeEdit, c);
            ASSERT_TRUE(boardIdle()) << c.toStdString();
        }
    }

    std::optional<testsupport::JapaneseUiFont> font;
    std::unique_ptr<TQVMainFrame> frame;
    mainshelltest::Reports reports;
};

} // namespace qv::boardtest
