/*
 * Checks that each listed socket error number turns into its exact display text, Japanese ones
 * included.
 */
#include <gtest/gtest.h>

#include "screening/engine/SocketErrorText.h"

using namespace qv;

TEST(SocketErrorText, EveryCodeOfTheTable)
{
    // The literals are UTF-8 and are decoded before comparing. Codes 14, 107 and 108 expect the
    // general form, which carries the number itself in the brackets.
    const std::pair<int, const char*> cases[] = {
        {8, "SocketError [SocketTimeOut]"},      {9, "SocketError [ServerError]"},   {10, "SocketError [eeSend]"},
        {11, "SocketError [eeReceive]"},         {12, "SocketError [eeDisconnect]"}, {13, "[No Demand Data]"},
        {90, "SocketError [eeAccept]"},          {91, "SocketError [eeGeneral]"},    {97, "[ForcedTermination]"},
        {98, "SocketError [eeException]"},       {99, "SocketError [eeConnect]"},    {101, "受信タイムアウト [101]"},
        {10061, "接続が拒否されました [10061]"}, {14, "ClientSocketError [14]"},     {107, "ClientSocketError [107]"},
        {108, "ClientSocketError [108]"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(SocketErrorText(code), QString::fromUtf8(text)) << code;
}
