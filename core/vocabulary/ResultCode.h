#pragma once
// The result codes of requests and logins, and one table of their texts and of which of them
// count as a failed receive.

#include <span>

namespace qv {

// Any other number is a Winsock error number.
enum class TResultCode : int {
    Success = 0,
    LoginServerDown = 2,
    ConnectFailed = 100,
    ReceiveTimeOut = 101,
    AuthFailed = 102,
    ReceptRefused = 103, // reception number refused, or the balancer's error
    ReceiveSocketError = 104,
    BadReceive = 105,
    NoCodes = 106,
    NoData = 107,
    ForcedEnd = 108,
    Maintenance = 109,
    BufferOverflow = 110,
    Unexpected = 255,
};

constexpr int ResultNumber(TResultCode r) { return static_cast<int>(r); }

// Results travel as plain numbers (WM_QV_DATAREADY's LParam, the libraries' returns); they compare
// with a name.
constexpr bool operator==(int number, TResultCode r) { return number == ResultNumber(r); }

// A failure that counts towards the receive-error limit: neither success, nor no data, nor a
// forced end.
constexpr bool IsCountedFailure(int result)
{
    return result != TResultCode::Success && result != TResultCode::NoData && result != TResultCode::ForcedEnd;
}

struct TResultInfo {
    int Code;         // a result code or a Winsock error number
    const char* Text; // UTF-8
    bool Numbered;    // the text is followed by " [code]"
};

// Every row with a text of its own, in code order.
std::span<const TResultInfo> ResultTexts();
// The row of a code; nullptr for a code without a text of its own.
const TResultInfo* FindResultText(int code);

} // namespace qv
