#pragma once
// The programs' binding of the login library libQVcom.so. The library is loaded by its absolute
// path from the program's own folder (never through a search path), and its calls are made with
// the fixed buffers the library expects: 16-character texts and the 1024-character block.

#include "core/protocol/QVSockRequest.h"

#include <QString>

#include <cstdint>

namespace qv {

class TQVcomLibrary {
public:
    static TQVcomLibrary& instance();

    // Loads folder/libQVcom.so (default: the folder of the running program). True when loaded
    // (also when it was loaded before).
    bool Load(const QString& folder = QString());
    bool IsLoaded() const;
    QString ErrorText() const { return error_; }
    static QString LibraryPath(const QString& folder = QString());

    // The library's calls; 255 (unexpected error) while it is not loaded.
    int GetVersion();
    int CheckLoginID(AttestCallback callback, char loginKind, int programNo, const char* loginServer16,
                     const char* loginText16, char* receptNo16, int32_t* slAccessInterval, uint32_t* loginDownTick);
    int SendLiveMessage(AttestCallback callback, char loginKind, const char* loginServer16, const char* loginText16,
                        char* receptNo16, int32_t* slAccessInterval, uint32_t* loginDownTick, uint8_t* changed,
                        char* changeBlock1024);
    void SendCloseMessage(char loginKind, const char* loginServer16, const char* loginText16, const char* receptNo16);
    int WinSockAttestConnection(AttestCallback callback, uint8_t* record1564);

private:
    TQVcomLibrary() = default;
    struct Fns;
    Fns* fns_ = nullptr;
    QString error_;
};

// The market-data client's link to the loaded library.
class TQVcomLibraryLink : public QVcomLink {
public:
    int SendLiveMessage(AttestCallback callback, char loginKind, const char* loginServer16, const char* loginText16,
                        char* receptNo16, int32_t* interval, uint32_t* loginDownTick, uint8_t* changed,
                        char* changeBlock1024) override;
    int WinSockAttestConnection(AttestCallback callback, uint8_t* record) override;
    int LoginToServer(const QString& loginText) override;
};

// Loads the library from the program's folder (or `folder`) and hands it to the market-data
// client. False (and the client keeps its unbound link) when it cannot be loaded.
bool InstallQVcomLink(const QString& folder = QString());

} // namespace qv
