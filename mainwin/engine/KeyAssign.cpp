/*
 * Keeps the actions assigned to function keys with modifiers, loads and saves them, and supplies
 * the texts that show them. At the centre is a flat 480-byte table: loading fills it from the key
 * file and converts older numberings on the way, saving writes it behind a version word, and the
 * get and set functions handle one five-byte entry. The two conversions shift numbers in place, so
 * neither may run twice on the same table, and the first must precede the second. The name lists
 * double as the definition of the stored action numbers, since a slot's position is its number on
 * every page but the menu.
 */
#include "mainwin/engine/KeyAssign.h"

#include "core/vocabulary/ViewNo.h"
#include "platform/text/TextFile.h"

#include <QFile>
#include <QFileInfo>

namespace qv {

// Filled at static initialisation, whose order across source files is not fixed. An initialiser
// elsewhere that reads it too early could see zeros, which mean page 0, action 0 rather than
// "nothing assigned".
TKeyAssignTable KeyAssignTable = EmptyKeyTable();

TKeyAssignTable EmptyKeyTable()
{
    TKeyAssignTable t;
    t.fill(255);
    return t;
}

TKeyAction GetKeyAction(const TKeyAssignTable& t, int functionKey, int modifierSet)
{
    // The offset is not range-checked, so callers must pass a key of 1-12 and a set of 0-7. F2
    // with Ctrl (set 2) gives 40 + 10 = 50, bytes 50 to 54.
    const int o = KeyEntryOffset(functionKey, modifierSet);
    return {t[o], t[o + 1], t[o + 2], t[o + 3], t[o + 4]};
}

void SetKeyAction(TKeyAssignTable& t, int functionKey, int modifierSet, const TKeyAction& a)
{
    const int o = KeyEntryOffset(functionKey, modifierSet);
    t[o] = a.Page;
    t[o + 1] = a.Action;
    t[o + 2] = a.Number;
    t[o + 3] = a.Choice1;
    t[o + 4] = a.Choice2;
}

// Opens a gap at page 3, then one at action 3 of page 0 and one at action 6 of page 8. Unassigned
// entries (page 255) pass through unchanged.
void ConvertKeyTableA(TKeyAssignTable& t)
{
    for (int o = 0; o < kKeyTableBytes; o += 5) {
        uint8_t& page = t[o];
        uint8_t& action = t[o + 1];
        if (page != 255 && page >= 3)
            ++page;
        if (page == 0 && action >= 3)
            ++action;
        // Because page is a reference, this test sees the number already raised above: an entry
        // stored as page 7, action 6 becomes page 8, action 7.
        if (page == 8 && action >= 6)
            ++action;
    }
}

void ConvertKeyTableB(TKeyAssignTable& t)
{
    for (int o = 0; o < kKeyTableBytes; o += 5) {
        const uint8_t page = t[o];
        uint8_t& action = t[o + 1];
        uint8_t& c1 = t[o + 3];
        uint8_t& c2 = t[o + 4];
        // Actions 1 and up move by four while action 0 stays, which frees numbers 1-4. An
        // oldest-format entry {7, 6} leaves the first conversion as {8, 7} and ends here as {8,
        // 11}.
        if (page == 8 && action >= 1) {
            action = static_cast<uint8_t>(action + 4);
        } else if (page == 5) {
            action = static_cast<uint8_t>(action + 1);
            // The action has already been raised, so 1 here means a stored 0. The switch looks at
            // the old choice once, so a 1 that becomes 2 is not then carried on to 3.
            if (c1 == 0 && action == 1) {
                switch (c2) {
                case 1:
                    c2 = 2;
                    break;
                case 2:
                    c2 = 3;
                    break;
                case 3:
                    c2 = 5;
                    break;
                case 4:
                    c2 = 1;
                    break;
                case 5:
                    c2 = 6;
                    break;
                case 6:
                    c2 = 7;
                    break;
                case 7:
                    c2 = 8;
                    break;
                case 12:
                    c2 = 4;
                    break;
                case 13:
                    c2 = 9;
                    break;
                case 14:
                    c2 = 0;
                    break;
                case 15:
                    c2 = 12;
                    break;
                // These four choices have no counterpart in the new numbering. Both choices are
                // cleared, but the entry keeps its page and action.
                case 8:
                case 9:
                case 10:
                case 11:
                    c1 = 255;
                    c2 = 255;
                    break;
                default:
                    break;
                }
            }
        }
    }
}

KeyFileLoad LoadKeyAssign(const QString& path, TKeyAssignTable& t)
{
    // Clearing first means every early return below leaves a table without assignments instead of
    // the caller's previous contents.
    t = EmptyKeyTable();
    const QFileInfo info(path);
    if (!info.exists())
        return KeyFileLoad::Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return KeyFileLoad::Damaged;
    const qint64 size = info.size();
    // A file this small has no version word, so its size alone identifies the layout. It is not
    // rewritten, so the conversions run on each load until the table is saved in the current
    // format.
    if (size <= kKeyTableBytes) {
        const QByteArray b = f.read(kKeyTableBytes);
        if (b.size() != kKeyTableBytes)
            return KeyFileLoad::Damaged;
        std::copy(b.begin(), b.end(), t.begin());
        ConvertKeyTableA(t);
        ConvertKeyTableB(t);
        return KeyFileLoad::Oldest;
    }
    // 722 bytes is the largest layout, a version word plus 12 keys of 60 bytes. A 481-byte file
    // gets past the size test above and is rejected here.
    const QByteArray head = f.read(722);
    if (head.size() < kKeyFileBytes)
        return KeyFileLoad::Damaged;
    // The word is stored low byte first. The casts to uint8_t matter because 202 is 0xCA, which
    // would sign-extend to a negative number where char is signed.
    const uint16_t version =
        static_cast<uint16_t>(static_cast<uint8_t>(head[0]) | (static_cast<uint8_t>(head[1]) << 8));
    if (version >= kKeyFileVersion) {
        std::copy(head.begin() + 2, head.begin() + kKeyFileBytes, t.begin());
        return KeyFileLoad::Current;
    }
    // Version 201 keeps 60 bytes per key, of which the first 40 are the eight modifier sets used
    // here. Its action numbers are already current, so no conversion follows. The loop variable
    // hides the file f only inside the loop.
    if (version == 201) {
        if (head.size() < 722)
            return KeyFileLoad::Damaged;
        for (int f = 0; f < kFunctionKeys; ++f)
            std::copy(head.begin() + 2 + f * 60, head.begin() + 2 + f * 60 + 40, t.begin() + f * 40);
    } else {
        std::copy(head.begin() + 2, head.begin() + kKeyFileBytes, t.begin());
        ConvertKeyTableB(t);
    }
    // Closed before saving because the save replaces this same file, and Windows can refuse to
    // replace one that is still open. The result is Migrated whether or not the save succeeds, as
    // t already holds the converted table.
    f.close();
    SaveKeyAssign(path, t);
    return KeyFileLoad::Migrated;
}

bool SaveKeyAssign(const QString& path, const TKeyAssignTable& t)
{
    QByteArray b;
    b.reserve(kKeyFileBytes);
    b.append(static_cast<char>(kKeyFileVersion & 0xFF));
    b.append(static_cast<char>(kKeyFileVersion >> 8));
    b.append(reinterpret_cast<const char*>(t.data()), kKeyTableBytes);
    return writeFileAtomic(path, b).ok();
}

int32_t MapKeyAssignPage(int32_t value, int32_t direction)
{
    // The two tables are inverses of each other and must be changed together: view 7 maps to page
    // 3, and page 3 back to view 7. Values outside 0-7, such as page 8 or 255, come back
    // unchanged.
    static constexpr int toPage[8] = {0, 1, 2, 4, 5, 7, 6, 3};
    static constexpr int toView[8] = {0, 1, 2, 7, 3, 4, 6, 5};
    if (value < 0 || value > 7)
        return value;
    return direction == 1 ? toPage[value] : toView[value];
}

int KeyModifierSet(TShiftState shift)
{
    const bool s = shift & ssShift, c = shift & ssCtrl, a = shift & ssAlt;
    // Larger combinations are tested first. If Alt alone came earlier, Ctrl+Alt would be reported
    // as set 3 instead of 6.
    if (s && c && a)
        return 7;
    if (c && a)
        return 6;
    if (s && a)
        return 5;
    if (s && c)
        return 4;
    if (a)
        return 3;
    if (c)
        return 2;
    if (s)
        return 1;
    return 0;
}

int ShortcutTag(uint16_t virtualKey, TShiftState shift)
{
    if (virtualKey < VK_F1 || virtualKey > VK_F1 + 11)
        return 255;
    // The low four bits hold the modifier set and the bits above them the key number: Shift+F5
    // gives 1 + 5 * 16 = 81. The highest tag is 7 + 12 * 16 = 199, so 255 stays free for "no key".
    return KeyModifierSet(shift) + (virtualKey - VK_F1 + 1) * 16;
}

bool KeyPageRunsInView(int page, int view)
{
    // Pages 0 and 8 run in any view. An unassigned entry (page 255) falls to the default and runs
    // nowhere.
    switch (page) {
    case 0:
    case 8:
        return true;
    case 1:
        return IsBoardOrList(view);
    case 2:
        return view == TViewNo::Chart;
    case 3:
        return view == TViewNo::Company;
    case 4:
        return view == TViewNo::Ranking;
    case 5:
        return view == TViewNo::Market;
    case 6:
        return view == TViewNo::Board225;
    case 7:
        return view == TViewNo::Info;
    default:
        return false;
    }
}

namespace {

const char* const kPageNames[kKeyPages] = {"メニュー", "ボード・一覧表示", "チャート", "企業情報", "ランキング",
                                           "市況一覧", "２２５ボード",     "お知らせ", "共通設定"};

// Slot order as the action list shows it.
const std::vector<std::vector<const char*>>& actionNames()
{
    // Outside the menu page a name's index is also the action number kept in the key file.
    // Inserting or reordering names there changes what saved assignments mean, while appending
    // does not.
    static const std::vector<std::vector<const char*>> names = {
        {"ボード", "一覧表示", "チャート", "企業情報", "ランキング", "市況一覧", "２２５ボード", "お知らせ",
         "スクリーニング", "ビューア", "ニュース", "シミュレーション", "設定", "終了"},
        {"登録番号切り替え", "選択銘柄消去", "全銘柄消去", "板/詳細/約定表示切り替え※ボード",
         "板/詳細/約定全銘柄表示切り替え※ボード", "登録"},
        {"登録条件切り替え",
         "市場変更 優先市場",
         "市場変更 東証市場",
         "市場変更 大証市場",
         "市場変更 名証市場",
         "自動更新On・Off",
         "権利落ち修正On・Off",
         "高安値数値表示On・Off",
         "直近値表示On・Off",
         "気配値表示On・Off※ティック",
         "最高安ライン表示On・Off※ティック",
         "前日終値ライン表示On・Off※ティック",
         "ＶＷａｐライン表示On・Off※ティック",
         "次銘柄",
         "前銘柄",
         "板・約定情報表示On・Off",
         "詳細情報表示On・Off",
         "売買識別表示On・Off",
         "網掛け表示On・Off",
         "株価トレンド 気配値表示On・Off※ティック",
         "株価/ライン/指標トレンド切り替え",
         "目盛ライン表示On・Off",
         "期間ライン表示On・Off",
         "右空け設定",
         "スライダー表示",
         "期間変更大 ※ﾃｨｯｸ・分足は分変更",
         "期間変更小 ※ﾃｨｯｸ・分足は分変更",
         "登録"},
        {"決算グラフ切り替え(単独←・→連結)", "登録"},
        {"市場＋項目の組み合わせ実行", "自動更新On・Off"},
        {"マーケット市況＋項目の組み合わせ実行", "個別株市況＋市況＋市場の組み合わせ実行", "自動更新On・Off"},
        {"登録番号切り替え", "日経２２５種銘柄表示", "登録"},
        {"戻る", "進む", "中止", "更新", "ホーム", "オートアップデート"},
        {"新しいウィンドウでティック表示", "新しいウィンドウで分足表示", "新しいウィンドウで日足表示",
         "新しいウィンドウで週足表示", "新しいウィンドウで月足表示", "ティック表示", "分足表示", "日足表示", "週足表示",
         "月足表示", "企業情報表示", "ホームページ表示", "アラーム停止", "印刷", "プリンター設定", "マージン設定",
         "新しいウィンドウ切り替え", "関連ニュース表示"},
    };
    return names;
}

// Menu page: slots 9-11 store 11-13, slots 12-13 store 9-10.
constexpr int kMenuSlotToAction[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 9, 10};

} // namespace

QString KeyPageName(int page)
{
    return page >= 0 && page < kKeyPages ? QString::fromUtf8(kPageNames[page]) : QString();
}

QString KeyActionName(int page, int slot)
{
    if (page < 0 || page >= kKeyPages || slot < 0)
        return {};
    const auto& list = actionNames()[page];
    return slot < static_cast<int>(list.size()) ? QString::fromUtf8(list[slot]) : QString();
}

int KeyActionOfSlot(int page, int slot)
{
    // An empty name covers a bad page and a bad slot alike, and it is also the bounds check for
    // the menu mapping. That mapping therefore needs an entry for every name on the menu page.
    if (KeyActionName(page, slot).isEmpty())
        return -1;
    return page == 0 ? kMenuSlotToAction[slot] : slot;
}

int KeySlotOfAction(int page, int action)
{
    if (page < 0 || page >= kKeyPages)
        return -1;
    const int slotCount = static_cast<int>(actionNames()[page].size());
    // Searching through the forward mapping keeps both directions consistent: on page 0, action 11
    // is found at slot 9. An unassigned action of 255 matches nothing and gives -1.
    for (int s = 0; s < slotCount; ++s)
        if (KeyActionOfSlot(page, s) == action)
            return s;
    return -1;
}

QString KeyAssignPrefix(int modifierSet)
{
    static const char* const p[kModifierSets] = {"",         "[S]+",     "[C]+",     "[A]+",
                                                 "[S]+[C]+", "[S]+[A]+", "[C]+[A]+", "[S]+[C]+[A]+"};
    return modifierSet >= 0 && modifierSet < kModifierSets ? QString::fromLatin1(p[modifierSet]) : QString();
}

QString KeyFunctionMark(int functionKey)
{
    static const char* const digits[9] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
    if (functionKey >= 1 && functionKey <= 9)
        return QStringLiteral("Ｆ") + QString::fromUtf8(digits[functionKey - 1]);
    // Keys 10-12 use ordinary digits after the full-width letter. The number is not range-checked.
    return QStringLiteral("Ｆ") + QString::number(functionKey);
}

QString KeySelectorText(int index)
{
    if (index < 0 || index >= kFunctionKeys * kModifierSets)
        return {};
    static const char* const mods[kModifierSets] = {"",
                                                    "[Shift]＋",
                                                    "[Ctrl]＋",
                                                    "[Alt]＋",
                                                    "[Shift]＋[Ctrl]＋",
                                                    "[Shift]＋[Alt]＋",
                                                    "[Ctrl]＋[Alt]＋",
                                                    "[Shift]＋[Ctrl]＋[Alt]＋"};
    // The index runs through all twelve keys of one set before the next: 13 is set 1, key 2, shown
    // as "[Shift]＋[Ｆ２]". The prefixes contain a full-width plus, so they need UTF-8 decoding.
    return QString::fromUtf8(mods[index / 12]) + u'[' + KeyFunctionMark(index % 12 + 1) + u']';
}

} // namespace qv
