/*
 * Holds the texts of result codes and finds a row by its code.
 */
#include "core/vocabulary/ResultCode.h"

#include <algorithm>

namespace qv {

namespace {

// Success, LoginServerDown, NoData and ForcedEnd have no row, so FindResultText gives nullptr for
// them and callers must test for it.
constexpr TResultInfo kTexts[] = {
    {100, "サーバーとの接続に失敗しました.", true},
    {101, "受信タイムアウト", true},
    {102, "認証に失敗しました.", true},
    {103, "多重ログイン、もしくは認証に失敗した為データの取得ができません.", false},
    {104, "受信中ソケットエラーが発生しました.", true},
    {105, "正常に受信できませんでした.", true},
    {106, "要求銘柄数は０銘柄です.", true},
    {109, "ただいまメンテナンス中です.しばらくお待ちください.", false},
    {110, "受信バッファオーバーフロー", true},
    {255, "例外エラーが発生しました.", true},
    {10053, "ソフトウェアで接続がリセットされました", true},
    {10054, "ピアの側で接続がリセットされました", true},
    {10060, "接続が時間切れになりました", true},
    {10061, "接続が拒否されました", true},
    {10065, "ホストへの到達経路が存在しません.", true},
};

} // namespace

std::span<const TResultInfo> ResultTexts() { return kTexts; }

const TResultInfo* FindResultText(int code)
{
    // A search, because the codes jump from 110 to 255 and on to 10053.
    const auto it =
        std::find_if(std::begin(kTexts), std::end(kTexts), [code](const TResultInfo& r) { return r.Code == code; });
    return it == std::end(kTexts) ? nullptr : &*it;
}

} // namespace qv
