#pragma once
// The screening window over a database expanded from the test server's archives, with (unless a
// case turns it off) a main window stand-in on a private message bus that records what it
// receives and the code file it finds at that moment.

#include "screening/engine/ConditionFile.h"
#include "screening/engine/tests/ScreenDatabase.h"
#include "screening/ui/QVSEditorHooks.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/QVSMain.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSSelect.h"
#include "screening/ui/tests/DialogTestSupport.h"

#include "core/codes/CodeFiles.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/testsupport/Modal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>

namespace qv::scr::test {

inline const QString& screenSourceDatabase()
{
    static QTemporaryDir dir;
    static const QString folder = [] {
        ts::MarketOptions o;
        o.seed = 5;
        o.stocks = 60;
        ts::Market market(o);
        market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
        QString why;
        const QString f = dir.path() + u'/';
        if (!BuildScreenDatabase(market, f, 5, &why))
            ADD_FAILURE() << why.toStdString();
        return f;
    }();
    return folder;
}

inline TConditionRow closeRow(double lo, double hi)
{
    TConditionRow r;
    r.IndicatorId = 1;
    r.CriterionId = 1;
    r.setLower(lo);
    r.setUpper(hi);
    return r;
}

using testsupport::onModal;

inline QPoint cellCentre(TStringGrid* g, int col, int row)
{
    const TRect r = g->CellRect(col, row);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// What the main window stand-in received.
struct Received {
    uint32_t msg = 0;
    int64_t wp = 0, lp = 0;
    QByteArray file; // the code file the message names, read on arrival
};

class ScreenWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ensureOffscreenApp("qv_screen_ui_tests");
        savedSettings_ = qgetenv("QV_SETTINGS_DIR");
        qputenv("QV_SETTINGS_DIR", QFile::encodeName(settingsDir_.path()));
        qputenv("QV_BUS_DIR", QFile::encodeName(busDir_.path()));
        UseScreeningInfoForm();
        InstallEditorHooks();
        TScreenSettings& s = ScreenSettings();
        s = TScreenSettings{};
        s.Reg.DataUpDateNo = 2;
        s.Reg.Introduction = 0;
        for (int n = 1; n <= 9; ++n)
            s.target(n) = 1;
        folder = dataDir_.path() + u'/';
        if (!standInMainWindow)
            return;
        main_ = std::make_unique<BusEndpoint>(nullptr, QStringLiteral("TQVMainFrame"),
                                              QStringLiteral("Quorvel Version 4.75"));
        main_->OnMessage = [this](uint32_t msg, int64_t wp, int64_t lp) {
            QFile f(folder + (msg == WM_QV_RELOADBOARD ? QString::fromLatin1(kBoardCodeFileName)
                                                       : ResultListFileName(HighHalf(lp))));
            got.push_back({msg, wp, lp, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()});
            return int64_t(0);
        };
        ASSERT_TRUE(main_->Register());
    }
    void TearDown() override
    {
        frame.reset();
        main_.reset();
        WaitBoxesGone();
        MainFrameHooks() = TMainFrameHooks{};
        SetInfoFormStyle(InfoFormStyle::Quorvel);
        qunsetenv("QV_BUS_DIR");
        if (savedSettings_.isEmpty())
            qunsetenv("QV_SETTINGS_DIR");
        else
            qputenv("QV_SETTINGS_DIR", savedSettings_);
    }
    void copyDatabase()
    {
        for (const QString& name : QDir(screenSourceDatabase()).entryList(QDir::Files))
            QFile::copy(screenSourceDatabase() + name, folder + name);
    }
    void condition(int number, std::vector<TConditionRow> rows, const QString& title)
    {
        TScreenData data(folder);
        TConditionRecord c;
        c.BarKind = 1;
        c.setTitle(title);
        c.RowCount = uint8_t(rows.size());
        for (size_t k = 0; k < rows.size(); ++k)
            c.Rows[k] = rows[k];
        ASSERT_TRUE(WriteConditionFile(data, c, number));
    }
    TMainFrame* show()
    {
        frame = std::make_unique<TMainFrame>(folder, programDir_.path());
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        testsupport::SettleLayouts();
        return frame.get();
    }
    // The database in place and condition `number` passing every stock, then the window.
    TMainFrame* showWithACondition(int number, const QString& title)
    {
        copyDatabase();
        condition(number, {closeRow(0, 999999999)}, title);
        return show();
    }
    // Searches condition `number` through the set-up window and waits for the end.
    void searchThroughSetup(int number)
    {
        onModal<TSelectForm>([number](TSelectForm* f) {
            for (int r = 1; r < f->JknListGrid->RowCount(); ++r)
                if (f->JknListGrid->Cell(0, r).trimmed().toInt() == number)
                    testsupport::ClickAt(f->JknListGrid->viewport(), cellCentre(f->JknListGrid, 1, r));
            testsupport::ClickControl(f->OrgSdButton2);
        });
        testsupport::ClickControl(frame->SpeedButton1);
        ASSERT_TRUE(pumpUntil([this] { return !frame->Searching(); }, 60000));
        pumpUntil([this] { return frame->SpeedButton1->text() == QStringLiteral("検索"); }, 5000);
    }
    // Waits until the stand-in has received n messages.
    bool received(size_t n)
    {
        return pumpUntil([this, n] { return got.size() >= n; }, 10000);
    }

    // Set by a case's constructor: no main window on the bus.
    bool standInMainWindow = true;
    std::unique_ptr<TMainFrame> frame;
    QString folder;
    std::vector<Received> got;
    QTemporaryDir settingsDir_, dataDir_, programDir_, busDir_;
    QByteArray savedSettings_;
    std::unique_ptr<BusEndpoint> main_;
};

// Right-clicks a grid cell and waits for the menu.
inline bool rightClick(TStringGrid* g, int col, int row, QMenu* menu)
{
    testsupport::ClickAt(g->viewport(), cellCentre(g, col, row), Qt::RightButton);
    return pumpUntil([menu] { return menu->isVisible(); }, 3000);
}

// Clicks an item of a shown menu; an item in a sub-menu is reached through the sub-menu's item.
inline void chooseItem(QMenu* menu, const QString& text, const QString& sub = QString())
{
    for (QAction* a : menu->actions()) {
        if (a->text() != (sub.isEmpty() ? text : sub))
            continue;
        if (sub.isEmpty()) {
            testsupport::ClickMenuItem(menu, a);
            return;
        }
        QMenu* m = a->menu();
        testsupport::ClickMenuItem(menu, a);
        if (!pumpUntil([m] { return m->isVisible(); }, 3000)) {
            ADD_FAILURE() << "sub-menu " << sub.toStdString() << " did not open";
            return;
        }
        for (QAction* b : m->actions())
            if (b->text() == text) {
                testsupport::ClickMenuItem(m, b);
                return;
            }
    }
    ADD_FAILURE() << "no item " << text.toStdString();
}

// The main window's layout check: grids that scroll sideways by design (a result's columns and a
// condition's ten row fields are wider than the window) must still show their first columns whole;
// the copy mode's destination list shows number and title beside its source list.
inline testsupport::LayoutCheckOptions MainFrameLayoutOptions()
{
    testsupport::LayoutCheckOptions opt;
    opt.gridColumns = {{QStringLiteral("ResultGrid0"), 3},
                       {QStringLiteral("ResultGrid1"), 3},
                       {QStringLiteral("JknInfoGrid"), 3},
                       {QStringLiteral("DetailsGrid"), 3},
                       {QStringLiteral("RegCopyGrid"), 2}};
    return opt;
}

} // namespace qv::scr::test
