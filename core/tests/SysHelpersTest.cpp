/*
 * Checks the small system helpers: login text, screen geometry, file replacement, registry reads,
 * web addresses and window lookup. Tests that touch files or settings work in a temporary
 * directory and point the helpers at it through the environment variables QV_SETTINGS_DIR and
 * QV_MACHINE_REGISTRY. Those variables belong to the whole process, so they are set before the
 * helpers are called and put back at the end. The pure calculations are run from tables of inputs
 * and wanted results.
 */
#include "core/system/SysHelpers.h"

#include "core/settings/RegInfo.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/CoreApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace qv;

namespace {

// The function returns void because ASSERT_TRUE needs it. A failed assertion leaves this helper
// but not the calling test. The file is flushed and closed when f goes out of scope, so a caller
// can read it straight away.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The marker text keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(SysHelpers, ScrambleFlipsTheLowestBit)
{
    // 'B' (0x42) and 'C' (0x43) differ in the lowest bit and so swap, '1' becomes '0' and '2'
    // becomes '3'. Flipping twice gives the text back, so one function serves both directions.
    EXPECT_EQ(ScrambleCredentials(QStringLiteral("BC12")), "CB03");
    EXPECT_EQ(ScrambleCredentials(ScrambleCredentials(QStringLiteral("BC12"))), "BC12");
    // \x01 with its lowest bit flipped is a zero character, so handling that stops at a terminator
    // would lose the end; the size check catches that.
    const QString mixed = QStringLiteral("ID:pw あ\x01");
    EXPECT_EQ(ScrambleCredentials(ScrambleCredentials(mixed)), mixed);
    EXPECT_EQ(ScrambleCredentials(mixed).size(), mixed.size());
}

TEST(SysHelpers, LoginTextParts)
{
    struct Case {
        const char* text;
        const char* id;
        const char* password;
    };
    // A ':' separates ID and password wherever it stands. Without one, an ID of digits ends after
    // eight characters and the rest is the password. Trailing blanks are not part of the password.
    const Case cases[] = {
        {"ABCDEFG:pass", "ABCDEFG", "pass"},
        {"ABCDEFG:pass    ", "ABCDEFG", "pass"},
        {"12345678pw", "12345678", "pw"},
        {"12345678", "12345678", ""},
        {"ABCDEFGHIJ", "ABCDEFGHIJ", ""}, // a letter ID without ':' carries no password
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const LoginParts p = SplitLoginText(QString::fromLatin1(c.text));
        EXPECT_EQ(p.id, QString::fromLatin1(c.id)) << c.text;
        EXPECT_EQ(p.password, QString::fromLatin1(c.password)) << c.text;
    }
}

TEST(SysHelpers, WorkAreaBesideTheTaskBar)
{
    struct Case {
        std::array<int, 4> bar;
        WorkArea area;
    };
    // The bar is given as left, top, right, bottom; the area as left, top, width, height. A bar at
    // the top ending at 30 leaves y = 31 and a height of 768 - 31 = 737, whereas a bar at the
    // bottom starting at 738 leaves the full 738. A bar with an edge outside the screen is ignored
    // and the whole screen is returned.
    const Case cases[] = {
        {{0, 0, 1024, 30}, {0, 31, 1024, 737}},   // top
        {{0, 738, 1024, 768}, {0, 0, 1024, 738}}, // bottom
        {{0, 0, 60, 768}, {61, 0, 963, 768}},     // left
        {{964, 0, 1024, 768}, {0, 0, 964, 768}},  // right
        {{0, 0, 1100, 30}, {0, 0, 1024, 768}},    // beyond the screen: none
        {{0, -5, 1024, 30}, {0, 0, 1024, 768}},   {{0, 800, 1024, 830}, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetWorkArea(c.bar[0], c.bar[1], c.bar[2], c.bar[3], 1024, 768), c.area)
            << c.bar[0] << "," << c.bar[1] << "," << c.bar[2] << "," << c.bar[3];
}

TEST(SysHelpers, UpdatedFilesReplaceTheirTargets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    // Only QVFTP.NEW waits: the updater stays, the library is replaced.
    writeFile(d.filePath("AUTOUPDATE.EXE"), "old updater");
    writeFile(d.filePath("QVFTP.DLL"), "old ftp");
    writeFile(d.filePath("QVFTP.NEW"), "new ftp");
    EXPECT_TRUE(SwapUpdatedFiles(dir.path()));
    EXPECT_EQ(readFile(d.filePath("AUTOUPDATE.EXE")), "old updater");
    EXPECT_EQ(readFile(d.filePath("QVFTP.DLL")), "new ftp");
    // The waiting file must be gone, or the same update would be applied again on the next call.
    EXPECT_FALSE(QFile::exists(d.filePath("QVFTP.NEW")));

    // Names in any case; a missing target is simply created.
    writeFile(d.filePath("AutoUpdate.new"), "new updater");
    QFile::remove(d.filePath("AUTOUPDATE.EXE"));
    EXPECT_TRUE(SwapUpdatedFiles(dir.path()));
    EXPECT_EQ(readFile(d.filePath("AUTOUPDATE.EXE")), "new updater");

    // A replacement that cannot happen leaves both files whole.
    writeFile(d.filePath("QVFTP.NEW"), "newer ftp");
    QFile::remove(d.filePath("QVFTP.DLL"));
    // A directory under the target's name stands in for a target that cannot be replaced.
    ASSERT_TRUE(d.mkdir("QVFTP.DLL"));
    EXPECT_FALSE(SwapUpdatedFiles(dir.path()));
    // The waiting file is kept on failure, so a later call can try again.
    EXPECT_EQ(readFile(d.filePath("QVFTP.NEW")), "newer ftp");
    EXPECT_TRUE(QFileInfo(d.filePath("QVFTP.DLL")).isDir());

    // A folder that does not exist has nothing waiting, which counts as success.
    EXPECT_TRUE(SwapUpdatedFiles(d.filePath("no-such-folder")));
}

TEST(SysHelpers, MachineStoreValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath("machine.reg");
    // Points the machine store at a file that does not exist, so the first reads find no key at
    // all.
    qputenv("QV_MACHINE_REGISTRY", QFile::encodeName(QDir(dir.path()).filePath("none.reg")));
    QString path = QStringLiteral("unchanged");
    // A missing key gives -1 and leaves the caller's string alone; a key without the value,
    // further down, gives 0 and empties it. Callers can tell the two apart by the result.
    EXPECT_EQ(ReadMeridianPath(path), -1);
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(ReadWindowsVersionName(), "");
    {
        // The block ends this Registry object before the helpers open the same file through the
        // environment variable.
        Registry machine(file);
        ASSERT_TRUE(machine.createKey(QStringLiteral("SOFTWARE\\DWL\\MERIDIAN\\1.00")));
        ASSERT_TRUE(machine.writeString(QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                                        QStringLiteral("ProductName"), QStringLiteral("Debian")));
    }
    qputenv("QV_MACHINE_REGISTRY", QFile::encodeName(file));
    EXPECT_EQ(ReadMeridianPath(path), 0);
    EXPECT_EQ(path, ""); // the key without the value
    EXPECT_EQ(ReadWindowsVersionName(), "Debian");
    {
        Registry machine(file);
        ASSERT_TRUE(machine.writeString(QStringLiteral("SOFTWARE\\DWL\\MERIDIAN\\1.00"), QStringLiteral("Path"),
                                        QStringLiteral("/opt/meridian")));
        ASSERT_TRUE(machine.writeString(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"),
                                        QStringLiteral("Version"), QStringLiteral("Windows 95")));
    }
    EXPECT_EQ(ReadMeridianPath(path), 0);
    EXPECT_EQ(path, "/opt/meridian");
    // ProductName is still "Debian" in the store, so the Version value takes precedence when both
    // exist; ProductName is the fallback.
    EXPECT_EQ(ReadWindowsVersionName(), "Windows 95");
    // The machine store is read-only through the wrappers.
    EXPECT_FALSE(RegWriteString(RegKey::openMachine(QStringLiteral("SOFTWARE\\DWL\\MERIDIAN\\1.00")),
                                QStringLiteral("Path"), QStringLiteral("/tmp")));
    // The temporary directory goes away with this test, so the variable must not keep pointing
    // into it.
    qunsetenv("QV_MACHINE_REGISTRY");
}

TEST(SysHelpers, OnlyWebAddressesOpen)
{
    // Every address here is refused, so the test starts no browser.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "", "relative/page.html", "ftp://host/x"})
        EXPECT_FALSE(OpenUrl(QString::fromLatin1(url), true)) << url;
}

// Unset, every address the programs use is on this machine: a fresh machine reaches no outside
// host. Only https, or http to this machine, leaves for the desktop's browser.
TEST(SysHelpers, WebAddressesDefaultToThisMachine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore at the end relies on that difference.
    const QByteArray oldStore = qgetenv("QV_SETTINGS_DIR");
    qputenv("QV_SETTINGS_DIR", dir.path().toLocal8Bit());
    // QHostAddress parses literal addresses and looks up no names, so a default of "localhost"
    // would fail here: the defaults have to be numeric.
    auto loopback = [](const QString& host) { return QHostAddress(host).isLoopback(); };
    for (int n : {0, 1}) {
        const QUrl base(WebBaseSetting(n));
        EXPECT_TRUE(loopback(base.host())) << base.toString().toStdString();
        EXPECT_TRUE(base.path().endsWith(QLatin1String("/quorvel/"))) << base.toString().toStdString();
    }
    const QUrl help(LoginHelpUrl());
    EXPECT_TRUE(loopback(help.host())) << help.toString().toStdString();
    EXPECT_TRUE(IsSafeWebUrl(help));
    EXPECT_TRUE(loopback(kDefaultLoginHost));
    for (const QString& h : kDefaultBalancerHosts)
        EXPECT_TRUE(loopback(h)) << h.toStdString();

    // A base address set without its final "/" gets one.
    Registry::currentUser().writeString(kMainKey, QStringLiteral("WebBaseAddress1"),
                                        QStringLiteral(" https://one.example/q "));
    // Index 0 reads the value numbered 1. Blanks around the address are dropped and the "/" is
    // added, without which the help path would run into the last part as "qsupport".
    EXPECT_EQ(WebBaseSetting(0), QStringLiteral("https://one.example/q/"));
    EXPECT_EQ(LoginHelpUrl(), QStringLiteral("https://one.example/q/support/login.html"));

    const std::pair<const char*, bool> urls[] = {
        {"https://www.example.jp/a", true}, {"http://127.0.0.1:7000/quorvel/", true},
        {"http://localhost/x", true},       {"http://[::1]:8080/", true},
        {"http://127.0.0.2/", true},        {"http://www.example.jp/a", false},
        {"http://10.0.0.5/", false},        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},      {"https:///nohost", false},
    };
    for (const auto& [url, safe] : urls)
        EXPECT_EQ(IsSafeWebUrl(QUrl(QString::fromLatin1(url))), safe) << url;
    if (oldStore.isNull())
        qunsetenv("QV_SETTINGS_DIR");
    else
        qputenv("QV_SETTINGS_DIR", oldStore);
}

TEST(SysHelpers, ChartWindowByHandle)
{
    testsupport::coreApp("qv_core_tests");
    QObject a, b, c;
    const WindowHandle ha = WindowHandles::registerWindow(&a);
    const WindowHandle hc = WindowHandles::registerWindow(&c);
    QObject* table[] = {nullptr, &a, &b, &a};
    std::span<QObject* const> windows(table);
    // Positions count from 1, so a at array index 1 gives 2, and the first of its two entries
    // wins. 0 means not found.
    EXPECT_EQ(FindChartWindowByHandle(windows, ha), 2);
    EXPECT_EQ(FindChartWindowByHandle(windows, hc), 0);
    // Handle 0 must not match the null entry in the first place.
    EXPECT_EQ(FindChartWindowByHandle(windows, 0), 0);
    WindowHandles::unregisterWindow(ha);
    EXPECT_EQ(FindChartWindowByHandle(windows, ha), 0); // a closed window's handle names nothing
}

TEST(SysHelpers, MainWindowPlacement)
{
    // A work area that starts at y = 31 shows that the default position uses the size alone: x =
    // 512 - 487 = 25 and y = 368 - 335 = 33, with no 31 added.
    const WorkArea wa{0, 31, 1024, 737};
    // Never saved: default size centred by the work area's size.
    EXPECT_EQ(ComputeMainWindowPlacement(-1, -1, -1, -1, 0, 1024, wa, {}),
              (MainWindowPlacement{(1024 / 2) - (975 / 2), (737 / 2) - (670 / 2), 975, 670, false, false}));
    // -1 for left and width is enough to count as never saved, and the maximised flag is then
    // ignored. An 800-wide screen gets the smaller default size, and y = 285 - 295 = -10 stays
    // negative, unlike a saved corner.
    EXPECT_EQ(ComputeMainWindowPlacement(-1, 5, -1, 5, 1, 800, WorkArea{0, 0, 800, 570}, {}),
              (MainWindowPlacement{5, -10, 790, 590, false, false}));
    // Saved bounds; negative corners become 0; maximised windows restore to the saved rectangle.
    EXPECT_EQ(ComputeMainWindowPlacement(-20, 40, 900, 600, 0, 1920, wa, {}),
              (MainWindowPlacement{0, 40, 900, 600, false, false}));
    // The last field depends on the system name: it is true for "Debian" and false for "Windows
    // 95" with otherwise saved, maximised bounds.
    EXPECT_EQ(ComputeMainWindowPlacement(10, -3, 900, 600, 1, 1920, wa, QStringLiteral("Debian")),
              (MainWindowPlacement{10, 0, 900, 600, true, true}));
    EXPECT_EQ(ComputeMainWindowPlacement(10, 20, 900, 600, 1, 1920, wa, QStringLiteral("Windows 95")),
              (MainWindowPlacement{10, 20, 900, 600, true, false}));
}

// The companions' settings loads read integers into fields of their own width: whatever cannot
// be the field's value (missing, a text, out of its range) keeps the default.
TEST(SysHelpers, RangedReadsKeepTheDefault)
{
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("store.reg")));
    const RegKey k = OpenRegKey(reg, QStringLiteral("SOFTWARE\\DWL\\TEST"));
    // Opening the key has created it, before any value is written.
    ASSERT_TRUE(reg.keyExists(k.path));
    RegWriteInteger(k, RegName("V", 1), 200);
    RegWriteInteger(k, RegName("V", 2), 300);
    RegWriteInteger(k, RegName("V", 3), -1);
    RegWriteString(k, RegName("V", 4), QStringLiteral("7"));
    struct Case {
        int n;
        int64_t lo, hi;
        int want; // the field after the read, from a default of 9
    } cases[] = {
        {1, 0, 255, 200}, {2, 0, 255, 9}, {3, 0, 255, 9}, {4, 0, 255, 9}, {5, 0, 255, 9}, {1, 0, 1, 9},
    };
    // V1 holds 200, V2 300, V3 -1, V4 a text, and V5 is never written. The last row reads V1 again
    // with a limit of 1, so the caller's range counts as well as the field's.
    for (const Case& c : cases) {
        uint8_t byte = 9;
        // Success is derived from the wanted value, which works because no row stores a 9.
        EXPECT_EQ(RegReadRanged(k, RegName("V", c.n), byte, c.lo, c.hi), c.want != 9) << c.n;
        EXPECT_EQ(byte, c.want) << c.n;
    }
    int8_t small = 5;
    // Without explicit bounds the field's own type sets the range, here -128 to 127. The int32_t
    // below therefore accepts the -1 that the range 0 to 255 refused.
    EXPECT_FALSE(RegReadRanged(k, QStringLiteral("V1"), small)) << "200 is no int8_t";
    EXPECT_EQ(small, 5);
    int32_t whole = 5;
    EXPECT_TRUE(RegReadRanged(k, QStringLiteral("V3"), whole));
    EXPECT_EQ(whole, -1);
}
