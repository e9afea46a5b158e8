#pragma once
// The adviser's scripted trading day: twelve ready-made conditions (four of page A, eight of the
// market pages) whose result files the service rewrites every ten minutes from 09:00 to 11:30 and
// from 12:30 to 15:00. Hits, new marks, removals and the update stamps are pure functions of the
// seed, the synthetic market and the clock, so a test moves the day on with the clock line.
//
// Files (mode 20, "[ftm]Result/<name>*"): Index2.dat, ADV001.RSL … ADV012.RSL and the day's
// extraction history XKB0000000000ADV2.TIM; advice records (mode 75) for a code list.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "testserver/market/Market.h"

namespace qv::ts {

class AdviserDay {
public:
    explicit AdviserDay(Market& market) : market_(market) {}

    static constexpr int kConditions = 12;
    static QString conditionName(int c);
    static QString fileName(int c);
    // Update times of the day, hhmm.
    static const std::vector<int>& updateTimes();

    // The named result file, or nothing (unknown name, or before the first update).
    std::optional<QByteArray> resultFile(const QString& name);
    QByteArray index2();
    QByteArray conditionFile(int c, int slot);
    QByteArray history();
    // 100-byte advice records for code-list entries ("CCCCM").
    QByteArray adviceRecords(const QStringList& entries);

    // The update slot the clock has reached (-1 before the first update of the session day).
    int currentSlot();
    struct Hit {
        const Instrument* inst;
        bool isNew;
    };
    std::vector<Hit> hits(int c, int slot);

private:
    bool member(int c, const Instrument& inst, int slot) const;
    int32_t closeAt(const Instrument& inst, int secondsOfDay);

    Market& market_;
};

} // namespace qv::ts
