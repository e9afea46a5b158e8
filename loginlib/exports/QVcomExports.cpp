// Forms the C boundary of the login calls. Arrays given as pointer and highest index become byte
// strings through inText(), the engine function of the same name does the work, and outText()
// copies texts back; the two record calls pass their pointer straight through. Exceptions from the
// engine end here, since they must not cross into C callers: they become 255, or 0 in
// SendCloseMessage. The define must come before QVcom.h, or the header would leave out the
// visibility attribute.
#define QVCOM_BUILDING 1
#include "loginlib/exports/QVcom.h"

#include "loginlib/engine/QVcomSession.h"

#include <algorithm>
#include <cstring>

using namespace qv::qvcom;

namespace {

// A highest index of 15 means 16 bytes. The search for the zero stays within them, so a text that
// fills the array comes back as all 16; a null pointer or negative index gives an empty text.
QByteArray inText(const char* p, int32_t high)
{
    if (!p || high < 0)
        return QByteArray();
    const size_t n = size_t(high) + 1;
    const void* zero = std::memchr(p, 0, n);
    return QByteArray(p, zero ? qsizetype(static_cast<const char*>(zero) - p) : qsizetype(n));
}

// Writes text into the caller's array, zero-filling what is left of it.
void outText(char* p, int32_t high, const QByteArray& text)
{
    if (!p || high < 0)
        return;
    const size_t n = size_t(high) + 1;
    // Seven bytes into a 16-byte array leave nine zeros; a text of 16 or more is cut to fit and
    // ends without a zero.
    const size_t k = std::min(n, size_t(text.size()));
    std::memcpy(p, text.constData(), k);
    std::memset(p + k, 0, n - k);
}

constexpr int32_t kUnexpected = 255;

} // namespace

extern "C" {

uint16_t GetVersion(void) { return uint16_t(kVersion); }

int32_t CheckLoginID(QVcomAttestCallback callback, char loginKind, int32_t programNo, const char* loginServer,
                     int32_t loginServerHigh, const char* loginText, int32_t loginTextHigh, char* receptNo,
                     int32_t receptNoHigh, int32_t* slAccessInterval, uint32_t* loginDownTick)
{
    if (!callback)
        return 0;
    if (!receptNo || receptNoHigh < 0 || !slAccessInterval || !loginDownTick)
        return kUnexpected;
    try {
        QByteArray recept = inText(receptNo, receptNoHigh);
        const int r =
            qv::qvcom::CheckLoginID(callback, loginKind, programNo, inText(loginServer, loginServerHigh),
                                    inText(loginText, loginTextHigh), recept, *slAccessInterval, *loginDownTick);
        outText(receptNo, receptNoHigh, recept);
        return r;
    } catch (...) {
        return kUnexpected;
    }
}

int32_t SendLiveMessage(QVcomAttestCallback callback, char loginKind, const char* loginServer, int32_t loginServerHigh,
                        const char* loginText, int32_t loginTextHigh, char* receptNo, int32_t receptNoHigh,
                        int32_t* slAccessInterval, uint32_t* loginDownTick, uint8_t* changed, char* addressChangeBlock,
                        int32_t addressChangeBlockHigh)
{
    if (!callback)
        return 0;
    // receptNo and addressChangeBlock may be null, as inText() reads them as empty; the three
    // tested here are dereferenced.
    if (!slAccessInterval || !loginDownTick || !changed)
        return kUnexpected;
    try {
        QByteArray recept = inText(receptNo, receptNoHigh);
        QByteArray block = inText(addressChangeBlock, addressChangeBlockHigh);
        // A local flag, so *changed is only set to 1 here; clearing it is up to the caller.
        uint8_t newBlock = 0;
        const int r = qv::qvcom::SendLiveMessage(callback, loginKind, inText(loginServer, loginServerHigh),
                                                 inText(loginText, loginTextHigh), recept, *slAccessInterval,
                                                 *loginDownTick, newBlock, block);
        if (newBlock) {
            *changed = 1;
            // The block and a zero byte, cut to the array.
            if (addressChangeBlock && addressChangeBlockHigh >= 0) {
                // With index 1023, at most 1023 bytes are kept and the last place stays for the
                // zero.
                const QByteArray cut = block.left(addressChangeBlockHigh);
                outText(addressChangeBlock, addressChangeBlockHigh, cut);
            }
        }
        return r;
    } catch (...) {
        return kUnexpected;
    }
}

int32_t SendCloseMessage(char loginKind, const char* loginServer, int32_t loginServerHigh, const char* loginText,
                         int32_t loginTextHigh, const char* receptNo, int32_t receptNoHigh)
{
    try {
        qv::qvcom::SendCloseMessage(loginKind, inText(loginServer, loginServerHigh), inText(loginText, loginTextHigh),
                                    inText(receptNo, receptNoHigh));
    } catch (...) {
    }
    return 0;
}

int32_t GetReceiveServerAddress(QVcomAttestCallback callback, uint8_t* record)
{
    try {
        // Needs the full qualification, as the export has the same name and parameters; the engine
        // function tests both pointers for null.
        return qv::qvcom::GetReceiveServerAddress(callback, record);
    } catch (...) {
        return kUnexpected;
    }
}

int32_t WinSockAttestConnection(QVcomAttestCallback callback, uint8_t* record)
{
    try {
        return qv::qvcom::WinSockAttestConnection(callback, record);
    } catch (...) {
        return kUnexpected;
    }
}

} // extern "C"
