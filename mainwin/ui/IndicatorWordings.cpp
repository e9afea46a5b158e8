/*
 * Words the range notice, which is shown at once, and the unsaved-changes question, which goes
 * through the caller's ask and returns its answer as it is.
 */
#include "mainwin/ui/IndicatorWordings.h"

#include "core/ui/QVInfo.h"

namespace qv {

// With 1 and 99 the line reads 1～99の範囲で入力してください.
void TellCountOutOfRange(const QString& caption, int32_t min, int32_t max)
{
    ShowInfoMessage(QStringLiteral("確認"), caption.trimmed(),
                    QStringLiteral("%1～%2の範囲で入力してください").arg(min).arg(max), QString(), 2, true);
}

bool AskLeaveChangedSet(const TAskFn& ask, bool closing)
{
    return closing ? ask(QStringLiteral("終了確認"), QStringLiteral("指標内容は更新されています"),
                         QStringLiteral("保存せずに終了してもよろしいですか？"))
                   : ask(QStringLiteral("変更確認"), QStringLiteral("現在の指標内容は更新されています"),
                         QStringLiteral("保存せずに内容を変更してもよろしいですか？"));
}

} // namespace qv
