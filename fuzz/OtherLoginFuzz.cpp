// The other product's stored login file (DATA/USER_ID.DAT under the folder the machine store
// names), read at login to fill the ID and password boxes: at most 16 characters of its first
// line, and the login text made of its two halves is 16 bytes as sent.
//
// Input: the file's bytes.
#include "core/login/AttestLogin.h"
#include "fuzz/FuzzFiles.h"
#include "platform/settings/Registry.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString file = [] {
        const QString folder = fuzz::workFile(QStringLiteral("meridian"));
        QDir().mkpath(folder + QStringLiteral("/DATA"));
        const QString store = fuzz::workFile(QStringLiteral("machine.reg"));
        {
            Registry machine(store);
            check(machine.writeString(QStringLiteral("SOFTWARE\\DWL\\MERIDIAN\\1.00"), QStringLiteral("Path"), folder),
                  "cannot write the machine store");
        }
        qputenv("QV_MACHINE_REGISTRY", QFile::encodeName(store));
        return folder + QStringLiteral("/DATA/USER_ID.DAT");
    }();
    fuzz::writeBytes(file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    bool opened = false;
    const QString login = ReadOtherProductLogin(&opened);
    check(opened, "the file was not opened");
    check(login.size() <= 16, "more than 16 characters");
    check(!login.contains(u'\n'), "more than the first line");
    const QString id = login.left(8).trimmed();
    const QString password = login.mid(8, 8).trimmed();
    check(LoginText16(MakeLoginText(id, password)).size() == 16, "the login text is not 16 bytes");
    return 0;
}
