#pragma once
// The stock search: finds stocks in the all-names table by code pattern, name part, or as lists of
// indices, futures and 225 options, and hands the chosen code to the window that opened it.

#include "core/protocol/StockSearch.h"
#include "platform/forms/BorderlessDialog.h"

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

struct TReplyTables;

class TStringGrid;

// Where a chosen code goes, per caller kind: 1 board, 2 stock-list registration, 3 chart window,
// 4 chart view, 5 settings dialog, 6 225 board, 7 company view, 9 the simulation's optimiser. The
// opener fills its own kind.
struct TSearchTarget {
    std::function<bool()> Busy;                    // the request family runs: hand-over does nothing
    std::function<void(const QString& code)> Take; // into the code box, then its Enter handling
};

class TSearchForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TSearchForm(const TReplyTables& tables, QWidget* parent = nullptr);

    int32_t CallerKind = 0;
    int32_t ChartWindowIndex = 0;
    std::array<TSearchTarget, 10> Targets;
    // The table searched (the all-names reply by default).
    std::span<const TCodeNameRec> Table;

    // QVSearch1Click with a mode (the search buttons' tags; 0 for Enter in a box).
    void Search(int mode);
    // SpeedButton1Click: hands the selected hit over.
    void HandOver();
    int HitCount() const { return hits_; }

    QLineEdit* CodeEdit = nullptr;
    QLineEdit* NameEdit = nullptr;
    QPushButton* QVSearch1 = nullptr;    // 検索, tag 0
    QPushButton* SpeedButton4 = nullptr; // 指数, tag 1
    QPushButton* SpeedButton5 = nullptr; // 先物, tag 2
    QPushButton* SpeedButton3 = nullptr; // 225ｵﾌﾟｼｮﾝ, tag 3
    QCheckBox* JknBox1 = nullptr;        // 東証
    QCheckBox* JknBox3 = nullptr;        // 名証
    QCheckBox* JknBox5 = nullptr;        // 東証貸借
    QCheckBox* JknBox0 = nullptr;        // 225採用
    QCheckBox* JknBox7 = nullptr;        // 名証貸借
    TStringGrid* StringGrid1 = nullptr;
    QPushButton* SpeedButton1 = nullptr; // ｾｯﾄ
    QPushButton* SpeedButton2 = nullptr; // 閉じる
    QLabel* Panel6 = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int hits_ = 0;
};

} // namespace qv
