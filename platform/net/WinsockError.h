#pragma once
// Socket errors are reported with the Winsock numbers the programs and their trace texts use,
// whatever the operating system says underneath.

#include <QString>

namespace qv {

enum WinsockError : int {
    WSA_OK = 0,
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// errno of a socket call -> Winsock number; an errno without a Winsock counterpart gives
// WSAENETDOWN, so the caller still sees a failure.
int WinsockErrorFromErrno(int err);

// getaddrinfo() result -> Winsock number (11001 host not found, ...).
int WinsockErrorFromLookup(int gaiError);

// The Winsock constant's name, e.g. "WSAECONNREFUSED"; the number as text when unknown.
QString WinsockErrorName(int code);

} // namespace qv
