#pragma once
// The result viewer's files, generated from the market and its clock: CPSTATE.DAT (business date
// and a state that moves through the day), XKVCalendar.dat (trading days, newest first),
// XKVIndex11-18/21-28.dat (categories and conditions with explanations and picture numbers) and
// the result files XKB0000<nnnn><tt>.RSL of each condition, computed by simple rules of the
// server's own: type 00 for group 1 (the day so far at the clock once it trades), 11 after the
// morning session and 12 after the close for group 2. The condition-list page "xkviewer/" links to them with "page:" addresses.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv::ts {

class Market;

class ViewerFiles {
public:
    explicit ViewerFiles(Market& market) : market_(market) {}
    // The named file, or nullopt when the name is not one of the viewer's.
    std::optional<QByteArray> file(const QString& name);
    // The condition-list page.
    QByteArray listPage();
    // 0 before the morning session ends, 1 after it, 2 after the close.
    int businessState();
    // Condition numbers: group 1 from 1000, group 2 from 2000 (tab * 100 + category * 10 + k).
    static int conditionNumber(int group, int tab, int category, int k);

private:
    QByteArray cpstate();
    QByteArray calendar();
    QByteArray index(int n);
    std::optional<QByteArray> result(int number, int type);
    Market& market_;
};

} // namespace qv::ts
