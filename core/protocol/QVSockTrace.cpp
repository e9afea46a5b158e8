/*
 * Passes trace lines and the login library's callbacks to the one attached sink, and words result
 * codes and receive modes for display. The sink is a plain pointer without a lock, so its users
 * stay on one thread; only the callback pointer at the end is atomic. Log and status lines need a
 * sink with its switch on, while the labels and the notice need just a sink.
 */
#include "core/protocol/QVSockTrace.h"

#include "core/protocol/QVSockProtocol.h"
#include "core/vocabulary/ResultCode.h"

#include "platform/text/Sjis.h"

#include <atomic>

namespace qv {

namespace {
TraceSink* g_sink = nullptr;

bool logging() { return g_sink && g_sink->TraceLogging(); }
} // namespace

void SetTraceSink(TraceSink* sink) { g_sink = sink; }
TraceSink* CurrentTraceSink() { return g_sink; }

bool TraceLogOn() { return logging(); }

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

void WriteThreadTrace(TRecvMode receiveMode, const QString& text)
{
    // The mode number is padded to two digits, so number 5 gives the prefix "[05]".
    if (logging())
        g_sink->AppendLog(QStringLiteral("[%1]").arg(ModeNumber(receiveMode), 2, 10, QLatin1Char('0')) + text, false);
}

QString GetCommErrorText(int code)
{
    const QString n = QString::number(code);
    if (const TResultInfo* r = FindResultText(code))
        return r->Numbered ? QString::fromUtf8(r->Text) + QStringLiteral(" [") + n + QLatin1Char(']')
                           : QString::fromUtf8(r->Text);
    // A code without a row still shows its number: 9999 would read "ClientSocketError [9999]".
    return QStringLiteral("ClientSocketError [") + n + QLatin1Char(']');
}

QString SocketErrorText(int code)
{
    // The receive statuses read as the request client words them; overflow and a short reply are
    // not statuses the companions' requests report.
    if (code != StOverflow && code != StBadReply) {
        const QString status = RecvStatusText(code);
        if (!status.isEmpty())
            return status;
    }
    switch (code) {
    case ResultNumber(TResultCode::BufferOverflow): // core's own code, not one of the result table's
        return QStringLiteral("ClientSocketError [110]");
    case 65535:
        return QString();
    default:
        return GetCommErrorText(code);
    }
}

QString GetRecvModeName(TRecvMode mode)
{
    const TRecvModeInfo* m = FindRecvMode(mode);
    return m ? QString::fromUtf8(m->TraceName) : QStringLiteral("不明");
}

void CommCallback(int code, const char* text)
{
    // A null text becomes an empty string, so a label can be blanked by a callback without text.
    const QString t = text ? fromSjis(QByteArray(text)) : QString();
    if (!g_sink)
        return;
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

namespace {
std::atomic<TCommCallback> g_commCallback{nullptr};
}

void UseCommCallback(TCommCallback callback) { g_commCallback = callback; }

TCommCallback ProgramCommCallback()
{
    // Read once into a local, so that the test and the returned pointer agree even if another
    // thread changes the callback in between.
    const TCommCallback own = g_commCallback;
    return own ? own : CommCallback;
}

} // namespace qv
