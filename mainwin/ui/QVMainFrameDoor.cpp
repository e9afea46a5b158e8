// The main window's answers to its screens' commands and questions (TMainFrameLink): the screens
// use its timers and search buttons, the view pages, the board lists and code boxes through these,
// never holding them.
#include "core/numbers/NumberText.h"
#include "core/vocabulary/ViewNo.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/ChartSlider.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/forms/Timer.h"

#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace qv {

// Commands and questions arrive with a timer kind, a button or cell number or a view number, and
// are turned into the widget or record behind them. Where the lookup finds nothing, commands do
// nothing and questions answer with a default. BoardLists and ChartSlider are tested before use,
// while ChartMenus and ViewStack must already exist. New company and chart pages go to ChartMenus
// first and then through InstallViewPage, which deletes the page they replace. A list choice of
// 255 means that no list is chosen.
TTimer* TQVMainFrame::frameTimer(TFrameTimer timer) const
{
    switch (timer) {
    case TFrameTimer::Board:
        return BoardTimer;
    case TFrameTimer::Board225:
        return Bd225Timer;
    case TFrameTimer::Company:
        return CompanyTimer;
    case TFrameTimer::Chart:
        return ChartTimer;
    case TFrameTimer::Rank:
        return RankTimer;
    }
    return nullptr;
}

void TQVMainFrame::SetTimerEnabled(TFrameTimer timer, bool enabled)
{
    if (TTimer* t = frameTimer(timer))
        t->SetEnabled(enabled);
}

bool TQVMainFrame::TimerEnabled(TFrameTimer timer) const
{
    const TTimer* t = frameTimer(timer);
    return t && t->Enabled();
}

void TQVMainFrame::SetTimerInterval(TFrameTimer timer, int ms)
{
    if (TTimer* t = frameTimer(timer))
        t->SetInterval(ms);
}

QPushButton* TQVMainFrame::searchButton(int button) const
{
    const std::array<QPushButton*, 6> buttons{QVSearch1, QVSearch2, QVSearch3, QVSearch4, QVSearch5, QVSearch6};
    // Buttons count from 1: button 6 is buttons[5], while 0 and 7 give null, which the callers
    // test for.
    return button >= 1 && button <= 6 ? buttons[size_t(button - 1)] : nullptr;
}

bool TQVMainFrame::SearchEnabled(int button) const
{
    const QPushButton* b = searchButton(button);
    return b && b->isEnabled();
}

void TQVMainFrame::SetSearchEnabled(int button, bool enabled)
{
    if (QPushButton* b = searchButton(button))
        b->setEnabled(enabled);
}

void TQVMainFrame::PlaceSearchButton(int button, const QString& caption, QBoxLayout* row)
{
    QPushButton* b = searchButton(button);
    if (!b || !row)
        return;
    b->setText(caption);
    // The row must already belong to a widget. Changing the parent hides the button, hence the
    // show() at the end.
    b->setParent(row->parentWidget());
    row->addWidget(b);
    b->show();
}

// The connection ends when the receiver is destroyed. Each call adds another one, so watching a
// button twice runs the handlers twice per click.
void TQVMainFrame::WatchSearchButton(int button, QObject* receiver, std::function<void()> clicked)
{
    if (QPushButton* b = searchButton(button))
        connect(b, &QPushButton::clicked, receiver, std::move(clicked));
}

// isHidden reads the button's own flag; isVisible would also be false whenever a parent is not
// shown.
bool TQVMainFrame::NewsButtonHidden() const { return QVNewsButton->isHidden(); }

void TQVMainFrame::ResetMainChartRange()
{
    if (TRirarDraw* e = MainChart.get())
        e->ShowWholePeriod();
}

TChartColors TQVMainFrame::MainChartColors()
{
    const TRirarDraw* e = MainChart.get();
    return e ? e->ChartColors() : TChartColors{};
}

QString TQVMainFrame::MainChartHomePage()
{
    const TRirarDraw* e = MainChart.get();
    return e ? e->HomePageUrl() : QString();
}

void TQVMainFrame::AttachMainChartEngine(TRirarDraw* engine)
{
    // The target is dropped before the engine changes, the order FormDestroy keeps too. With a new
    // engine the target stays as it is.
    if (!engine)
        mainChartTarget_.reset();
    MainChart.adopt(engine);
}

void TQVMainFrame::PopupChartMenu(QMenu* menu, const QPoint& screen) { ChartMenus->PopupMenu(menu, screen); }

void TQVMainFrame::InstallCompanyPage(QWidget* page, const TCompanyResults& results)
{
    // The menus take the new page first, because InstallViewPage deletes the old one.
    ChartMenus->AdoptCompanyView(page, results);
    InstallViewPage(ViewNumber(TViewNo::Company), page);
}

void TQVMainFrame::InstallChartPage(const TChartPage& page)
{
    QWidget* standIn = ChartMenus->ChartView;
    // A page already in place must stop here: InstallViewPage would find it as the old page too
    // and delete it.
    if (!page.ChartView || page.ChartView == standIn)
        return;
    // The slider's stand-in image goes with the stand-in page.
    if (ImageBar1 && standIn && standIn->isAncestorOf(ImageBar1)) {
        // The slider lets go of the image while it still exists; InstallViewPage deletes it later
        // with its page.
        if (ChartSlider)
            AttachSliderImage(*ChartSlider, nullptr);
        ImageBar1 = nullptr;
    }
    ChartMenus->AdoptChartPage(page);
    // Connects the buttons and actions ChartMenus holds at this moment, so it has to follow the
    // adoption.
    wireChartPage();
    InstallViewPage(ViewNumber(TViewNo::Chart), page.ChartView);
}

void TQVMainFrame::Place225Board(QWidget* board) { ChartMenus->Place225Board(board); }

void TQVMainFrame::Set225Title(const QString& title)
{
    if (ChartMenus->Label10)
        ChartMenus->Label10->setText(title);
}

void TQVMainFrame::PopupChartViewMenu(TChartViewPopup which, const QPoint& screen)
{
    ChartMenus->PopupMenu(which == TChartViewPopup::Tick ? ChartMenus->TickPopup : ChartMenus->ChartPopup, screen);
}

QString TQVMainFrame::AskSaveFile(const TSaveDialogRequest& request) { return ChartMenus->AskSaveFile(request); }

void TQVMainFrame::SetPeriodSliderCursor(int kind)
{
    if (ChartSlider)
        SetSliderCursor(*ChartSlider, kind);
}

void TQVMainFrame::AttachPeriodSliderImage(QLabel* image)
{
    // Attaching the same label again would delete it, since the previous ImageBar1 is destroyed
    // below.
    if (!image || image == ImageBar1 || !ChartSlider)
        return;
    // Holds the previous image until the method ends, so it is deleted only after the slider has
    // the new one.
    std::unique_ptr<QLabel> standIn(ImageBar1);
    ImageBar1 = image;
    AttachSliderImage(*ChartSlider, image);
    SetSliderCursor(*ChartSlider, ChartSlider->CursorKind);
}

// Puts a page at the index of its view and deletes the one that stood there; the stack owns the
// new page from then on.
void TQVMainFrame::InstallViewPage(int view, QWidget* page)
{
    QWidget* old = ViewStack->widget(view);
    const int current = ViewStack->currentIndex();
    // Inserting at 2 pushes the old page to 3 and the next to 4; removing the old one brings the
    // next back to 3, so view numbers still match.
    ViewStack->insertWidget(view, page);
    if (old) {
        ViewStack->removeWidget(old);
        delete old;
    }
    // Inserting and removing can move the current index, above all when the replaced page was
    // showing. An empty stack had -1 and is left alone.
    if (current >= 0)
        ViewStack->setCurrentIndex(current);
}

bool TQVMainFrame::ViewPageShown(const QWidget* page) const { return ViewStack->currentWidget() == page; }

QImage TQVMainFrame::CurrentViewPicture() const
{
    QWidget* w = ViewStack->currentWidget();
    return w ? w->grab().toImage() : QImage();
}

// The handler gets the new page's index, or -1 when the stack has become empty.
void TQVMainFrame::WatchViewPages(QObject* receiver, std::function<void(int view)> changed)
{
    connect(ViewStack, &QStackedWidget::currentChanged, receiver, std::move(changed));
}

TBoardRowState TQVMainFrame::BoardRowState(int cell) const
{
    // Cells count from 1, so cell 1 is RowStates[0]. Outside the range a default state is
    // returned, and SetBoardRowState ignores the write.
    if (!BoardLists || cell < 1 || cell > int(BoardLists->RowStates.size()))
        return {};
    return BoardLists->RowStates[size_t(cell - 1)];
}

void TQVMainFrame::SetBoardRowState(int cell, const TBoardRowState& state)
{
    if (BoardLists && cell >= 1 && cell <= int(BoardLists->RowStates.size()))
        BoardLists->RowStates[size_t(cell - 1)] = state;
}

int TQVMainFrame::BoardListNo() const { return BoardLists ? BoardLists->BoardListNo : 255; }

int TQVMainFrame::Board225ListChoice() const { return BoardLists ? BoardLists->Board225ListChoice : 255; }

void TQVMainFrame::ReleaseBoardList(bool board225)
{
    if (!BoardLists)
        return;
    // A reference, so that the 255 below lands in the chosen board's own field.
    int& choice = board225 ? BoardLists->Board225ListChoice : BoardLists->BoardListNo;
    // Needs the old choice to know which list turns black, so it runs before the reset.
    BoardLists->ChangeQVFont(board225, choice, Qt::black);
    choice = 255;
}

void TQVMainFrame::BoardTookOtherCodes()
{
    if (!BoardLists)
        return;
    ReleaseBoardList(false);
    BoardLists->BoardShowsList = false;
}

int TQVMainFrame::CompanyMarket() const { return BoardLists ? BoardLists->CompanyMarket : 0; }

void TQVMainFrame::SetCompanyCode(int32_t codeNo, const QString& codeText, int market)
{
    // The code is taken even without BoardLists; the market is then not kept, and CompanyMarket
    // answers 0.
    TakeCompanyCode(codeNo, codeText);
    if (!BoardLists)
        return;
    BoardLists->CompanyMarket = market;
    // The box shows the code alone, as after an Enter in it; the page keeps the market.
    BoardLists->CodeEdit4->setText(PadZeroLeft(codeText, 4));
}

void TQVMainFrame::Enable225CodeBox()
{
    if (!BoardLists)
        return;
    BoardLists->CodeEdit3->setEnabled(true);
    BoardLists->CodeEdit3->setStyleSheet(QString());
    if (BoardLists->QVCodeName3)
        BoardLists->QVCodeName3->setEnabled(true);
    if (BoardLists->HisButton3)
        BoardLists->HisButton3->setEnabled(true);
}

void TQVMainFrame::EnableRegister(TViewNo view, bool enabled)
{
    if (!BoardLists)
        return;
    // Only the chart and company views have a register button here; other views give null and
    // nothing changes.
    QPushButton* b = view == TViewNo::Chart     ? BoardLists->QVRegistChart
                     : view == TViewNo::Company ? BoardLists->QVRegistCompany
                                                : nullptr;
    if (b)
        b->setEnabled(enabled);
}

void TQVMainFrame::DeferKey(int tag)
{
    if (!BoardLists)
        return;
    // One key waits at a time: after DeferKey(1) and DeferKey(2), KeyDeferred(1) is false and
    // KeyDeferred(2) true.
    BoardLists->InKeyTimer.Tag = tag;
    BoardLists->InKeyTimer.SetEnabled(true);
}

bool TQVMainFrame::KeyDeferred(int tag) const
{
    // The tag alone proves nothing, as it can outlast the wait; the timer must be running too.
    return BoardLists && BoardLists->InKeyTimer.Enabled() && BoardLists->InKeyTimer.Tag == tag;
}

void TQVMainFrame::PlaceChartStrip(const std::vector<QWidget*>& beforeName, const std::vector<QWidget*>& afterName)
{
    if (!BoardLists)
        return;
    QWidget* group = BoardLists->TopGroups[2];
    // The row is used untested, so this group must have a QHBoxLayout.
    auto* row = qobject_cast<QHBoxLayout*>(group->layout());
    int at = 0;
    for (QWidget* w : beforeName)
        row->insertWidget(at++, w);
    // Looked up after the first insertions, which moved the name box: from 0 with two widgets
    // before it, it is now at 2 and the next goes in at 3.
    at = row->indexOf(BoardLists->QVCodeName2) + 1;
    for (QWidget* w : afterName)
        row->insertWidget(at++, w);
    // Tab goes through the strip as it is laid out, the code box first.
    QWidget* previous = BoardLists->QVCodeName2->previousInFocusChain();
    for (int i = 0; i < row->count(); ++i) {
        // Spacers have no widget and are skipped, and a widget is not tied to itself. Each one
        // tied becomes the start of the next link, which makes the chain follow the row.
        if (QWidget* w = row->itemAt(i)->widget(); w && w != previous) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

void TQVMainFrame::AddToCompanyStrip(QWidget* control)
{
    if (!BoardLists)
        return;
    // The control goes to the end of the row; without a box layout it is left where it was.
    if (auto* row = qobject_cast<QBoxLayout*>(BoardLists->TopGroups[3]->layout()))
        row->addWidget(control);
}

} // namespace qv
