/*
 * Puts the views' failure notices into fixed words and hands them to ShowMessage or ShowMessage3,
 * which the main window implements, so these methods open no box themselves. All of them pass icon
 * 3.
 */
#include "mainwin/ui/MainFrameLink.h"

#include "core/protocol/QVSockTrace.h"
#include "platform/text/Format.h"

namespace qv {

void TMainFrameLink::TellPrintFailed()
{
    ShowMessage(QStringLiteral("印刷"), QStringLiteral("印刷に失敗しました。"), QString(), 3);
}

void TMainFrameLink::TellSaveFailed(const QString& path)
{
    ShowMessage(QStringLiteral("ＩＯエラー"), path + QStringLiteral("の保存に失敗しました"), QString(), 3);
}

// The file name follows the folder directly because DataFolderPath ends with a slash; why goes
// between the brackets of the second line.
void TMainFrameLink::TellListFileUnwritten(const QString& why)
{
    ShowMessage(
        QStringLiteral("ファイルオープンエラー"),
        QStringLiteral("ファイル") + DataFolderPath() + QStringLiteral("QVLISTDM.CODがオープン出来ませんでした"),
        QStringLiteral("確認してください。[") + why + QStringLiteral("]"), 3);
}

void TMainFrameLink::TellReceiveError(int result, TRecvMode mode)
{
    ShowMessage(QStringLiteral("受信エラー"), GetCommErrorText(result),
                QStringLiteral("モード [") + GetRecvModeName(mode) + QStringLiteral("]"), 3);
}

void TMainFrameLink::TellReceiveError(int result, TRecvMode mode, int32_t codeNumber)
{
    ShowMessage3(QStringLiteral("受信エラー"), GetCommErrorText(result),
                 QStringLiteral("モード [") + GetRecvModeName(mode) + QStringLiteral("]"),
                 Format("コード [%.4d]", {codeNumber}), 3, QLatin1Char(' '));
}

void TMainFrameLink::TellNoTechCatalogue()
{
    ShowMessage(QStringLiteral("エラー"), QStringLiteral("QVTECH.DATが見つかりません"),
                QStringLiteral("指標の追加・登録処理はできません"), 3);
}

void TMainFrameLink::TellSettingsUnwritten(const QString& file)
{
    ShowMessage(QStringLiteral("ファイル書き込みエラー"), QStringLiteral("設定を保存できませんでした"), file, 3);
}

} // namespace qv
