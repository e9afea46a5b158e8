#pragma once
// The registered-file manager ("登録ファイル管理"): the data folder's documents on the left, a
// file area of the service's file server on the right, copied either way over FTP. A borderless
// window with its own caption bar, shown modally by ShowBackUp for the main program.

#include "backuplib/engine/BackupCatalog.h"
#include "backuplib/engine/BackupSession.h"
#include "backuplib/engine/BackupTransfer.h"
#include "backuplib/ui/BackupDialogs.h"
#include "platform/canvas/Rect.h"

#include <QDialog>
#include <QPointer>
#include <QRect>

#include <array>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;

namespace qv {
class TStringGrid;
}

namespace qv::backup {

inline constexpr int16_t kBackupVersion = 114;

// The library's whole use: owner window, the backup window shown modally; 2 when the user
// closed it, 0 on an error.
int ShowBackUp(const char* loginText, int highIndex, void* appWindow);

class TMainForm : public QDialog, private TBackupAsk {
    Q_OBJECT
public:
    // The user name comes from the login text; the data folder from the main program's setting
    // (empty: "Data" beside the program).
    explicit TMainForm(const QString& userName, QWidget* owner = nullptr);
    ~TMainForm() override;

    // ---- controls ----
    QFrame* WinStatus = nullptr;
    QFrame* TopPanel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* VersionLabel = nullptr;
    QPushButton* IDButton[3] = {};
    QPushButton* HelpButton = nullptr;
    QLabel* SysImage1 = nullptr; // close
    QLabel* SysImage2 = nullptr; // maximise / restore
    QLabel* CommentPanel = nullptr;
    QFrame* BackPanel = nullptr;
    QPushButton* LocalDirBtn = nullptr;
    QPushButton* ServerDirBtn = nullptr;
    QLabel* PanelLocal = nullptr;
    QLabel* PanelServer = nullptr;
    TStringGrid* LocalGrid = nullptr;
    TStringGrid* ServerGrid = nullptr;
    QPushButton* UPLoadBtn = nullptr;
    QPushButton* DOWNLoadBtn = nullptr;
    QFrame* LogPanel = nullptr;
    QListWidget* DebugListBox = nullptr;
    QMenu* LocalPopupMenu = nullptr;
    QMenu* ServerPopupMenu = nullptr;
    QAction* N_up = nullptr;
    QAction* N_changeup = nullptr;
    QAction* N_allup = nullptr;
    QAction* N_down = nullptr;
    QAction* N_changedown = nullptr;
    QAction* N_alldown = nullptr;
    QAction* N_delete = nullptr;
    TBarForm* BarForm = nullptr;

    // ---- state (read by tests) ----
    int ViewLevel = 0;
    int CurrentKind = 0;
    int IDNum() const { return user_.IDNum; }
    QString DataDir() const { return work_.DataDir; }
    QString AreaCaption(int area) const { return areaCaption_[size_t(area - 1)]; }
    const TQVFileLists& ServerFiles() const { return serverFiles_; }
    QStringList ErrorRecord() const { return errorRecord_; }
    bool Selected(TStringGrid* grid, int row) const;
    int GetSelCount(TStringGrid* grid) const;
    bool IsMaximised() const { return maximised_; }
    // Where the file server is reached (the settings; tests point them at their server).
    TUserData& User() { return user_; }

    // Runs the start sequence at once instead of 100 ms after the first show.
    void StartNow();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // start and areas
    void StartProc();
    void GetCaptionFile();
    bool ChangeID(int area);
    void IDButtonClick(int tag);
    void HelpButtonClick();
    // sessions and catalogues
    bool UserConnect();
    void UserDisConnect();
    bool UpDownBackFile(bool put, int area);
    bool DownCommentFile();
    void CheckGetList();
    // Writes the area's catalogue and stores it on the server; false when it could not.
    bool StoreCatalogue();
    // The catalogue was fetched; else a message and false.
    bool CatalogueReady();
    // commands
    void UpDownProc(bool upload);
    void DeleteProc();
    bool DeleteDataFile();
    void NumberCommand(bool upload);
    void AllCommand(bool upload);
    // grids
    void SetDirList(TStringGrid* g);
    void SetDirList2();
    void SetFileList(TStringGrid* g, const TQVFile& list, bool keepLevel);
    void ChangeGridSize(TStringGrid* g, int layout);
    void ClearGrid(TStringGrid* g);
    void GridSort(TStringGrid* g, int column, int order);
    void ChangePanelLocal(const QString& text);
    void ChangePanelServer(const QString& text);
    bool IsGridEmpty(TStringGrid* g) const;
    void ClearSelection(TStringGrid* g);
    void ClearSelectionArray(TStringGrid* g);
    void UpDownSelectionRows(TStringGrid* g, int step);
    bool CheckSelectGrid(TStringGrid* g, int flag) const;
    void CheckUDBtn(TStringGrid* g, int offset);
    void ChangeUDbtn(bool up, bool down);
    void ChangeDirBtn(bool on);
    void ChangeEnable(bool on, bool progressVisible);
    void SetNoPage();
    void GridDrawCell(TStringGrid* g, int col, int row, const qv::TRect& rect, unsigned state);
    void GridMouseDown(TStringGrid* g, int button, unsigned shift, int x, int y);
    void GridMouseUp(TStringGrid* g, int button, unsigned shift, int x, int y);
    void GridKeyDown(TStringGrid* g, uint16_t& key, unsigned shift);
    void GridDblClick(TStringGrid* g);
    void DirBtnClick();
    // A right press on a row outside the selection makes that row the selection.
    void SelectForMenu(TStringGrid* g, int row);
    void PopupMenu(TStringGrid* g, QPoint pos);
    void ToggleLog();
    void CopyLog();
    // frame
    void ToggleMaximise();
    int SizeCommandAt(QPoint p) const;
    void UpdateCursor(QPoint p);

    // TBackupAsk
    int AskConflict(const TQVFileRec& source, const TQVFileRec& destination, int defaultMode, bool several,
                    bool upload) override;
    int AskNumber(const QString& nameLine, int kind, const QStringList& freeNumbers) override;
    bool AskOverwrite(const TQVFileRec& existing) override;
    void SetCaption(int line, const QString& text) override;
    void ShowProgress(bool barVisible) override;
    void ShowDestination(const TQVFile& list) override;
    void WaitTime(int ms) override;

    int gridIndex(const TStringGrid* g) const { return g == LocalGrid ? 0 : 1; }
    TQVFile& localList(int kind);
    void showConnectFailure(TBackupSession::Connect r);
    void addLogLine(const QString& line);

    TUserData user_;
    TBackupWork work_;
    TBackupSession session_;
    std::array<QString, 3> areaCaption_;
    TQVFileLists localFiles_;
    std::array<bool, kKindCount> localLoaded_{};
    TQVFileLists serverFiles_;
    TSampleCatalogue sample_;
    bool catalogueKnown_ = false;
    bool listChecked_ = false;
    bool numberInputMode_ = false;
    QString sampleDir_;
    std::array<std::array<bool, 1001>, 2> selFlags_{};
    std::array<int, 2> anchorRow_{};
    bool headerDown_ = false;
    bool dblClickGuard_ = false;
    int sortCol_ = 0;
    int sortOrder_ = 0;
    QStringList errorRecord_;
    QTimer* timer1_ = nullptr;
    bool started_ = false;
    // frame
    bool maximised_ = false;
    QRect savedBounds_;
    int sizeCommand_ = 0;
    QPoint pressGlobal_;
    QRect pressGeometry_;
    bool moving_ = false;
};

} // namespace qv::backup
