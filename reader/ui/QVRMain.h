#pragma once
// TQVNMainForm, the news reader's window: the view buttons and the calendar, code and hidden
// panels of the top bar; the news list, the disclosure list and the body in one of five
// layouts; polling with alerts; the window messages of the main program and the adviser.

#include "platform/canvas/Rect.h"
#include "reader/engine/NewsClient.h"
#include "reader/engine/NewsList.h"
#include "reader/engine/ReaderSettings.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class QCheckBox;

class QPrinter;

namespace qv {
class BrowserView;
class TStringGrid;
} // namespace qv

namespace qv::reader {

class TNewsListGrid;

inline constexpr const char* kReaderTitle = "Quorvel　ニュースリーダー [Version 1.25]";
inline constexpr const char* kReaderCaption = "Quorvel　ニュースリーダー Version 1.25";

class TQVNMainForm : public QWidget {
    Q_OBJECT
public:
    TQVNMainForm(TReaderSettings& settings, const TNewsServiceConfig& service, const QString& receptNo,
                 const QString& command, QWidget* parent = nullptr);
    ~TQVNMainForm() override;

    TReaderSettings& Settings;
    TNewsClient Client;
    TNewsStore Store;

    // State.
    QString ReceptNo;
    int View = 0;
    QString Code;
    int ChosenDate = 0;
    QString TargetItem;
    bool Stopping = false;
    bool Ready = false;
    bool Idle = true;
    bool DebugMode = false;

    // Hooks: the login when no reception number is known (default: the login dialog); where a
    // code link's chart request goes; how files and addresses are opened.
    std::function<bool()> LoginDialog;
    std::function<void(const QString& code)> SendShowChart;
    std::function<bool(const QString& fileOrUrl)> OpenHook;
    std::function<void(int list)> PlayAlert;

    // Top bar.
    QFrame* TopPanel = nullptr;
    QToolButton* ImageNew = nullptr;
    QToolButton* ImageDate = nullptr;
    QToolButton* ImageCode = nullptr;
    QLabel* Image1 = nullptr;
    QComboBox* LayComboBox = nullptr;
    QLabel* InitialLabel = nullptr;
    QLabel* CustomLabel = nullptr;
    QLabel* HelpLabel = nullptr;
    QLabel* NewsSiteLabel = nullptr;
    // Floating panels.
    QFrame* CalendarPanel = nullptr;
    QLabel* DateLabel = nullptr;
    QToolButton* YFImage = nullptr;
    QToolButton* YNImage = nullptr;
    QLabel* Label2 = nullptr;
    TStringGrid* CalendarGrid = nullptr;
    QFrame* CodePanel = nullptr;
    QLineEdit* CodeEdit = nullptr;
    QLabel* Label7 = nullptr;
    QToolButton* KeyButtons[12] = {}; // "1"-"9", "0", "A", "E"
    QFrame* SecretPanel = nullptr;
    QCheckBox* ThModeCBox = nullptr;
    QLabel* SecretLabel = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label8 = nullptr;
    // Panes.
    QWidget* BasePanel = nullptr;
    QSplitter* Splitter1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* NewsBasePanel = nullptr;
    QWidget* DiscBasePanel = nullptr;
    QWidget* BrowBasePanel = nullptr;
    QLabel* ImageNews = nullptr;
    QLabel* ImageDisc = nullptr;
    QComboBox* NewsComboBox = nullptr;
    QComboBox* DiscComboBox = nullptr;
    QToolButton* SpeedButton11 = nullptr;
    QToolButton* SpeedButton12 = nullptr;
    QToolButton* FontButtons[3][3] = {}; // pane (news, disclosures, body) x choice
    QLabel* SizeLabels[3] = {};
    TNewsListGrid* NewsListGrid = nullptr;
    TNewsListGrid* DiscListGrid = nullptr;
    QLabel* TitlePanel = nullptr;
    BrowserView* WebBrowser = nullptr;
    QMenu* BrowsPopup = nullptr;
    QTimer* NewsTimer = nullptr;

    // Actions.
    void NewsTimerTimer();
    void ImageNewClick(int tag);
    void ImageDateClick();
    // A reception number is known (trimmed, a number not below 0): no login is needed.
    bool HasReceptNo() const;
    void ImageCodeClick();
    void GetNewsListGuarded(int view, int value, const QString& code);
    void FillListGrids();
    void ClearNewsLists();
    void AlertNewItems(int bits);
    void GoToTargetItem();
    // grid 1/2; row of that grid; fromTarget: the target item.
    void OpenItem(int grid, int row, bool fromTarget = false);
    bool HandleLink(const QString& address);
    void RestyleBody(int oldSize, int newSize);
    bool ShellOpen(const QString& fileOrUrl);

    void ArrangeLayout(int layout);
    void ApplyFontSize(int pane);
    void LayComboBoxChange(int index);
    void DefaultSBClick();
    void StoreSplitterSizes();
    void FontButtonClick(int pane, int choice);
    void CategoryChange(int grid, int index);
    void CustomLabelClick(int form);

    void SetCalendarMonth(int yyyymmdd);
    int CalendarYear() const { return calYear_; }
    int CalendarMonth() const { return calMonth_; }
    void CalendarArrow(int dir);
    void CalendarCellClick(int col, int row);
    int CalendarDateAt(int col, int row) const;
    bool ValidDay(int date) const;

    int64_t OnBusMessage(uint32_t msg, int64_t wParam, int64_t lParam);
    bool WaitUntilIdle();
    // The window may close only after the first poll.
    bool CanClose() const { return Ready; }
    QString BodyFile() const;
    int AlertCount() const { return alerts_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildTop();
    void buildPanes();
    QWidget* buildPane(int tag);
    void buildCalendar();
    void buildCodePanel();
    void buildSecretPanel();
    void drawCalendarCell(int col, int row, const TRect& r, unsigned state);
    void selectValidDay();
    void setViewButtons(int pressed);
    void setPaneImage(int list, bool highlighted);
    void printBody(QPrinter* printer);
    void updateSizeLabels();
    void codeKey(QChar key);
    void codeEditChanged();
    bool knownCode(const QString& code) const;
    bool shortCut(QKeyEvent* e);
    void showCommError(const QString& text);
    // Hides a floating panel; the focus it held goes back where it was before the panel opened
    // (the news list when that is gone).
    void closePanel(QWidget* panel);
    // Before a floating panel takes the keyboard: where the focus goes back to when it closes.
    void rememberFocusBeforePanel();
    // The visible floating panel holding w, if any.
    QWidget* panelOf(const QWidget* w) const;
    // Tab and Backtab inside a panel go round its own stops; false when w is in none.
    bool tabInPanel(QWidget* w, bool forward);
    void formClose();

    int calYear_ = 0, calMonth_ = 0;
    int alerts_ = 0;
    bool commErrorOpen_ = false;
    bool closed_ = false;
    bool openingItem_ = false;
    qint64 logoDeadline_ = 0;
    bool helpCursor_ = false;
    QString codeBeforeName_;
    int bodyFace_ = 0;
    bool calSelecting_ = false;
    bool shownOnce_ = false;
    int calClickCol_ = -1, calClickRow_ = -1;
    QPointer<QWidget> panelReturn_;
};

} // namespace qv::reader
