/*
 * Translates errno values and getaddrinfo results into Winsock numbers, and those numbers into
 * text for people to read. The functions are plain switches that share only the WinsockError
 * constants, and each has a fallback for values it does not list. Lookup failures that are really
 * system errors pass through the errno table. A constant added to the enum needs its own case in
 * the name table too, or it shows as digits.
 */
#include "platform/net/WinsockError.h"

#include <cerrno>
#include <netdb.h>

namespace qv {

// Several errno values may share one number, so the result cannot be turned back into the errno.
int WinsockErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return WSA_OK;
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAEBADF;
    case EACCES:
    // Linux can report EPERM from connect() when a local firewall rule blocks it, so it counts as
    // access denied.
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    // EMFILE is the process's own limit on open files and ENFILE the whole system's; both come out
    // as 10024.
    case ENFILE:
        return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // On Linux both names have the same value, and a repeated case label would not compile.
    case EAGAIN:
#endif
    case EWOULDBLOCK:
        return WSAEWOULDBLOCK;
    case EINPROGRESS:
        return WSAEINPROGRESS;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    // sendAll meets EPIPE as an ordinary error because it sends with MSG_NOSIGNAL.
    case EPIPE:
        return WSAECONNRESET; // writing to a connection the peer has torn down
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    // 10050 may therefore mean a network that is down or just an errno not listed above.
    default:
        return WSAENETDOWN;
    }
}

// Call it straight after getaddrinfo, as lookup() in TcpClient.cpp does: for EAI_SYSTEM it reads
// errno, which any call in between may change.
int WinsockErrorFromLookup(int gaiError)
{
    switch (gaiError) {
    case 0:
        return WSA_OK;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
#ifdef EAI_NODATA
    // Not every netdb.h defines this name, so the case exists only where it does.
    case EAI_NODATA:
        return WSANO_DATA;
#endif
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
    case EAI_MEMORY:
        return WSAENOBUFS;
    // The resolver's code says only that a system call failed; errno holds the reason. Running out
    // of descriptors, for example, gives EMFILE and so 10024.
    case EAI_SYSTEM:
        return WinsockErrorFromErrno(errno);
    // lookup() also passes EAI_NONAME when getaddrinfo succeeds with an empty list, so that too
    // reads as 11001.
    case EAI_NONAME:
    default:
        return WSAHOST_NOT_FOUND;
    }
}

// The text is the constant's own name except for 0, which gives "OK" rather than "WSA_OK".
QString WinsockErrorName(int code)
{
    switch (code) {
    case WSA_OK:
        return QStringLiteral("OK");
    case WSAEINTR:
        return QStringLiteral("WSAEINTR");
    case WSAEBADF:
        return QStringLiteral("WSAEBADF");
    case WSAEACCES:
        return QStringLiteral("WSAEACCES");
    case WSAEFAULT:
        return QStringLiteral("WSAEFAULT");
    case WSAEINVAL:
        return QStringLiteral("WSAEINVAL");
    case WSAEMFILE:
        return QStringLiteral("WSAEMFILE");
    case WSAEWOULDBLOCK:
        return QStringLiteral("WSAEWOULDBLOCK");
    case WSAEINPROGRESS:
        return QStringLiteral("WSAEINPROGRESS");
    case WSAEALREADY:
        return QStringLiteral("WSAEALREADY");
    case WSAENOTSOCK:
        return QStringLiteral("WSAENOTSOCK");
    case WSAEMSGSIZE:
        return QStringLiteral("WSAEMSGSIZE");
    case WSAEADDRINUSE:
        return QStringLiteral("WSAEADDRINUSE");
    case WSAEADDRNOTAVAIL:
        return QStringLiteral("WSAEADDRNOTAVAIL");
    case WSAENETDOWN:
        return QStringLiteral("WSAENETDOWN");
    case WSAENETUNREACH:
        return QStringLiteral("WSAENETUNREACH");
    case WSAENETRESET:
        return QStringLiteral("WSAENETRESET");
    case WSAECONNABORTED:
        return QStringLiteral("WSAECONNABORTED");
    case WSAECONNRESET:
        return QStringLiteral("WSAECONNRESET");
    case WSAENOBUFS:
        return QStringLiteral("WSAENOBUFS");
    case WSAEISCONN:
        return QStringLiteral("WSAEISCONN");
    case WSAENOTCONN:
        return QStringLiteral("WSAENOTCONN");
    case WSAESHUTDOWN:
        return QStringLiteral("WSAESHUTDOWN");
    case WSAETIMEDOUT:
        return QStringLiteral("WSAETIMEDOUT");
    case WSAECONNREFUSED:
        return QStringLiteral("WSAECONNREFUSED");
    case WSAEHOSTDOWN:
        return QStringLiteral("WSAEHOSTDOWN");
    case WSAEHOSTUNREACH:
        return QStringLiteral("WSAEHOSTUNREACH");
    case WSAHOST_NOT_FOUND:
        return QStringLiteral("WSAHOST_NOT_FOUND");
    case WSATRY_AGAIN:
        return QStringLiteral("WSATRY_AGAIN");
    case WSANO_RECOVERY:
        return QStringLiteral("WSANO_RECOVERY");
    case WSANO_DATA:
        return QStringLiteral("WSANO_DATA");
    // A number without a case stays readable: 10099 gives "10099".
    default:
        return QString::number(code);
    }
}

} // namespace qv
