/*
 * Turns a news block into a request for the news reader, and a user ID into a help page address
 * that is checked before it is opened.
 */
#include "mainwin/ui/Companions.h"

#include "core/numbers/NumberText.h"
#include "core/system/SysHelpers.h"
#include "mainwin/ui/QVBrows.h"
#include "platform/sys/Process.h"

namespace qv {

TReaderRequest NewsButtonRequest(const TNewsBlock& block)
{
    const QString head = block.text(10, 1), body = block.text(11, 8), suffix = block.text(19, 4);
    TReaderRequest r;
    r.Kind = !head.trimmed().isEmpty() && !body.trimmed().isEmpty() && !suffix.trimmed().isEmpty() ? 2 : 0;
    // The texts are joined before conversion, so leading zeros in the body count: "1" and
    // "00000123" give 100000123, not 1123.
    r.Number = StrToIntZero(head + body);
    r.Value = StrToIntZero(suffix);
    return r;
}

QUrl HelpPageUrl(const QString& userId)
{
    QString base = WebBaseAddress(userId);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QUrl url(base + QStringLiteral("qvhelp/help.html"));
    // The help page goes to the outside browser only over https, or over http to this machine.
    if (!IsSafeWebUrl(url))
        return {};
    // An empty URL stands for a refused address; QVHelpButtonClick then returns false without
    // opening anything.
    return url;
}

bool QVHelpButtonClick(const QString& userId)
{
    const QUrl url = HelpPageUrl(userId);
    return !url.isEmpty() && OpenUrl(url);
}

} // namespace qv
