/*
 * Checks the notice shown when a chart has no data, in two separate steps: the wording of the
 * caption, and the decision whether a reply calls for the notice at all. Both are driven by the
 * receive mode and the session kind, with one table row per case.
 */
#include "mainwin/engine/NoDataNotice.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(NoDataNotice, CaptionTextsByModeMarketAndSession)
{
    // Session kind 3 turns to the night wording at session byte 22, kind 8 at 23. Codes that are
    // not stocks show 優先 whatever the market, and so does a stock under session kind 7. Mode 82
    // names no market.
    struct C {
        const char* code;
        bool stock;
        int market, mode, sessionKind, sessionByte;
        const char* caption;
    } cases[] = {
        {"7203", true, 1, 186, 0, 0, "7203[東証] 指定  日足データはありません　"},
        {"7203", true, 0, 187, 0, 0, "7203[優先] 指定  週足データはありません　"},
        {"7203", true, 3, 188, 0, 0, "7203[名証] 指定  月足データはありません　"},
        {"7203", true, 6, 112, 0, 0, "7203[福証] 指定  分足データはありません　"},
        {"7203", true, 8, 110, 0, 0, "7203[札証] 指定  ティックデータはありません　"},
        {"7203", true, 2, 82, 0, 0, "7203  表示データはありません  "},
        {"0101", false, 1, 111, 3, 22, "0101[優先] 指定  夜間のティックデータはありません　"},
        {"0101", false, 1, 111, 3, 21, "0101[優先] 指定  ティックデータはありません　"},
        {"0850", false, 8, 110, 8, 23, "0850[優先] 指定  夜間のティックデータはありません　"},
        {"0850", false, 8, 110, 8, 22, "0850[優先] 指定  ティックデータはありません　"},
        {"7203", true, 1, 114, 7, 0, "7203[優先] 指定  表示データはありません  "},
    };
    // Captions are compared exactly, so the trailing blanks count: a full-width one after some
    // texts, two plain ones after others.
    for (const C& c : cases)
        EXPECT_EQ(ChartNoDataCaption(QString::fromUtf8(c.code), c.stock, c.market, RecvModeOf(c.mode), c.sessionKind,
                                     c.sessionByte),
                  QString::fromUtf8(c.caption))
            << c.code << " " << c.mode;
}

TEST(NoDataNotice, WhichRepliesShowTheNotice)
{
    struct C {
        int mode, result, ticks, dataMarket, choice, sessionKind;
        bool notice;
    } cases[] = {
        {110, 0, 0, 1, 1, 0, true},                                // tick reply without a tick
        {110, 107, 5, 1, 1, 0, false},                             // no new tick, but the chart holds ticks
        {186, 107, 0, 1, 1, 0, true},                              // no data
        {186, 0, 0, 1, 1, 0, false},   {186, 0, 0, 0, 1, 0, true}, // data of another market than asked for
        {186, 0, 0, 0, 255, 0, false},                             // any market
        {112, 0, 0, 0, 2, 3, false},                               // session variants carry their own market
        {112, 0, 0, 0, 7, 7, false},   {112, 0, 0, 0, 8, 8, false},
    };
    for (const C& c : cases)
        EXPECT_EQ(ChartReplyShowsNoData(RecvModeOf(c.mode), c.result, c.ticks, c.dataMarket, c.choice, c.sessionKind),
                  c.notice)
            << c.mode << " " << c.result << " " << c.dataMarket << "/" << c.choice;
}
