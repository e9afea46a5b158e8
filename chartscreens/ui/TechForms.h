#pragma once
// The indicator set editor "指標追加・登録" (TTechForm), its copy dialog "複写" (TTechRegForm)
// and the detail dialog "詳細設定" of one entry (TTechInfoForm). The editor works on the main
// chart's technical list: each change is painted at once; 保存 writes the set file.
#include "chartscreens/engine/TechInfoLayout.h"
#include "chartscreens/engine/TechSetFile.h"
#include "mainwin/ui/IndicatorWordings.h"
#include "platform/forms/BorderlessDialog.h"

#include <array>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv {

class TChartView;
class TMainFrameLink;
class TRirarDraw;
class TStringGrid;

class TTechInfoForm : public BorderlessDialog {
    Q_OBJECT
public:
    TTechInfoForm(const TTechEntry& entry, const QString& caption, const QString& name, int chartMode, int colorNo,
                  QWidget* parent = nullptr);

    TTechEntry Entry; // the copy; written by OK
    int Id = 0;
    TTechInfoLayout Layout;
    QLabel* CaptionLabel = nullptr;
    std::array<QLabel*, 6> HonLabel{}, ColLabel{}, NoteLabel{};
    std::array<QLineEdit*, 6> Edit{};
    std::array<QToolButton*, 6> ColBtn{};
    // One entry per switch of the layout: its check boxes or radio buttons.
    std::vector<std::vector<QAbstractButton*>> SwitchButtons;
    QMenu* ColorPopup = nullptr;
    QPushButton *OkBtn = nullptr, *CancelBtn = nullptr;

    void BuildIndicatorPanel();
    // A colour chosen for a button (as the popup item of that image index).
    void SetButtonColour(int row, int imageIndex);
    QIcon ColourGlyph(int imageIndex, const QColor& face) const;
    void Button1Click();

protected:
    // What a parameter box takes of a typed or pasted character (0: refused).
    char16_t ParamKey(int row, const QLineEdit* box, char16_t key) const;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void editEnter(int row);
    void syncPointBox();
    int mode_ = 0, colorNo_ = 0;
    std::array<bool, 6> colourGiven_{};
    std::array<int, 6> imageIndex_{};
    int popupRow_ = 0;
};

// The mode label "[mode]" in a set dialog's title panel, before its close mark; it drags the
// dialog as the panel does.
QLabel* AddTitleModeLabel(BorderlessDialog& dialog, int chartMode);

class TTechRegForm : public BorderlessDialog {
    Q_OBJECT
public:
    TTechRegForm(const QString& folder, int chartMode, int source, TAskFn ask,
                 std::function<void(const QString& path)> ioError, QWidget* parent = nullptr);

    QLabel* ModeLabel = nullptr;              // in the title panel
    std::array<QToolButton*, 11> CpChartBt{}; // [1..10]
    QPushButton *OkBtn = nullptr, *CancelBtn = nullptr;
    int Target = 0;

    void OkBtnClick();

private:
    QString folder_;
    int mode_ = 0, source_ = 0;
    TAskFn ask_;
    std::function<void(const QString&)> ioError_;
};

class TTechForm : public BorderlessDialog {
    Q_OBJECT
public:
    TTechForm(TChartView& view, TMainFrameLink& frame, std::vector<TTechCatalogEntry> catalogue,
              QWidget* parent = nullptr);

    // Questions and the IO error box (tests replace them).
    TAskFn Ask;
    std::function<void(const QString& path)> IoError;

    QLabel* ModeLabel = nullptr;
    std::array<QToolButton*, 11> RgChartBt{}; // [1..10]
    QLineEdit* TitleEdit = nullptr;
    QPushButton* CopyBtn = nullptr;
    QComboBox *ShihyouCB = nullptr, *HyoujiCB = nullptr, *MemoriCB = nullptr;
    QLineEdit* HonEdit = nullptr;
    QPushButton *TechAddBtn = nullptr, *HonsuuBtn = nullptr, *MoveDownBtn = nullptr, *MoveUpBtn = nullptr,
                *OverwriteBtn = nullptr, *DeleteBtn = nullptr, *SaveBtn = nullptr, *CloseBtn = nullptr;
    TStringGrid* JknListGrid = nullptr;

    bool UseCatalogDefaults = true;
    bool TitleArmed = false;
    bool Saved = false;
    bool Copied = false;          // a set was copied to another number
    std::vector<TTechEntry> List; // the main chart's technical list as edited

    void ShowSetSelection(int n);
    void ShowTechSet(int r);
    void ShihyouCBChange();
    void SelectRow();
    void TechAddBtnClick(int tag);
    void DeleteBtnClick();
    void MoveDownBtnClick(int tag);
    void HonsuuBtnClick();
    void RgChartBtClick(int n);
    void SaveBtnClick();
    void CopyBtnClick();
    void CloseClick();
    void RedrawMainChart();
    // The id of the indicator chosen in the list.
    int ChosenId() const;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int currentSet() const;
    bool rowEditable(int r) const;
    const TTechCatalogEntry& chosenCatalogue() const;
    void showAllRows();
    void honEditDefault();
    void dim(bool on);

    TChartView& view_;
    TMainFrameLink& frame_;
    TRirarDraw& e_;
    int mode_ = 0;
    std::vector<TTechCatalogEntry> catalogue_;
    QStringList names_;
    bool shown_ = false;
};

} // namespace qv
