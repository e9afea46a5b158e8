#include "core/login/QVcomLink.h"

#include "core/login/AttestLogin.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace qv {

namespace {

constexpr int kUnexpected = 255;
constexpr int32_t kHigh16 = 15;
constexpr int32_t kHighBlock = 1023;

using GetVersionFn = uint16_t (*)();
using CheckLoginIDFn = int32_t (*)(AttestCallback, char, int32_t, const char*, int32_t, const char*, int32_t, char*,
                                   int32_t, int32_t*, uint32_t*);
using SendLiveMessageFn = int32_t (*)(AttestCallback, char, const char*, int32_t, const char*, int32_t, char*, int32_t,
                                      int32_t*, uint32_t*, uint8_t*, char*, int32_t);
using SendCloseMessageFn = int32_t (*)(char, const char*, int32_t, const char*, int32_t, const char*, int32_t);
using AttestFn = int32_t (*)(AttestCallback, uint8_t*);

} // namespace

struct TQVcomLibrary::Fns {
    QLibrary lib;
    GetVersionFn getVersion = nullptr;
    CheckLoginIDFn checkLoginID = nullptr;
    SendLiveMessageFn sendLiveMessage = nullptr;
    SendCloseMessageFn sendCloseMessage = nullptr;
    AttestFn winSockAttestConnection = nullptr;
};

TQVcomLibrary& TQVcomLibrary::instance()
{
    static TQVcomLibrary* lib = new TQVcomLibrary; // stays loaded until the process ends
    return *lib;
}

QString TQVcomLibrary::LibraryPath(const QString& folder)
{
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    return QDir(dir).absoluteFilePath(QStringLiteral("libQVcom.so"));
}

bool TQVcomLibrary::IsLoaded() const { return fns_ != nullptr; }

bool TQVcomLibrary::Load(const QString& folder)
{
    if (fns_)
        return true;
    const QString path = LibraryPath(folder);
    if (!QDir::isAbsolutePath(path)) {
        error_ = QStringLiteral("not an absolute path: ") + path;
        return false;
    }
    auto* f = new Fns;
    f->lib.setFileName(path);
    if (!f->lib.load()) {
        error_ = f->lib.errorString();
        delete f;
        return false;
    }
    f->getVersion = reinterpret_cast<GetVersionFn>(f->lib.resolve("GetVersion"));
    f->checkLoginID = reinterpret_cast<CheckLoginIDFn>(f->lib.resolve("CheckLoginID"));
    f->sendLiveMessage = reinterpret_cast<SendLiveMessageFn>(f->lib.resolve("SendLiveMessage"));
    f->sendCloseMessage = reinterpret_cast<SendCloseMessageFn>(f->lib.resolve("SendCloseMessage"));
    f->winSockAttestConnection = reinterpret_cast<AttestFn>(f->lib.resolve("WinSockAttestConnection"));
    if (!f->getVersion || !f->checkLoginID || !f->sendLiveMessage || !f->sendCloseMessage ||
        !f->winSockAttestConnection) {
        error_ = QStringLiteral("an export is missing from ") + path;
        f->lib.unload();
        delete f;
        return false;
    }
    error_.clear();
    fns_ = f;
    return true;
}

int TQVcomLibrary::GetVersion() { return fns_ ? fns_->getVersion() : 0; }

int TQVcomLibrary::CheckLoginID(AttestCallback callback, char loginKind, int programNo, const char* loginServer16,
                                const char* loginText16, char* receptNo16, int32_t* slAccessInterval,
                                uint32_t* loginDownTick)
{
    if (!fns_)
        return kUnexpected;
    return fns_->checkLoginID(callback, loginKind, programNo, loginServer16, kHigh16, loginText16, kHigh16, receptNo16,
                              kHigh16, slAccessInterval, loginDownTick);
}

int TQVcomLibrary::SendLiveMessage(AttestCallback callback, char loginKind, const char* loginServer16,
                                   const char* loginText16, char* receptNo16, int32_t* slAccessInterval,
                                   uint32_t* loginDownTick, uint8_t* changed, char* changeBlock1024)
{
    if (!fns_)
        return kUnexpected;
    return fns_->sendLiveMessage(callback, loginKind, loginServer16, kHigh16, loginText16, kHigh16, receptNo16, kHigh16,
                                 slAccessInterval, loginDownTick, changed, changeBlock1024, kHighBlock);
}

void TQVcomLibrary::SendCloseMessage(char loginKind, const char* loginServer16, const char* loginText16,
                                     const char* receptNo16)
{
    if (fns_)
        fns_->sendCloseMessage(loginKind, loginServer16, kHigh16, loginText16, kHigh16, receptNo16, kHigh16);
}

int TQVcomLibrary::WinSockAttestConnection(AttestCallback callback, uint8_t* record1564)
{
    if (!fns_)
        return kUnexpected;
    return fns_->winSockAttestConnection(callback, record1564);
}

int TQVcomLibraryLink::SendLiveMessage(AttestCallback callback, char loginKind, const char* loginServer16,
                                       const char* loginText16, char* receptNo16, int32_t* interval,
                                       uint32_t* loginDownTick, uint8_t* changed, char* changeBlock1024)
{
    return TQVcomLibrary::instance().SendLiveMessage(callback, loginKind, loginServer16, loginText16, receptNo16,
                                                     interval, loginDownTick, changed, changeBlock1024);
}

int TQVcomLibraryLink::WinSockAttestConnection(AttestCallback callback, uint8_t* record)
{
    return TQVcomLibrary::instance().WinSockAttestConnection(callback, record);
}

int TQVcomLibraryLink::LoginToServer(const QString& loginText)
{
    return qv::LoginToServer(CompleteLoginText(loginText));
}

bool InstallQVcomLink(const QString& folder)
{
    if (!TQVcomLibrary::instance().Load(folder))
        return false;
    static TQVcomLibraryLink link;
    SetQVcomLink(&link);
    return true;
}

} // namespace qv
