/*
 * Gives the main window helpers that need no window: the debug server table, the news line of a
 * block, and the file name of the alarm sound. AlarmSoundFile picks between the user's file and
 * BuiltInAlarmFile, which makes its WAVE on the first call. That file stays for the life of the
 * program, and later calls return the same name.
 */
#include "mainwin/ui/MainFrameShell.h"

#include "platform/settings/IniFile.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace qv {

int ReadDebugServerList(const QString& iniPath, TIPAddressInfoTable& table)
{
    for (IPAddressInfoRec& e : table)
        e = {};
    table[0].Label = QStringLiteral("default");
    const IniFile ini(iniPath);
    if (!ini.exists())
        return -1;
    int index = ini.ReadInteger(QStringLiteral("IP"), QStringLiteral("Index"), 0);
    if (index < 0 || index > 20)
        index = 0;
    for (int n = 1; n <= 20; ++n) {
        const QString value =
            ini.ReadString(QStringLiteral("IP"), QStringLiteral("IP%1").arg(n, 2, 10, QLatin1Char('0')), QString());
        // Only the first colon splits, so "a:b:c" gives label a and address b:c. Without a colon,
        // or with a blank label, the address is also the label.
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        const QString label = colon >= 0 ? value.left(colon) : value;
        const QString address = colon >= 0 ? value.mid(colon + 1) : value;
        table[size_t(n)].Address = address;
        table[size_t(n)].Label = label.trimmed().isEmpty() ? address : label;
    }
    return index;
}

QString NewsLineText(const TNewsBlock& block) { return block.text(24, kNewsBlockSize - 24).trimmed(); }

QString BuiltInAlarmFile()
{
    // Static because QTemporaryFile deletes its file when destroyed. It is set only after a full
    // write, so a failed call is tried afresh next time.
    static std::unique_ptr<QTemporaryFile> file;
    if (file)
        return file->fileName();
    auto f = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/qvalarm-XXXXXX.wav"));
    if (!f->open())
        return QString();
    const int rate = 22050, samples = rate * 3 / 10;
    QByteArray data(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const double freq = i < samples / 2 ? 880.0 : 1320.0;
        const auto v = static_cast<int16_t>(9000 * std::sin(2 * M_PI * freq * i / rate));
        qToLittleEndian<int16_t>(v, data.data() + 2 * i);
    }
    QByteArray h;
    auto u32 = [&h](uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        h.append(b, 4);
    };
    auto u16 = [&h](uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        h.append(b, 2);
    };
    h.append("RIFF");
    // 22050 * 3 / 10 = 6615 samples make 13230 data bytes; the 36 header bytes after this field
    // are added, giving 13266.
    u32(36 + static_cast<uint32_t>(data.size()));
    h.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    h.append("data");
    u32(static_cast<uint32_t>(data.size()));
    if (f->write(h) != h.size() || f->write(data) != data.size())
        return QString();
    f->flush();
    file = std::move(f);
    return file->fileName();
}

QString AlarmSoundFile(int soundDef, const QString& soundInfo)
{
    return soundDef == 1 || soundInfo.trimmed().isEmpty() ? BuiltInAlarmFile() : soundInfo;
}

} // namespace qv
