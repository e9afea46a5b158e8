/*
 * Turns a host name into dotted IPv4 text, handing a text that already is an address straight back
 * without asking the resolver.
 */
#include "platform/net/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qv {

bool IsDottedIPv4(const QString& text)
{
    if (text.contains(QChar(0)))
        return false;
    in_addr a{};
    // inet_pton takes only the strict four-part decimal form (no "127.1", no hex).
    return inet_pton(AF_INET, text.toLatin1().constData(), &a) == 1;
}

QString ResolveHostAddress(const QString& name)
{
    const QString host = name.trimmed();
    if (host.isEmpty())
        return {};
    if (IsDottedIPv4(host))
        return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &res) != 0 || !res)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    // The cast holds because the hints ask for AF_INET alone; of several addresses only the first
    // is used.
    const auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    const bool ok = inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(res);
    return ok ? QString::fromLatin1(text) : QString();
}

} // namespace qv
