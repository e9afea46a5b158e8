// Feeds arbitrary bytes to the reader of the message bus's description files (<id>.info, one
// beside each registered window's socket): any bytes give a window with a safe name and a class,
// or none; the window's description written again reads as the same window.
//
// Input: up to the first newline the file's name (without ".info"), the rest the file's bytes.
#include "fuzz/FuzzFiles.h"
#include "platform/sys/BusInfo.h"

#include <cstddef>
#include <cstdint>

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nl = in.indexOf('\n');
    const QString id = nl < 0 ? QStringLiteral("100-1") : QString::fromUtf8(in.left(nl));
    const QByteArray bytes = nl < 0 ? in : in.mid(nl + 1);
    const QString dir = QStringLiteral("/run/user/1000/quorvel-bus");

    const std::optional<BusWindow> w = ParseBusInfo(dir, id + QStringLiteral(".info"), bytes);
    if (!w)
        return 0;
    fuzz::check(w->id == id && BusSafeName(w->id) == w->id, "an entry's name is a safe name");
    fuzz::check(!w->className.isEmpty(), "an entry has a class");
    fuzz::check(w->pid >= 0 && w->pid <= 2147483647, "a process id or 0");
    fuzz::check(w->socketPath == dir + u'/' + id + QStringLiteral(".sock"), "the socket beside the file");
    fuzz::check(!w->socketPath.mid(dir.size() + 1).contains(u'/'), "the socket inside the bus folder");
    if (w->pid == 0)
        return 0;
    const std::optional<BusWindow> again =
        ParseBusInfo(dir, id + QStringLiteral(".info"), BusInfoBytes(w->pid, w->className, w->caption));
    fuzz::check(again && again->className == w->className && again->caption == w->caption && again->pid == w->pid,
                "a description written again reads as the same window");
    return 0;
}
