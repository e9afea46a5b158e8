/*
 * Builds one window class that serves as notice, yes/no question and settings form, and moves
 * settings between its controls and a TReaderSettings. ShowReaderMessage creates a box, gives its
 * buttons their answers, places it, and then runs it modally or leaves it to free itself.
 * EditReaderSettings has CreateSettingsForm fill the controls, runs the dialog and lets
 * ReadSettingsForm write back after mrOk alone. Both ways share the main window pointer, which
 * gives the boxes a parent and a centre, and a counter that staggers them. SetReaderMainWindow
 * therefore belongs before the first box.
 */
#include "reader/ui/QVRInfo.h"

#include "platform/forms/EnterAnswer.h"
#include "core/vocabulary/ChartMode.h"
#include "platform/forms/FileDialogs.h"
#include "platform/forms/Placement.h"
#include "platform/sys/Sound.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::reader {

// Empty unless set. The "アラート選択" buttons then call it with the start path in place of the file
// dialog, and an empty answer counts as cancelled.
std::function<QString(const QString& start)> TInfoForm::ChooseFileHook;

namespace {

// A QPointer turns null when the window is destroyed, so a box made later gets no parent and is
// centred on the screen.
QPointer<QWidget> mainWindow;
// Counts notices and settings forms together over the whole run; place() uses its parity alone.
int created = 0;

// Works from the box's present width and height, so callers give it its final size first. A 410 x
// 200 box over a main window centred at (500, 400) goes to (295, 300), and the next one to (303,
// 308).
void place(TInfoForm* f)
{
    // Centred on the main window; every second box 8 pixels further right and down.
    const int shift = (created++ % 2) * 8;
    // A hidden main window counts as absent, so the box is centred on the screen.
    if (mainWindow && mainWindow->isVisible()) {
        const QRect g = OuterRect(mainWindow);
        f->move(g.center() - QPoint(f->width() / 2, f->height() / 2) + QPoint(shift, shift));
    } else {
        f->CenterOnScreen();
        f->move(f->pos() + QPoint(shift, shift));
    }
}

// Makes the text beside an alert's check box. It is for display; the full path stays in
// SoundFiles.
QString soundLabel(const QString& file)
{
    if (file.isEmpty())
        return QStringLiteral("[デフォルト音]");
    // Keeps the end of a long path, where the file name is: 40 characters become ".." and the last
    // 28, while a path of 28 is shown whole.
    const QString name = file.size() > 28 ? QStringLiteral("..") + file.right(28) : file;
    return u'[' + name + u']';
}

} // namespace

void SetReaderMainWindow(QWidget* w) { mainWindow = w; }

// Builds the shell common to both uses. Button1 gets its answer here, but Button2 has none until
// ShowReaderMessage or CreateSettingsForm adds one.
TInfoForm::TInfoForm(QWidget* parent) : BorderlessDialog(parent)
{
    setObjectName(QStringLiteral("InfoForm"));
    const TColor frame = RGB(0, 128, 192);
    SetFrameColor(frame);
    SetNoDeactivationColors(frame);
    Image1 = new QLabel(TitlePanel());
    Image1->setObjectName(QStringLiteral("Image1"));
    // Index 0 puts the icon in front of whatever the title row already holds.
    if (auto* tl = qobject_cast<QHBoxLayout*>(TitlePanel()->layout()))
        tl->insertWidget(0, Image1, 0, Qt::AlignVCenter);
    AddDragHandle(Image1);
    CloseMark()->setToolTip(QStringLiteral("閉じる"));

    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(8, 8, 8, 8);
    InfoMemo = new QPlainTextEdit(ContentArea());
    InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
    InfoMemo->setReadOnly(true);
    InfoMemo->setFrameShape(QFrame::NoFrame);
    // The text is read, not typed into, and shows no mark with the focus: Tab goes between the
    // buttons alone (a click still selects the text to copy).
    InfoMemo->setFocusPolicy(Qt::ClickFocus);
    v->addWidget(InfoMemo, 1);
    SettingsPanel = new QWidget(ContentArea());
    SettingsPanel->setObjectName(QStringLiteral("SettingsPanel"));
    SettingsPanel->hide();
    // The memo and this panel take the same room with the same stretch; a message shows the first
    // and a settings form the second, with the other hidden.
    v->addWidget(SettingsPanel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("はい"), ContentArea());
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("閉じる"), ContentArea());
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    v->addLayout(buttons);
    Button1->hide();
    // Hidden or shown, this button answers mrOk, so both "はい" of a question and "変更" of a settings
    // form arrive as mrOk.
    AddModalButton(Button1, mrOk);

    DisplayTimer = new QTimer(this);
    connect(DisplayTimer, &QTimer::timeout, this, [this] { DisplayTimerTimer(); });
    // The dialog has to outlive its closing: ReadSettingsForm reads its controls after ShowModal
    // has returned, and the callers delete it themselves.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TInfoForm::SetIcon(int kind)
{
    // Kind 0 and values without a case keep this information icon.
    QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
    switch (kind) {
    case 1:
        sp = QStyle::SP_MessageBoxQuestion;
        break;
    case 2:
        sp = QStyle::SP_MessageBoxWarning;
        break;
    case 3:
        sp = QStyle::SP_MessageBoxCritical;
        break;
    case 4:
        sp = QStyle::SP_FileDialogDetailedView;
        break;
    default:
        break;
    }
    Image1->setPixmap(style()->standardIcon(sp).pixmap(16, 16));
}

// Ticks starts at 0 and is not reset. With 5 seconds asked for, ticks come at 5 and 10 seconds, so
// the box closes after about 10.
void TInfoForm::DisplayTimerTimer()
{
    // The first tick only arms the timer; the second closes the box as cancelled.
    if (++Ticks >= 2) {
        // Stopped before the result is set, so no further tick comes while the box closes.
        DisplayTimer->stop();
        SetModalResult(mrCancel);
    }
}

// The list counts from 0 here (0 news, 1 disclosures). The label must already be stored in
// SFileLabels, as CreateSettingsForm does before its first call.
void TInfoForm::SetSoundFile(int list, const QString& file)
{
    SoundFiles[size_t(list)] = file;
    SFileLabels[size_t(list)]->setText(soundLabel(file));
}

// The answer has a meaning for a modal box alone. Otherwise the call returns false at once, while
// the box is still open.
bool ShowReaderMessage(const QString& title, const QString& text, int iconKind, int autoCloseSeconds, bool modal)
{
    auto* f = new TInfoForm(mainWindow);
    f->resize(410, 200);
    f->SetTitle(title);
    f->InfoMemo->setPlainText(text);
    // Clamped to 3 so that a message cannot take the settings icon, kind 4.
    f->SetIcon(std::clamp(iconKind, 0, 3));
    if (iconKind == 1) {
        f->Button1->show();
        f->Button1->setText(QStringLiteral("はい"));
        f->Button2->setText(QStringLiteral("いいえ"));
        f->AddModalButton(f->Button2, mrNo);
    } else {
        f->AddModalButton(f->Button2, mrOk);
    }
    // Enter closes the box as its closing button does (for a question: no).
    NameAnswer(f, f->Button2);
    // The timer runs on an interval in milliseconds; 0 or less leaves the box open until the user
    // closes it.
    if (autoCloseSeconds > 0)
        f->DisplayTimer->start(autoCloseSeconds * 1000);
    place(f);
    QApplication::beep();
    if (!modal) {
        // The pointer is lost when this call returns, so the box has to free itself on closing.
        f->SetFreeOnClose(true);
        f->show();
        f->raise();
        return false;
    }
    // The main window is the parent and may be destroyed while the modal loop runs, taking the box
    // with it. The guard is then null and the delete does nothing, instead of freeing the box
    // twice.
    QPointer<TInfoForm> guard(f);
    const int r = f->ShowModal();
    delete guard.data();
    // "いいえ" (mrNo) and the timed close (mrCancel) both give false, so an unanswered question
    // counts as no.
    return r == mrOk || r == mrYes;
}

// Creates the controls of all groups whichever form is asked for and hides the unwanted groups at
// the end. ReadSettingsForm can thus read each control without knowing the form, and a hidden
// group hands back the values it was loaded with.
TInfoForm* CreateSettingsForm(int form, const TReaderSettings& s)
{
    auto* f = new TInfoForm(mainWindow);
    f->SetTitle(form == 0 ? QStringLiteral("各種設定") : QStringLiteral("Ｍｙ設定"));
    f->SetIcon(4);
    f->InfoMemo->hide();
    f->SettingsPanel->show();
    f->Button1->show();
    f->Button1->setText(QStringLiteral("変更"));
    f->Button2->setText(QStringLiteral("キャンセル"));
    f->AddModalButton(f->Button2, mrCancel);

    auto* v = new QVBoxLayout(f->SettingsPanel);
    v->setContentsMargins(0, 0, 0, 0);
    const TLayoutSettings& l = s.Layout();
    // Adds one pair of scope buttons. The number in first counts from 1, so 3 names them
    // RadioButton3 and 4 and stores them at ApplyRadios[2] and [3]; a point other than 0 marks the
    // current layout alone.
    auto applyRow = [f](QGroupBox* g, QGridLayout* grid, int row, int first, int point) {
        auto* all = new QRadioButton(QStringLiteral("すべてのレイアウトに適用"), g);
        auto* cur = new QRadioButton(QStringLiteral("現在のレイアウトのみ適用"), g);
        all->setObjectName(QStringLiteral("RadioButton%1").arg(first));
        cur->setObjectName(QStringLiteral("RadioButton%1").arg(first + 1));
        auto* group = new QButtonGroup(g);
        group->addButton(all);
        group->addButton(cur);
        (point ? cur : all)->setChecked(true);
        grid->addWidget(all, row, 0, 1, 3);
        grid->addWidget(cur, row, 3, 1, 3);
        f->ApplyRadios[size_t(first - 1)] = all;
        f->ApplyRadios[size_t(first)] = cur;
    };
    {
        // The position of a name is its index in NewsFilter, so a change of order would attach the
        // stored choices to other categories.
        static const char16_t* const names[11] = {u"市況",       u"材料", u"決算", u"テクニカル", u"特集",  u"経済",
                                                  u"フラッシュ", u"速報", u"注目", u"特報",       u"その他"};
        f->NewsGroup = new QGroupBox(QStringLiteral("市場ニュース"), f->SettingsPanel);
        auto* grid = new QGridLayout(f->NewsGroup);
        for (int k = 0; k < 11; ++k) {
            auto* c = new QCheckBox(QString::fromUtf16(names[k]), f->NewsGroup);
            c->setObjectName(QStringLiteral("CheckBox%1").arg(k + 1));
            c->setChecked(l.NewsFilter[size_t(k)]);
            // Six to a row: box 6 starts the second row, which leaves grid row 2 free for the
            // scope buttons.
            grid->addWidget(c, k / 6, k % 6);
            f->NewsChecks[size_t(k)] = c;
        }
        applyRow(f->NewsGroup, grid, 2, 1, s.NewsCatePoint);
        v->addWidget(f->NewsGroup);
    }
    {
        // As with the news names, the order is the index order of DiscFilter.
        static const char16_t* const names[7] = {u"決算短信",   u"業績修正",   u"配当予想", u"エクイティ",
                                                 u"自社株取得", u"追加・訂正", u"その他"};
        f->DiscGroup = new QGroupBox(QStringLiteral("開示情報"), f->SettingsPanel);
        auto* grid = new QGridLayout(f->DiscGroup);
        for (int k = 0; k < 7; ++k) {
            auto* c = new QCheckBox(QString::fromUtf16(names[k]), f->DiscGroup);
            c->setObjectName(QStringLiteral("CheckBox%1").arg(k + 21));
            c->setChecked(l.DiscFilter[size_t(k)]);
            grid->addWidget(c, k / 4, k % 4);
            f->DiscChecks[size_t(k)] = c;
        }
        applyRow(f->DiscGroup, grid, 2, 3, s.DiscCatePoint);
        v->addWidget(f->DiscGroup);
    }
    {
        // The display group stays hidden: the body always uses the browser view.
        f->ViewGroup = new QGroupBox(QStringLiteral("表示"), f->SettingsPanel);
        auto* grid = new QGridLayout(f->ViewGroup);
        // These hidden radios are needed all the same: ReadSettingsForm reads ApplyRadios[5] and
        // would meet a null pointer without them.
        applyRow(f->ViewGroup, grid, 0, 5, s.DiscViewPoint);
        f->ViewGroup->hide();
        v->addWidget(f->ViewGroup);
    }
    {
        f->ChartGroup = new QGroupBox(QStringLiteral("コードリンクのチャート"), f->SettingsPanel);
        auto* h = new QHBoxLayout(f->ChartGroup);
        for (int k = 0; k < kChartModes; ++k) {
            auto* r = new QRadioButton(ChartModeName(k), f->ChartGroup);
            r->setObjectName(QStringLiteral("RadioButtonC%1").arg(k));
            // A stored mode without a radio leaves them all unmarked, and ReadSettingsForm then
            // keeps the old mode.
            r->setChecked(s.DrawChartMode == k);
            h->addWidget(r);
            f->ChartRadios[size_t(k)] = r;
        }
        h->addStretch(1);
        v->addWidget(f->ChartGroup);
    }
    {
        f->SoundGroup = new QGroupBox(QStringLiteral("アラート"), f->SettingsPanel);
        auto* grid = new QGridLayout(f->SoundGroup);
        static const char16_t* const captions[2] = {u" 新着ニュース取得時、音を鳴らす",
                                                    u" 新着開示情報取得時、音を鳴らす"};
        for (int m = 0; m < 2; ++m) {
            auto* c = new QCheckBox(QString::fromUtf16(captions[m]), f->SoundGroup);
            c->setObjectName(QStringLiteral("SoundCheckBox%1").arg(m + 1));
            auto* label = new QLabel(f->SoundGroup);
            label->setObjectName(QStringLiteral("SFileLabel%1").arg(m + 1));
            // A label guesses between plain and rich text by itself; a path is to be shown as it
            // is written.
            label->setTextFormat(Qt::PlainText);
            auto* choose = new QPushButton(QStringLiteral("アラート選択"), f->SoundGroup);
            choose->setObjectName(QStringLiteral("SFileBtn%1").arg(m + 1));
            auto* play = new QPushButton(QStringLiteral("再生"), f->SoundGroup);
            play->setObjectName(QStringLiteral("PlayBtn%1").arg(m + 1));
            grid->addWidget(c, m, 0);
            grid->addWidget(label, m, 1);
            grid->addWidget(choose, m, 2);
            grid->addWidget(play, m, 3);
            grid->setColumnStretch(1, 1);
            f->SoundCheckBoxes[size_t(m)] = c;
            f->SFileLabels[size_t(m)] = label;
            f->SFileBtns[size_t(m)] = choose;
            f->PlayBtns[size_t(m)] = play;
            f->SetSoundFile(m, s.PlaySoundFile[size_t(m)]);
            auto enable = [label, choose, play](bool on) {
                label->setEnabled(on);
                choose->setEnabled(on);
                play->setEnabled(on);
            };
            QObject::connect(c, &QCheckBox::toggled, f, enable);
            c->setChecked(s.PlaySoundMode[size_t(m)]);
            // Called directly as well, because toggled is not sent when an unchecked box is set to
            // unchecked, and the controls beside it would stay enabled.
            enable(c->isChecked());
            QObject::connect(play, &QPushButton::clicked, f, [f, m] {
                // Without a chosen file, or when it cannot be played, the beep stands in, as it
                // does in the main window's alert.
                if (f->SoundFiles[size_t(m)].isEmpty() || !PlaySoundFile(f->SoundFiles[size_t(m)]))
                    QApplication::beep();
            });
            QObject::connect(choose, &QPushButton::clicked, f, [f, m] {
                const QString current = f->SoundFiles[size_t(m)];
                const QString start = current.isEmpty() ? QStringLiteral("/usr/share/sounds/") : current;
                const QString chosen = TInfoForm::ChooseFileHook
                                           ? TInfoForm::ChooseFileHook(start)
                                           : ChooseFileToOpen(f, {.Title = QStringLiteral("アラートファイルを選択"),
                                                                  .Filter = QStringLiteral("wav files (*.wav)|*.wav"),
                                                                  .Path = start});
                // An empty answer means the chooser was cancelled; the sound chosen before stays.
                if (!chosen.isEmpty())
                    f->SetSoundFile(m, chosen);
            });
        }
        v->addWidget(f->SoundGroup);
    }
    if (form != 0) {
        f->ChartGroup->hide();
        f->SoundGroup->hide();
        (form == 1 ? f->DiscGroup : f->NewsGroup)->hide();
    }
    v->addStretch(1);
    f->resize(620, form == 0 ? 516 : 230);
    // Larger fonts can need more room than the fixed size gives, so the form grows to its minimum
    // before place() centres it.
    f->resize(f->size().expandedTo(f->minimumSizeHint()));
    place(f);
    return f;
}

void ReadSettingsForm(const TInfoForm& f, TReaderSettings& s)
{
    TMySettingsChoice c;
    for (int k = 0; k < 11; ++k)
        c.NewsFilter[size_t(k)] = f.NewsChecks[size_t(k)]->isChecked();
    for (int k = 0; k < 7; ++k)
        c.DiscFilter[size_t(k)] = f.DiscChecks[size_t(k)]->isChecked();
    // The odd slots hold the "current layout" button of each pair built by applyRow; the even ones
    // need no reading, as one of the two is marked.
    c.NewsCurrentOnly = f.ApplyRadios[1]->isChecked();
    c.DiscCurrentOnly = f.ApplyRadios[3]->isChecked();
    c.ViewCurrentOnly = f.ApplyRadios[5]->isChecked();
    ApplyMySettings(s, c);
    for (int k = 0; k < 5; ++k)
        if (f.ChartRadios[size_t(k)]->isChecked())
            s.DrawChartMode = k;
    for (int m = 0; m < 2; ++m) {
        s.PlaySoundMode[size_t(m)] = f.SoundCheckBoxes[size_t(m)]->isChecked();
        s.PlaySoundFile[size_t(m)] = f.SoundFiles[size_t(m)];
    }
}

// The settings change after "変更" alone; any other way out returns false and leaves them as they
// were.
bool EditReaderSettings(int form, TReaderSettings& settings)
{
    // The dialog can go with the main window during ShowModal. The pointer is then null, nothing
    // is read, and the delete below does nothing.
    QPointer<TInfoForm> f = CreateSettingsForm(form, settings);
    const int r = f->ShowModal();
    bool changed = false;
    if (f && r == mrOk) {
        ReadSettingsForm(*f, settings);
        changed = true;
    }
    delete f.data();
    // A sound being tried with "再生" ends with the dialog, however it closed.
    StopSound();
    return changed;
}

} // namespace qv::reader
