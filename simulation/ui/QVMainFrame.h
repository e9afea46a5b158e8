#pragma once
// QVSmlton's main window TQVMainFrame: the server date, the optimiser's input panel, the progress
// panel with its stop button, the results of a sweep, the two timers and the WM_QV_DATAREADY
// dispatcher every data reply of the program passes through.

#include <QWidget>

#include <functional>

#include "core/QVSockRequest.h"
#include "platform/threads/WindowHandles.h"
#include "simulation/engine/Optimiser.h"
#include "simulation/engine/RankingIndex.h"
#include "simulation/engine/SimChartData.h"
#include "simulation/engine/SimSettings.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {
class TStringGrid;
class TTimer;
} // namespace qv

namespace qv::sim {

inline constexpr const char* kSimCaption = "Quorvel シミュレーションVersion 1.21";
inline constexpr const char* kSimApplicationTitle = "Quorvel シミュレーション[Version 1.21]";

// The period box's bar counts of a bar kind (the largest is 2000) and their unit.
std::array<int, 5> PeriodChoices(TBarKind kind);
QString PeriodUnit(TBarKind kind);
// The session index codes whose bars are asked without a limit.
bool IsUnlimitedCode(int32_t code);
// Shares per trading unit: the reply's unit, replaced for the index codes.
int32_t GetTradeUnit(int32_t code, int32_t replyUnit);

class TQVMainFrame : public QWidget, public MessageTarget, public MarketDataHost {
    Q_OBJECT
public:
    // dataFolder: where the ranking files go; download: the named-file download (0 = success).
    TQVMainFrame(TSimSettings& settings, const QString& dataFolder, QWidget* parent = nullptr);
    ~TQVMainFrame() override;

    WindowHandle Handle() const { return handle_; }
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
    ChartReplyTarget* ChartTarget(WindowHandle) override { return &chartData_; }
    void ShowMessage(const QString& title, const QString& line1, const QString& line2, int icon) override;

    // The message window; tests record instead.
    std::function<void(const QString& title, const QStringList& lines, int icon)> OnMessage;
    // The named-file download (set by the program start); without it no file is fetched.
    std::function<int(const QString&)> Download;

    // Menu bar
    QLabel* DateImage = nullptr;
    QLabel* HikeLbl01 = nullptr;
    QPushButton* JobEndBBtn = nullptr;
    // Optimiser input panel
    QWidget* Job01Pnl = nullptr;
    QLineEdit* ParaCodeEdit = nullptr;
    QComboBox* ParaMarketBox = nullptr;
    QComboBox* AshiCB = nullptr;
    QComboBox* ComboBox1 = nullptr; // period
    QComboBox* ComboBox2 = nullptr; // trade mode
    QPushButton* CanBtn = nullptr;
    // Progress panel
    QFrame* MsgPanel = nullptr;
    QLabel* MsjLabel = nullptr;
    QPushButton* Button4 = nullptr;
    // Results
    QWidget* JobSecPanel = nullptr;
    QLabel* SimSTLabel = nullptr;
    QLabel* SListLabel1_v = nullptr;
    QLabel* SListLabel2_v = nullptr;
    QLabel* SListLabel3_v = nullptr;
    QLabel* SListLabel4 = nullptr;
    QLabel* Ashi2 = nullptr;
    QLabel* NowLabel = nullptr;
    TStringGrid* IdxListGrid = nullptr;
    QPushButton* Button2 = nullptr; // back
    TTimer* Timer1 = nullptr;

    bool ClosingRequested = false;
    const TOptimiser& optimiser() const { return optimiser_; }
    const TReceiveErrorCounter& errorCounter() const { return errors_; }
    const TRankingIndex& rankingIndex() const { return ranking_; }

    void FormShow();
    void StartOptimalDiagnosis();
    void RunOptimalDiagnosis();
    void ShowJobPanel();
    void WMDataReady(int mode, int code);
    void DrawServerDate(int32_t date);
    bool GetIndexFile();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildControls();
    void fillPeriodBox();
    void message(const QString& title, const QStringList& lines, int icon = 2);
    void searchError(const QStringList& lines);
    void enableInput(bool on);
    void focusCode();
    void fillResults();
    void saveSettings();
    TBarKind barKind() const;

    TSimSettings& settings_;
    QString dataFolder_;
    WindowHandle handle_ = 0;
    bool shown_ = false;
    TSimChartData chartData_;
    TOptimiser optimiser_;
    TSimBars bars_;
    TReceiveErrorCounter errors_;
    TRankingIndex ranking_;
    bool running_ = false;
    // The last optimiser request: code number, market choice, 4-character code text.
    int32_t codeNumber_ = 0;
    int market_ = 0;
    QString codeText_;
};

} // namespace qv::sim
