// The news button's request from the news block (handed to a stand-in reader that records its
// arguments) and the help page's address.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/ui/Companions.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/settings/Registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace qv {
namespace {

using namespace mainshelltest;

// Builds news blocks byte by byte and follows them through NewsButtonRequest, first to the
// request's fields and then through the main frame to the arguments a started reader receives.
// newsBlock puts a date in bytes 0 to 7, the head in byte 10, the body in 11 to 18 and the suffix
// in 19 to 22, without terminators, so a longer head would be overwritten by the body. The last
// test writes base addresses to the registry and checks the page address built from them.
TNewsBlock newsBlock(const char* head, const char* body, const char* suffix)
{
    TNewsBlock b;
    std::memcpy(b.b.data(), "20240105", 8);
    std::memcpy(b.b.data() + 10, head, std::strlen(head));
    std::memcpy(b.b.data() + 11, body, std::strlen(body));
    std::memcpy(b.b.data() + 19, suffix, std::strlen(suffix));
    return b;
}

// Number is read from head and body joined, Value from the suffix: "1" and "23456789" give
// 123456789, "0012" gives 12. Kind is 2 when neither head nor suffix is blank, whether or not the
// digits parse.
TEST(NewsButton, RequestFromTheNewsBlock)
{
    struct Case {
        const char *head, *body, *suffix;
        int kind, number, value;
    } cases[] = {
        {"1", "23456789", "0012", 2, 123456789, 12},
        {"0", "00000042", "0001", 2, 42, 1},
        {"1", "23456789", "    ", 0, 123456789, 0}, // blank suffix: no request
        {" ", "23456789", "0012", 0, 0, 12},        // blank head: no request, no number
        {"", "", "", 0, 0, 0},                      // empty block
        {"1", "2345678x", "12ab", 2, 0, 0},         // not numbers: 0, the kind stays
    };
    for (const Case& c : cases) {
        const TReaderRequest r = NewsButtonRequest(newsBlock(c.head, c.body, c.suffix));
        EXPECT_EQ(r.Kind, c.kind) << c.head << c.body << c.suffix;
        EXPECT_EQ(r.Number, c.number) << c.head << c.body << c.suffix;
        EXPECT_EQ(r.Value, c.value) << c.head << c.body << c.suffix;
    }
}

TEST(NewsButton, NewsItemAndBlankSuffixReachTheStartedReader)
{
    ensureApp();
    RegInfo = TRegInfo{};
    ReceptNo = QStringLiteral("100001");
    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("args.txt"));
    {
        QFile f(folder.filePath(QStringLiteral("qvreader")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes one argument per line to a .part file and renames it when complete, so
        // polling for args.txt cannot find a half-written list.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.toUtf8() + ".part' && mv '" +
                out.toUtf8() + ".part' '" + out.toUtf8() + "'\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    TQVMainFrame frame(folder.path());
    frame.OnReport = [](const QString&, const QString&, const QString&, int) {};
    // Removes the file after reading, so the next case cannot pick up the previous start's
    // arguments. A timeout returns an empty string, which fails the comparison.
    auto started = [&] {
        QFile r(out);
        if (!pumpUntil([&] { return r.exists(); }, 10000) || !r.open(QIODevice::ReadOnly))
            return QString();
        const QString args = QString::fromUtf8(r.readAll());
        r.close();
        QFile::remove(out);
        return args;
    };
    // The item is Number followed by Value padded to four digits: 123456789 and 12 become
    // news:1234567890012. With kind 0 the reader still starts, with ReceptNo alone.
    struct Case {
        TNewsBlock block;
        const char* args;
    } cases[] = {
        {newsBlock("1", "23456789", "0012"), "100001\nnews:1234567890012\n"},
        {newsBlock("1", "23456789", "    "), "100001\n"},
    };
    for (const Case& c : cases) {
        const TReaderRequest r = NewsButtonRequest(c.block);
        frame.ActivateNewsReader(r.Kind, r.Number, r.Value);
        EXPECT_EQ(started(), QString::fromLatin1(c.args));
    }
}

TEST(HelpButton, PageOfTheBaseAddressChosenByTheUserId)
{
    ensureApp();
    Registry& reg = Registry::currentUser();
    // One address ends in a slash and the other does not; both must yield exactly one slash before
    // qvhelp.
    reg.writeString(kMainKey, QStringLiteral("WebBaseAddress1"), QStringLiteral("https://one.example.jp/quorvel/"));
    reg.writeString(kMainKey, QStringLiteral("WebBaseAddress2"), QStringLiteral("https://two.example.jp/quorvel"));
    EXPECT_EQ(HelpPageUrl(QStringLiteral("1234")).toString(),
              QStringLiteral("https://one.example.jp/quorvel/qvhelp/help.html"));
    EXPECT_EQ(HelpPageUrl(QStringLiteral("abc")).toString(),
              QStringLiteral("https://two.example.jp/quorvel/qvhelp/help.html"));
    // A base address that is not https opens nothing.
    reg.writeString(kMainKey, QStringLiteral("WebBaseAddress2"), QStringLiteral("http://two.example.jp/quorvel/"));
    EXPECT_TRUE(HelpPageUrl(QStringLiteral("abc")).isEmpty());
    EXPECT_FALSE(QVHelpButtonClick(QStringLiteral("abc")));
    reg.writeString(kMainKey, QStringLiteral("WebBaseAddress1"), QStringLiteral("file:///etc/"));
    EXPECT_TRUE(HelpPageUrl(QStringLiteral("1")).isEmpty());
}

} // namespace
} // namespace qv
