/*
 * Checks the table that assigns actions to twelve function keys under eight modifier sets, and the
 * file that stores it. The first test pins down how a key press becomes a tag and a byte offset.
 * The next two write key files in older layouts to a temporary folder, load them, and compare the
 * returned state, the table and the bytes left on disk. The last one covers the page, view and
 * slot numberings and their texts.
 */
#include "mainwin/engine/KeyAssign.h"

#include <QFile>
#include <QTemporaryDir>

#include "platform/tests/core/TestFiles.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

using test::readAll;

// Builds a key file image: the version word, low byte first, then the raw table. Version 200
// starts with C8 00.
QByteArray versioned(uint16_t version, const TKeyAssignTable& t)
{
    QByteArray b;
    b.append(static_cast<char>(version & 0xFF));
    b.append(static_cast<char>(version >> 8));
    b.append(reinterpret_cast<const char*>(t.data()), kKeyTableBytes);
    return b;
}

} // namespace

TEST(KeyAssign, ShiftCtrlF5TagAndEntryOffset)
{
    // The tag is 16 * function key number + modifier set, so F5 with Shift and Ctrl gives 5 * 16 +
    // 4 = 84. With 8 entries of 5 bytes per key, the offset is (5 - 1) * 40 + 4 * 5 = 180.
    EXPECT_EQ(ShortcutTag(VK_F1 + 4, ssShift | ssCtrl), 84);
    EXPECT_EQ(KeyEntryOffset(84 / 16, 84 % 16), 180);
    struct Case {
        TShiftState shift;
        int set;
    };
    const Case cases[] = {{0, 0},
                          {ssShift, 1},
                          {ssCtrl, 2},
                          {ssAlt, 3},
                          {ssShift | ssCtrl, 4},
                          {ssShift | ssAlt, 5},
                          {ssCtrl | ssAlt, 6},
                          {ssShift | ssCtrl | ssAlt, 7}};
    // The extra ssLeft bit must not change the set.
    for (const Case& c : cases)
        EXPECT_EQ(KeyModifierSet(c.shift | ssLeft), c.set);
    EXPECT_EQ(ShortcutTag(VK_F1 + 11, 0), 12 * 16);
    EXPECT_EQ(ShortcutTag(VK_UP, ssShift), 255);

    TKeyAssignTable t = EmptyKeyTable();
    SetKeyAction(t, 5, 4, {2, 13, 255, 255, 255});
    EXPECT_EQ(t[180], 2);
    EXPECT_EQ(t[181], 13);
    EXPECT_EQ(GetKeyAction(t, 5, 4), (TKeyAction{2, 13, 255, 255, 255}));
}

TEST(KeyAssign, Version200FileIsConvertedAndRewritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kKeyFileName);
    TKeyAssignTable t = EmptyKeyTable();
    // Conversion depends on the page: on page 5 action 0 becomes 1 and a last byte of 3 becomes 5,
    // while a last byte of 9 leaves the last three bytes at 255. On page 8 action 2 becomes 6, but
    // action 0 stays.
    SetKeyAction(t, 1, 0, {5, 0, 255, 0, 3});
    SetKeyAction(t, 2, 0, {5, 0, 255, 0, 9});
    SetKeyAction(t, 3, 1, {8, 2, 1, 2, 3});
    SetKeyAction(t, 4, 2, {8, 0, 1, 2, 3});
    test::writeBytes(path, versioned(200, t));

    TKeyAssignTable got;
    EXPECT_EQ(LoadKeyAssign(path, got), KeyFileLoad::Migrated);
    EXPECT_EQ(GetKeyAction(got, 1, 0), (TKeyAction{5, 1, 255, 0, 5}));
    EXPECT_EQ(GetKeyAction(got, 2, 0), (TKeyAction{5, 1, 255, 255, 255}));
    EXPECT_EQ(GetKeyAction(got, 3, 1), (TKeyAction{8, 6, 1, 2, 3}));
    EXPECT_EQ(GetKeyAction(got, 4, 2), (TKeyAction{8, 0, 1, 2, 3}));
    EXPECT_EQ(GetKeyAction(got, 12, 7), TKeyAction{});

    const QByteArray file = readAll(path);
    ASSERT_EQ(file.size(), 482);
    // The rewritten file carries version 202 (CA 00), which is why the second load below reports
    // Current and converts nothing again.
    EXPECT_EQ(static_cast<uint8_t>(file[0]), 0xCA);
    EXPECT_EQ(static_cast<uint8_t>(file[1]), 0x00);
    EXPECT_EQ(file.mid(2), QByteArray(reinterpret_cast<const char*>(got.data()), kKeyTableBytes));

    TKeyAssignTable again;
    EXPECT_EQ(LoadKeyAssign(path, again), KeyFileLoad::Current);
    EXPECT_EQ(again, got);
}

TEST(KeyAssign, OlderLayouts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kKeyFileName);

    // Oldest: no version word, converted in memory only.
    TKeyAssignTable oldest = EmptyKeyTable();
    SetKeyAction(oldest, 1, 0, {7, 6, 255, 255, 255});
    SetKeyAction(oldest, 1, 1, {0, 3, 255, 255, 255});
    SetKeyAction(oldest, 1, 2, {2, 3, 255, 255, 255});
    const QByteArray raw(reinterpret_cast<const char*>(oldest.data()), kKeyTableBytes);
    test::writeBytes(path, raw);
    TKeyAssignTable got;
    EXPECT_EQ(LoadKeyAssign(path, got), KeyFileLoad::Oldest);
    EXPECT_EQ(GetKeyAction(got, 1, 0).Page, 8);
    EXPECT_EQ(GetKeyAction(got, 1, 0).Action, 11);
    EXPECT_EQ(GetKeyAction(got, 1, 1).Action, 4);
    EXPECT_EQ(GetKeyAction(got, 1, 2), (TKeyAction{2, 3, 255, 255, 255}));
    EXPECT_EQ(readAll(path), raw);

    // Version 201: 60-byte blocks of which the first 40 count.
    QByteArray v201("\xC9\x00", 2);
    // The action byte holds the key number, so reading 12 back at F12 proves that the blocks are
    // stepped through by 60 bytes while 8 * 5 = 40 are taken.
    for (int f = 1; f <= 12; ++f) {
        QByteArray block(60, '\xFF');
        block[0] = 2;
        block[1] = static_cast<char>(f);
        block[40] = 1; // unused fifth-plus entries
        v201 += block;
    }
    test::writeBytes(path, v201);
    EXPECT_EQ(LoadKeyAssign(path, got), KeyFileLoad::Migrated);
    EXPECT_EQ(GetKeyAction(got, 12, 0), (TKeyAction{2, 12, 255, 255, 255}));
    EXPECT_EQ(GetKeyAction(got, 12, 7), TKeyAction{});
    EXPECT_EQ(readAll(path).size(), 482);

    // Too short for its layout: no assignments, file kept.
    const QByteArray shortV201 = v201.left(600);
    test::writeBytes(path, shortV201);
    EXPECT_EQ(LoadKeyAssign(path, got), KeyFileLoad::Damaged);
    // The table still held the assignments of the previous load, so this also shows that a failed
    // load clears it.
    EXPECT_EQ(got, EmptyKeyTable());
    EXPECT_EQ(readAll(path), shortV201);

    QFile::remove(path);
    EXPECT_EQ(LoadKeyAssign(path, got), KeyFileLoad::Missing);
    EXPECT_EQ(got, EmptyKeyTable());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(KeyAssign, PagesViewsAndNames)
{
    const int views[8] = {0, 1, 2, 7, 3, 4, 6, 5}; // page order -> view
    for (int page = 0; page < 8; ++page) {
        // Mode 2 turns a page into a view and mode 1 turns it back: page 3 gives view 7, and view
        // 7 gives page 3.
        EXPECT_EQ(MapKeyAssignPage(page, 2), views[page]);
        EXPECT_EQ(MapKeyAssignPage(views[page], 1), page);
    }
    EXPECT_EQ(MapKeyAssignPage(9, 1), 9);
    EXPECT_TRUE(KeyPageRunsInView(2, 2));
    EXPECT_FALSE(KeyPageRunsInView(2, 0));
    EXPECT_TRUE(KeyPageRunsInView(1, 1));
    EXPECT_TRUE(KeyPageRunsInView(8, 5));
    EXPECT_FALSE(KeyPageRunsInView(255, 0));

    EXPECT_EQ(KeyActionName(0, 12), QStringLiteral("設定"));
    EXPECT_EQ(KeyActionOfSlot(0, 12), 9);
    EXPECT_EQ(KeyActionOfSlot(0, 9), 11);
    EXPECT_EQ(KeySlotOfAction(0, 10), 13);
    EXPECT_EQ(KeyActionName(2, 13), QStringLiteral("次銘柄"));
    EXPECT_EQ(KeyActionName(8, 17), QStringLiteral("関連ニュース表示"));
    EXPECT_EQ(KeyActionOfSlot(3, 2), -1);
    EXPECT_EQ(KeySelectorText(0), QStringLiteral("[Ｆ１]"));
    // The index is 12 * modifier set + key index: 95 is set 7, index 11.
    EXPECT_EQ(KeySelectorText(12 * 7 + 11), QStringLiteral("[Shift]＋[Ctrl]＋[Alt]＋[Ｆ12]"));
    EXPECT_EQ(KeyAssignPrefix(4), "[S]+[C]+");
}
