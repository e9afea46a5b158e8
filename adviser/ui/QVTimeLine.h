#pragma once
// The time-line window TTLForm ("抽出履歴"): the day's extraction events, newest first, each head
// expandable to its stock's earlier events, with the two filters and the display settings
// dialog TQVTLSettingForm ("抽出履歴 表示設定").

#include <QDialog>
#include <QWidget>

#include <functional>

#include "adviser/engine/AdviserFiles.h"
#include "adviser/engine/AdviserSettings.h"
#include "adviser/engine/TimeLine.h"
#include "platform/canvas/Rect.h"

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;

namespace qv {
class TStringGrid;
}

namespace qv::adv {

class TTLForm : public QWidget {
    Q_OBJECT
public:
    TTLForm(TRegInfo& settings, const ExtractHistoryTable& history, const TIndex2& index, bool debugMode = false,
            QWidget* parent = nullptr);

    // Builds the list from the history; false when a close request cancelled it.
    bool BuildTimeLine();
    void SetTimeLineFont(bool setDefaultHeight);
    bool IsOpen() const { return open_; }
    bool Building() const { return building_; }
    const TTimeLine& Lines() const { return tl_; }
    void ResetLineCount() { tl_.LineCount = 0; }

    TStringGrid* TimeLineGrid = nullptr;
    QComboBox* DisplayBox1 = nullptr;
    QComboBox* DisplayBox2 = nullptr;
    QPushButton* TLSettingBtn = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* TLBtn = nullptr;  // "受信", debug mode only
    QWidget* DebugPanel = nullptr; // CountPanel and the three lamps, debug mode only
    QLabel* CountPanel = nullptr;
    QLabel* Lamps[3] = {};
    QMenu* TLPopupMenu = nullptr;
    int HighlightedRow = 1;
    // Stock names by code text (the table of all names).
    std::function<QString(const QString&)> StockName;
    std::function<void()> OnClosed;
    // "受信": request the extraction-history file.
    std::function<void()> OnRequestHistory;
    // The font menus, handled by the main window with the same tags.
    std::function<void(int)> OnFontMenu;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void fillGrid();
    void drawCell(int col, int row, const TRect& rect, unsigned state);
    void toggleGroup(int row);
    QString conditionName(int no) const;
    void setLamp(int n, bool on);

    TRegInfo& settings_;
    const ExtractHistoryTable& history_;
    const TIndex2& index_;
    TTimeLine tl_;
    bool open_ = false;
    bool placed_ = false;
    bool building_ = false;
    bool cancel_ = false;
    int rowHeight_ = 18;
    bool debug_ = false;
    QAction* sizeItems_[5] = {};   // tags 5..1
    QAction* styleItems_[2] = {};  // 太字, 細字
    QAction* heightItems_[3] = {}; // 大, 中, 小
};

// The display settings: one row per condition of the list with its check picture.
class TQVTLSettingForm : public QDialog {
    Q_OBJECT
public:
    TQVTLSettingForm(TRegInfo& settings, const TIndex2& index, QWidget* parent = nullptr);
    TStringGrid* ItemsGrid = nullptr;
    QPushButton* AllButton = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    // Run when "更新" changed a flag (the time line rebuilds).
    std::function<void()> OnChanged;

private:
    void toggleItem(int row);

    TRegInfo& settings_;
};

} // namespace qv::adv
