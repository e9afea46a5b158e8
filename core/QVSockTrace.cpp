/*
 * Passes trace text, status lines and service events to one process-wide sink, and turns error
 * codes and receive modes into display text. The sink is set once through SetTraceSink and read by
 * the tracing functions here; with no sink they do nothing. Plain trace output also needs the
 * sink's own logging switch, while CommCallback sends some events through with logging off.
 */
#include "core/QVSockTrace.h"

#include "platform/text/Sjis.h"

namespace qv {

namespace {
// Held as a plain pointer and never deleted here, so whoever sets it must pass nullptr to
// SetTraceSink before the sink goes away.
TraceSink* g_sink = nullptr;

bool logging() { return g_sink && g_sink->TraceLogging(); }
} // namespace

void SetTraceSink(TraceSink* sink) { g_sink = sink; }
TraceSink* CurrentTraceSink() { return g_sink; }

void TraceLog(const QString& text)
{
    if (logging())
        g_sink->AppendLog(text, true);
}

void TraceStatus(const QString& text)
{
    if (logging())
        g_sink->AppendStatus(text);
}

// The mode number is padded to two digits, so mode 23 gives "[23]" and mode 112 keeps its three
// digits as "[112]".
void WriteThreadTrace(TRecvMode receiveMode, const QString& text)
{
    if (logging())
        g_sink->AppendLog(QStringLiteral("[%1]").arg(ModeNumber(receiveMode), 2, 10, QLatin1Char('0')) + text, false);
}

QString GetCommErrorText(int code)
{
    const QString n = QString::number(code);
    switch (code) {
    case 100:
        return QStringLiteral("サーバーとの接続に失敗しました. [") + n + QLatin1Char(']');
    case 101:
        return QStringLiteral("受信タイムアウト [") + n + QLatin1Char(']');
    case 102:
        return QStringLiteral("認証に失敗しました. [") + n + QLatin1Char(']');
    case 103:
        return QStringLiteral("多重ログイン、もしくは認証に失敗した為データの取得ができません.");
    case 104:
        return QStringLiteral("受信中ソケットエラーが発生しました. [") + n + QLatin1Char(']');
    case 105:
        return QStringLiteral("正常に受信できませんでした. [") + n + QLatin1Char(']');
    case 106:
        return QStringLiteral("要求銘柄数は０銘柄です. [") + n + QLatin1Char(']');
    case 109:
        return QStringLiteral("ただいまメンテナンス中です.しばらくお待ちください.");
    case 110:
        return QStringLiteral("受信バッファオーバーフロー [") + n + QLatin1Char(']');
    case 255:
        return QStringLiteral("例外エラーが発生しました. [") + n + QLatin1Char(']');
    case 10053:
        return QStringLiteral("ソフトウェアで接続がリセットされました [10053]");
    case 10054:
        return QStringLiteral("ピアの側で接続がリセットされました [10054]");
    case 10060:
        return QStringLiteral("接続が時間切れになりました [10060]");
    case 10061:
        return QStringLiteral("接続が拒否されました [10061]");
    case 10065:
        return QStringLiteral("ホストへの到達経路が存在しません. [10065]");
    default:
        // A code without a text of its own still shows its number, e.g. "ClientSocketError
        // [10049]".
        return QStringLiteral("ClientSocketError [") + n + QLatin1Char(']');
    }
}

QString GetRecvModeName(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m ? QString::fromUtf8(m->TraceName) : QStringLiteral("不明");
}

void CommCallback(int code, const char* text)
{
    const QString t = text ? fromSjis(QByteArray(text)) : QString();
    if (!g_sink)
        return;
    // These event codes are separate from those of GetCommErrorText: 101 sets a label here but
    // means a time-out there. 101-103 and 901 reach the sink even with logging off; 104-106 have
    // an effect only with logging on.
    switch (code) {
    case 101:
    case 102:
    case 103:
        g_sink->SetStatusLabel(code, t);
        break;
    case 104:
        TraceStatus(t);
        break;
    case 105:
        TraceLog(t);
        break;
    case 106:
        if (g_sink->TraceLogging())
            g_sink->ClearStatus();
        break;
    case 901:
        g_sink->ShowImportantNotice();
        break;
    default:
        break;
    }
}

} // namespace qv
