#pragma once
/* The exports of libQVcom.so. Texts are character arrays passed as a pointer and their highest
 * index (15 for the 16-character buffers, 1023 for the address-change block). Input texts are
 * read up to their first zero byte or the array's end; output texts are written into the
 * caller's array (callers pass zero-filled arrays). Every call waits on the calling thread and
 * processes its events meanwhile. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QVCOM_BUILDING)
#define QVCOM_EXPORT __attribute__((visibility("default")))
#else
#define QVCOM_EXPORT
#endif

/* Progress callback: 101 balancer, 102 data server, 103 reception number, 104 progress text,
 * 105 address change applied, 106 balancer query starts, 901 a new notice exists. */
typedef void (*QVcomAttestCallback)(int32_t code, const char* text);

QVCOM_EXPORT uint16_t GetVersion(void);

QVCOM_EXPORT int32_t CheckLoginID(QVcomAttestCallback callback, char loginKind, int32_t programNo,
                                  const char* loginServer, int32_t loginServerHigh, const char* loginText,
                                  int32_t loginTextHigh, char* receptNo, int32_t receptNoHigh,
                                  int32_t* slAccessInterval, uint32_t* loginDownTick);

QVCOM_EXPORT int32_t SendLiveMessage(QVcomAttestCallback callback, char loginKind, const char* loginServer,
                                     int32_t loginServerHigh, const char* loginText, int32_t loginTextHigh,
                                     char* receptNo, int32_t receptNoHigh, int32_t* slAccessInterval,
                                     uint32_t* loginDownTick, uint8_t* changed, char* addressChangeBlock,
                                     int32_t addressChangeBlockHigh);

QVCOM_EXPORT int32_t SendCloseMessage(char loginKind, const char* loginServer, int32_t loginServerHigh,
                                      const char* loginText, int32_t loginTextHigh, const char* receptNo,
                                      int32_t receptNoHigh);

/* record: the caller's 1564-byte AttestAddressRecord. */
QVCOM_EXPORT int32_t GetReceiveServerAddress(QVcomAttestCallback callback, uint8_t* record);
QVCOM_EXPORT int32_t WinSockAttestConnection(QVcomAttestCallback callback, uint8_t* record);

#ifdef __cplusplus
}
#endif
