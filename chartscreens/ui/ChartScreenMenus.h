#pragma once
// The chart screen's display menus and outputs: the display toggles and colour schemes of the
// chart popup, the value grids' popup (scheme, font, trend columns), the side panes' popup
// (scheme, font, tick count, side marks, detail items), printing the chart screen, the chart's
// CSV file and the chart picture. Each change is written into the chart settings at once.

#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QPrinter;

namespace qv {

class TChartView;
class TMainFrameLink;
class TRirarDraw;
struct TSaveDialogRequest;

class TChartScreenMenus : public QObject {
    Q_OBJECT
public:
    TChartScreenMenus(TChartView& view, TMainFrameLink& frame);

    // Chart popup items (display toggles by tag, schemes, outputs).
    std::array<QAction*, 11> Toggles{}; // by tag 0-10 (tag 2 unused)
    QAction *ColorBk = nullptr, *ColorWh = nullptr, *SaveCSV = nullptr, *Print1 = nullptr, *Trend = nullptr;
    QAction *Print2 = nullptr, *Print3 = nullptr;         // the main window's printer set-up and margins
    QAction *Agreement1 = nullptr, *Agreement2 = nullptr; // 約定のみ / 気配値も (RecvRirarMode 0, 1)
    std::array<QAction*, 3> RightOpen{};                  // 縮小, 標準, 拡大
    // Value grids' popup.
    QMenu* ValuePopup = nullptr;
    QAction *BkGdBlack = nullptr, *BkGdWhite = nullptr, *FnStyleBold = nullptr, *FnStyleNormal = nullptr,
            *NCandle = nullptr, *ValuePrint1 = nullptr, *Trend2 = nullptr;
    QAction *ValuePrint2 = nullptr, *ValuePrint3 = nullptr;
    std::array<QAction*, 6> FnSize{};  // [1..5]
    std::array<QAction*, 28> NItems{}; // [9..27]
    // Side panes' popup.
    QAction *BkGdBlack2 = nullptr, *BkGdWhite2 = nullptr, *Fn2StyleBold = nullptr, *Fn2StyleNormal = nullptr,
            *TickUpDown = nullptr, *InfoCustom = nullptr;
    std::array<QAction*, 6> Fn2Size{};
    std::array<QAction*, 4> NStock{}; // 0, 800, 500, 100

    // Asks for a file to save; empty when cancelled (tests replace it).
    std::function<QString(const TSaveDialogRequest&)> SaveDialog;
    // The printer a print goes to (tests give a PDF printer); none: the program's printer.
    QPrinter* PrinterOverride = nullptr;
    // How long a busy printer is waited for, in milliseconds.
    int PrinterWaitMs = 30000;
    // A printer busy check (tests replace it); none: never busy.
    std::function<bool()> PrinterBusy;
    // Hands the stock's home page to the browser (tests replace it).
    std::function<bool(const QString& url)> OpenHomePage;

    void Rirar1Click(int tag);
    void Agreement1Click(int tag);
    void RightOpenDefaultClick(int tag);
    void ColorBkClick(int tag, bool withSender = true);
    void BkGdBlack2Click(int tag, bool withSender = true);
    void FnSize5Click(int size);
    void FnStyleNormalClick(int style);
    void NItems9Click(int count);
    void NCandleClick();
    void TrendClick();
    void Fn2Size5Click(int size);
    void Fn2StyleBoldClick(int style);
    void TickUpDownClick();
    void nStock0Click(int count);
    void InfoCustomClick();
    void SaveCSVClick(int tag);
    bool SaveChartCsv(const QString& path);
    void PrintChartScreen();
    void SaveChartPicture();

    // The page of the last print (as drawn into the margins).
    QImage LastPage;

    // The chart area as the picture and the print take it.
    QImage CaptureChartArea(bool forPrint);

private:
    QString askFile(const TSaveDialogRequest& r);
    void replayCursor();
    void refillGrids();

    TChartView& view_;
    TMainFrameLink& frame_;
    TRirarDraw& e_;
};

} // namespace qv
