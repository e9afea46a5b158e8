/*
 * Supplies prompts, button wiring, list marking and a delayed save for the code registration
 * dialogs. The prompts open no box themselves: each goes through the ask or notify function passed
 * in, so a dialog must fill these first, with UseInfoPrompts or functions of its own, because
 * calling an empty std::function throws. A bool result tells the caller whether to go on.
 * ConnectImportExport and SetUpSaveRetry only store callbacks, which run later from a click or a
 * timer tick.
 */
#include "mainwin/ui/CodeFormParts.h"

#include "core/protocol/QVSockTables.h"
#include "core/ui/QVInfo.h"
#include "mainwin/engine/CodeListFile.h"
#include "platform/forms/Timer.h"
#include "platform/text/TextFile.h"
#include "platform/forms/FileDialogs.h"
#include "platform/forms/WidgetColour.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

void UseInfoPrompts(TCodeFormAsk& ask, TCodeFormNotify& notify)
{
    ask = [](const QString& t, const QString& a, const QString& b) { return ShowInfoQuestion(t, a, b); };
    notify = InfoNotify();
}

TCodeKnown KnownCodeCheck(const TReplyTables& tables)
{
    // The returned check holds a reference, so tables must outlive it, and a later call sees the
    // tables as they are then. The market is cut to 8 bits: 257 would be looked up as 1.
    return [&tables](const QString& code, int market) { return IsKnownCode(tables, code, uint8_t(market)); };
}

void ConnectImportExport(QDialog* form, QPushButton* importButton, QPushButton* exportButton, QLineEdit* title,
                         std::function<int()> listNo, std::function<void(const QString&)> import,
                         std::function<void(const QString&)> exportTo)
{
    // With form as the context object, Qt drops the connection when the form is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(importButton, &QPushButton::clicked, form, [form, import = std::move(import)] {
        const QString f = ChooseFileToOpen(form, {.Title = QStringLiteral("インポートファイルの選択"),
                                                  .Filter = QStringLiteral("All files (*.*)|*.*|"),
                                                  .Path = FileDialogFolder()});
        if (!f.isEmpty())
            import(f);
    });
    QObject::connect(exportButton, &QPushButton::clicked, form,
                     [form, title, listNo = std::move(listNo), exportTo = std::move(exportTo)] {
                         const QString t = title->text().trimmed();
                         // The list number is asked for at the click, not when connecting, so it
                         // follows the list being edited. A blank title with list 7 offers
                         // QV07.csv.
                         const QString name =
                             t.isEmpty() ? QStringLiteral("QV%1.csv").arg(listNo(), 2, 10, QChar(u'0')) : t + ".csv";
                         const QString f = ChooseFileToSave(form, {.Title = QStringLiteral("登録コードのエクスポート"),
                                                                   .Filter = QStringLiteral("CSV files (*.csv)|*.csv"),
                                                                   .Path = FileDialogPath(QString(), name),
                                                                   .DefaultSuffix = QStringLiteral("csv")});
                         // The ending is compared without regard to case: A.CSV stays as it is,
                         // while a.txt becomes a.txt.csv.
                         if (!f.isEmpty())
                             exportTo(f.endsWith(".csv", Qt::CaseInsensitive) ? f : f + ".csv");
                     });
}

bool ImportRead(const TImportResult& r, const TCodeFormNotify& notify)
{
    if (r.Status == ImportStatus::Ok)
        return true;
    const TImportMessage m = ImportFailureMessage(r.Status);
    notify(m.Title, m.Line1, m.Line2, m.Icon);
    return false;
}

void TellListUnread(const TCodeFormNotify& notify, const QString& fileName)
{
    notify(QStringLiteral("エラー"), fileName + QStringLiteral("を読み込めませんでした"), QString(), 3);
}

void TellListUnsaved(const TCodeFormNotify& notify, int listNo)
{
    notify(QStringLiteral("エラー"), QStringLiteral("%1番の保存に失敗しました").arg(listNo), QString(), 3);
}

void TellCodeListedTwice(const TCodeFormNotify& notify)
{
    notify(QStringLiteral("確認"), QStringLiteral("既に登録のある銘柄です"), QString(), 2);
}

void TellNumberTooLarge(const TCodeFormNotify& notify)
{
    notify(QStringLiteral("確認"), QStringLiteral("入力出来る最大値は2147483646までです"), QString(), 2);
}

bool AskLeaveChangedList(const TCodeFormAsk& ask, int listNo, bool closing)
{
    // closing changes only the wording of the second line; the answer is passed back unchanged in
    // both cases.
    return ask(QStringLiteral("確認"), QStringLiteral("%1番の内容は変更されています").arg(listNo),
               closing ? QStringLiteral("保存せずに終了してよろしいですか？")
                       : QStringLiteral("保存せずに移動してよろしいですか？"));
}

bool AskOverwriteEditedList(const TCodeFormAsk& ask)
{
    return ask(QStringLiteral("確認"), QStringLiteral("現在編集中のリストは上書きされます。"),
               QStringLiteral("よろしいですか？"));
}

bool WriteExportLines(const QString& path, const QStringList& lines, const TCodeFormNotify& notify)
{
    if (writeSjisLines(path, lines).ok())
        return true;
    notify(QStringLiteral("エラー"), QFileInfo(path).fileName() + QStringLiteral("の保存に失敗しました"), QString(), 3);
    return false;
}

void MarkListButton(std::span<QPushButton* const> buttons, int listNo)
{
    // Button index 0 stands for list 1. Every button is coloured on each call, so the earlier mark
    // goes away; a number outside the range leaves them all black.
    for (size_t i = 0; i < buttons.size(); ++i)
        SetButtonColours(buttons[i], int(i) + 1 == listNo ? Qt::red : Qt::black);
}

void SetUpSaveRetry(TTimer& timer, std::function<void()> saveAndClose)
{
    timer.SetInterval(500);
    timer.SetEnabled(false);
    // The timer stops before the save is tried, so each start gives one attempt. saveAndClose may
    // start it again to wait another 500 ms; stopping it afterwards would cancel that.
    timer.OnTimer = [&timer, saveAndClose = std::move(saveAndClose)] {
        timer.SetEnabled(false);
        saveAndClose();
    };
}

} // namespace qv
