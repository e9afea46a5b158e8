#include "mainwin/ui/QV225CodeForm.h"
#include "mainwin/tests/ui/UiTestApp.h"

#include "platform/grid/StringGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qv;

namespace {

using qv::uitest::ensureApp;
using qv::uitest::pump;


} // namespace

TEST(QV225CodeFormUi, NextCodeGoesAfterTheLastCellAndSaveWaitsForTheBoard)
{
    ensureApp();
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
    TQV225CodeForm form(host);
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
    form.OkBtn->click();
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
