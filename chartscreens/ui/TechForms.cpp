/*
 * Runs the modal editor for a numbered set of chart indicators, together with its two child
 * dialogs: one for a single indicator's details and one for copying a set to another number. The
 * editor fills List from the chart engine's current indicators, and a successful add, overwrite,
 * delete, move or detail change edits List first and then hands it back to the engine, so the
 * chart shows edits before they are saved. The set's file is written on the save button. That
 * button's enabled state doubles as the mark for unsaved changes, and changing set or closing asks
 * first while it is on. Grid rows count from 1 and List from 0, so row r shows List[r - 1].
 */
#include "chartscreens/ui/TechForms.h"

#include "chart/model/RirarDraw.h"
#include "chartscreens/engine/TechSetEditRows.h"
#include "chartscreens/ui/ChartView.h"
#include "core/numbers/NumberText.h"
#include "core/settings/RegInfo.h"
#include "core/ui/EditKeyFilters.h"
#include "core/ui/QVInfo.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "platform/forms/WidgetColour.h"
#include "platform/forms/EnterAnswer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

namespace qv {

namespace {

// Marks a parameter or colour as not given: a price kind then shows 4, a colour gets no swatch
// picture, and a bar-count default leaves the count box off.
constexpr int kEmptyParam = 2147483647;

QPushButton* button(QWidget* parent, const QString& text, const char* name, const QString& hint = QString())
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}

// The background comes from a style sheet, so it does not follow the enabled state by itself.
// Switching a box with a bare setEnabled would leave the colour of its previous state.
void setBoxEnabled(QLineEdit* box, bool on)
{
    box->setEnabled(on);
    box->setStyleSheet(ColourSheet(on ? Qt::white : QColor(192, 192, 192), Qt::black));
}

// TColor keeps red in the lowest byte and blue in the highest of the three: 0xE1FFFF gives red
// 255, green 255, blue 225, a pale yellow.
QColor qcolorOf(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A count the indicator cannot be drawn with (the indicator table's range) is told with that
// range and left selected in its box; false then. The detail dialog's OK and the editor's own
// count box both check here.
bool CountInRange(int id, int row, QLineEdit* box, const QString& caption)
{
    int32_t min = 0, max = 0;
    if (ParamBoxInRange(id, row, box->text(), min, max))
        return true;
    TellCountOutOfRange(caption, min, max);
    // Focus comes before the selection because the boxes rewrite their text on FocusIn, and
    // setText drops a selection. Selecting last covers the trimmed text.
    box->setFocus();
    box->selectAll();
    return false;
}

} // namespace

// ---- TTechInfoForm ----

TTechInfoForm::TTechInfoForm(const TTechEntry& entry, const QString& caption, const QString& name, int chartMode,
                             int colorNo, QWidget* parent)
    : BorderlessDialog(parent, true), Entry(entry), mode_(chartMode), colorNo_(colorNo)
{
    setObjectName(QStringLiteral("TechInfoForm"));
    SetTitle(QStringLiteral("   詳細設定"));
    // Id is settled first because the layout depends on it, and the rows and switches built below
    // depend on the layout. Entry is the dialog's own object, so cancelling leaves the caller's
    // entry as it was.
    Id = TechIdOfCode(entry.TechCode, chartMode);
    Layout = TechInfoLayout(Id, chartMode, name);
    auto* g = new QGridLayout(ContentArea());
    g->setContentsMargins(8, 6, 8, 8);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(2);
    CaptionLabel = new QLabel(caption, ContentArea());
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    AddDragHandle(CaptionLabel);
    g->addWidget(CaptionLabel, 0, 0, 1, 3);
    int line = 1;
    // Five rows are built whatever the indicator needs, since the other methods index Edit and
    // ColBtn from 1 to 5 without null checks. They start hidden; BuildIndicatorPanel shows those
    // the layout uses.
    for (int r = 1; r <= 5; ++r) {
        HonLabel[size_t(r)] = new QLabel(ContentArea());
        HonLabel[size_t(r)]->setObjectName(QStringLiteral("HonLabel%1").arg(r));
        Edit[size_t(r)] = new QLineEdit(ContentArea());
        Edit[size_t(r)]->setObjectName(QStringLiteral("Edit%1").arg(r));
        Edit[size_t(r)]->setFixedWidth(80);
        // Text composed by an input method does not arrive as key presses, so it would get past
        // the key check in eventFilter.
        Edit[size_t(r)]->setAttribute(Qt::WA_InputMethodEnabled, false);
        Edit[size_t(r)]->installEventFilter(this);
        // Pasted characters go through the same ParamKey check as typed ones, so the two ways of
        // entering text cannot drift apart.
        FilterPastedText(Edit[size_t(r)], [this, r](const QLineEdit* box, char16_t k) { return ParamKey(r, box, k); });
        ColBtn[size_t(r)] = new QToolButton(ContentArea());
        ColBtn[size_t(r)]->setObjectName(QStringLiteral("ColBtn%1").arg(r));
        ColBtn[size_t(r)]->setIconSize(QSize(15, 15));
        ColLabel[size_t(r)] = new QLabel(ContentArea());
        ColLabel[size_t(r)]->setObjectName(QStringLiteral("ColLabel%1").arg(r));
        NoteLabel[size_t(r)] = new QLabel(ContentArea());
        NoteLabel[size_t(r)]->setObjectName(QStringLiteral("NoteLabel%1").arg(r));
        g->addWidget(HonLabel[size_t(r)], line, 0, 1, 3);
        g->addWidget(Edit[size_t(r)], line + 1, 0);
        g->addWidget(ColBtn[size_t(r)], line + 1, 1);
        g->addWidget(ColLabel[size_t(r)], line + 1, 2);
        g->addWidget(NoteLabel[size_t(r)], line + 2, 0, 1, 3);
        line += 3;
        for (QWidget* w : std::initializer_list<QWidget*>{HonLabel[size_t(r)], Edit[size_t(r)], ColBtn[size_t(r)],
                                                          ColLabel[size_t(r)], NoteLabel[size_t(r)]})
            w->setVisible(false);
        const int row = r;
        connect(ColBtn[size_t(r)], &QToolButton::clicked, this, [this, row] {
            // One colour menu serves the five rows; this remembers which row opened it, and the
            // menu's handler reads it back when a colour is chosen.
            popupRow_ = row;
            // At the pointer when the swatch was clicked; pressed from the keyboard, the pointer
            // may be anywhere: the menu then opens under the swatch.
            const QToolButton* b = ColBtn[size_t(row)];
            const QPoint mouse = QCursor::pos();
            const bool onSwatch = QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).contains(mouse);
            ColorPopup->popup(onSwatch ? mouse : b->mapToGlobal(QPoint(0, b->height())));
        });
    }
    // The switches of the indicator.
    for (const TTechInfoSwitch& s : Layout.Switches) {
        // Position in this list is the switch's meaning: the index is the state of a radio switch
        // and the bit number of a check-box switch. SwitchButtons stays parallel to
        // Layout.Switches.
        std::vector<QAbstractButton*> buttons;
        if (s.Type == TTechInfoSwitch::Radio) {
            auto* title = new QLabel(s.Title, ContentArea());
            g->addWidget(title, line++, 0, 1, 3);
            // Radio buttons with the same parent exclude one another by default. A group per
            // switch keeps a choice in one switch from clearing the choice in another.
            auto* group = new QButtonGroup(this);
            for (const QString& c : s.Captions) {
                auto* b = new QRadioButton(c, ContentArea());
                group->addButton(b);
                g->addWidget(b, line++, 0, 1, 3);
                buttons.push_back(b);
            }
        } else {
            for (const QString& c : s.Captions) {
                auto* b = new QCheckBox(c, ContentArea());
                g->addWidget(b, line++, 0, 1, 3);
                buttons.push_back(b);
            }
        }
        SwitchButtons.push_back(buttons);
    }
    for (const QString& n : Layout.Notes)
        g->addWidget(new QLabel(n, ContentArea()), line++, 0, 1, 3);
    OkBtn = button(ContentArea(), QStringLiteral("OK"), "OkBtn");
    CancelBtn = button(ContentArea(), QStringLiteral("ｷｬﾝｾﾙ"), "CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    g->addLayout(buttons, line, 0, 1, 3);
    connect(OkBtn, &QPushButton::clicked, this, [this] { Button1Click(); });
    AddModalButton(CancelBtn, mrCancel);
    // Enter is OK's; a value box takes it itself (rewrites the value and moves on).
    NameAnswer(this, OkBtn, {Edit[1], Edit[2], Edit[3], Edit[4], Edit[5]});

    ColorPopup = new QMenu(this);
    ColorPopup->setObjectName(QStringLiteral("ColorPopup"));
    for (int k = 0; k <= 6; ++k) {
        QAction* a = ColorPopup->addAction(TechColourName(k, colorNo_));
        // The palette number shifts the index by 7, so with colorNo_ 1 these entries carry 7 to
        // 13. Entry k = 0 is the automatic colour of that palette.
        a->setData(7 * colorNo_ + k);
        a->setIcon(ColourGlyph(7 * colorNo_ + k, palette().color(QPalette::Button)));
    }
    QMenu* extended = ColorPopup->addMenu(QStringLiteral("拡張"));
    const char16_t* const ex[12] = {u"１", u"２", u"３", u"４", u"５", u"６", u"７", u"８", u"９", u"10", u"11", u"12"};
    for (int k = 0; k < 12; ++k) {
        QAction* a = extended->addAction(QString::fromUtf16(ex[k]));
        // The extended colours carry 15 to 26. Being above 14, they are taken by ColourGlyph as
        // they are, with no palette shift.
        a->setData(15 + k);
        a->setIcon(ColourGlyph(15 + k, palette().color(QPalette::Button)));
    }
    // A menu also emits triggered for actions in its submenus, so this one connection serves the
    // extended colours too. Actions without data and a row outside 1 to 5 are ignored.
    auto chosen = [this](QAction* a) {
        if (popupRow_ >= 1 && popupRow_ <= 5 && a->data().isValid())
            SetButtonColour(popupRow_, a->data().toInt());
    };
    connect(ColorPopup, &QMenu::triggered, this, chosen);
    // Needs the boxes, swatches and switch buttons to exist already, and comes before the width is
    // measured because it decides which of them are visible.
    BuildIndicatorPanel();
    setFixedWidth(std::max(326, sizeHint().width()));
}

// The 15 x 15 picture of a colour's image index: the line colour, or "A" for the automatic one.
QIcon TTechInfoForm::ColourGlyph(int imageIndex, const QColor& face) const
{
    QPixmap glyph(15, 15);
    glyph.fill(face);
    // Undoes the palette shift: with colorNo_ 1, index 9 becomes colour 2 and index 7 becomes 0,
    // drawn as "A". Index 20 is above 14 and stays 20.
    const int number = imageIndex > 14 ? imageIndex : imageIndex - 7 * colorNo_;
    QPainter p(&glyph);
    if (number > 0)
        p.fillRect(QRect(1, 1, 13, 13), qcolorOf(TColor(GetLineColor(uint8_t(colorNo_), number))));
    else
        p.drawText(glyph.rect(), Qt::AlignCenter, QStringLiteral("A"));
    return QIcon(glyph);
}

// Records the choice for the row and redraws its swatch. Entry is untouched until OK, where
// colourGiven_ tells a row that has a colour from one that was given none.
void TTechInfoForm::SetButtonColour(int row, int imageIndex)
{
    QToolButton* b = ColBtn[size_t(row)];
    colourGiven_[size_t(row)] = true;
    imageIndex_[size_t(row)] = imageIndex;
    b->setIcon(ColourGlyph(imageIndex, b->palette().color(QPalette::Button)));
    b->setToolTip(QStringLiteral("色設定"));
}

// Fills the widgets from Entry according to Layout. It also connects signals for indicator 37, so
// a second call would connect them again; the constructor calls it once.
void TTechInfoForm::BuildIndicatorPanel()
{
    for (int r = 1; r <= 5; ++r) {
        const TTechInfoRow& row = Layout.Rows[size_t(r)];
        Edit[size_t(r)]->setText(ParamBoxText(Id, r, Entry.Params[size_t(r)]));
        if (row.PriceKind) {
            // A price kind that is unset or 0 is shown as 4, the same fallback Button1Click
            // applies when the dialog is confirmed.
            const int32_t v = Entry.Params[size_t(r)];
            if (v == kEmptyParam || v == 0)
                Edit[size_t(r)]->setText(Format("%7d", {4}));
        }
        const int32_t colour = Entry.Colors[size_t(r)];
        // A negative index means the stored colour has no picture in this palette. The swatch then
        // stays blank and colourGiven_ is not set for the row.
        const int index = ImageIndexOfColour(colour, colorNo_);
        if (colour != kEmptyParam && index >= 0)
            SetButtonColour(r, index);
        // An empty parameter caption means the row has no value to edit. Its box stays hidden, and
        // Button1Click skips hidden boxes, so that parameter keeps its stored value.
        const bool box = !row.Param.isEmpty();
        HonLabel[size_t(r)]->setText(row.Param);
        HonLabel[size_t(r)]->setVisible(box);
        Edit[size_t(r)]->setVisible(box);
        ColBtn[size_t(r)]->setVisible(row.Colour);
        ColLabel[size_t(r)]->setText(row.ColourLabel);
        ColLabel[size_t(r)]->setVisible(row.Colour && !row.ColourLabel.isEmpty());
        QString note = row.Note;
        if (row.PriceKind)
            note = QStringLiteral("1:始値 2:高値 3:安値 4:現値 5:中値");
        NoteLabel[size_t(r)]->setText(note);
        NoteLabel[size_t(r)]->setVisible(box && !note.isEmpty());
    }
    for (size_t k = 0; k < Layout.Switches.size(); ++k) {
        const TTechInfoSwitch& s = Layout.Switches[k];
        const int state = SwitchState(s, Entry);
        const auto& buttons = SwitchButtons[k];
        if (s.Type == TTechInfoSwitch::Radio) {
            // A stored state outside the choices selects the nearest one: with three buttons, 7
            // checks the last and -1 the first. A radio switch needs at least one caption for this
            // range to exist.
            buttons[size_t(std::clamp(state, 0, int(buttons.size()) - 1))]->setChecked(true);
        } else {
            // Bit b of the state belongs to check box b: state 5 (binary 101) checks the first and
            // third boxes.
            for (size_t b = 0; b < buttons.size(); ++b)
                buttons[b]->setChecked((state >> b) & 1);
        }
        // Connected after the initial setChecked calls, so loading the state does not fire it; the
        // direct call below sets the price box for the state just loaded.
        if (Id == 37)
            for (QAbstractButton* b : buttons)
                connect(b, &QAbstractButton::toggled, this, [this] { syncPointBox(); });
    }
    syncPointBox();
}

void TTechInfoForm::syncPointBox()
{
    // 自動 chooses the points itself: the price box is greyed (and still read by OK).
    if (Id != 37 || SwitchButtons.empty())
        return;
    // The second button of the first switch is the one that frees the price box; in other states
    // the box is greyed.
    setBoxEnabled(Edit[1], SwitchButtons[0].size() > 1 && SwitchButtons[0][1]->isChecked());
}

// Enter in a value box: ParamBoxEnter gets the typed text along with the value from Entry, which
// is still the one the dialog opened with because typed values are taken at OK. Moving the focus
// on then pads the new text through the FocusOut handling.
void TTechInfoForm::editEnter(int row)
{
    QLineEdit* box = Edit[size_t(row)];
    box->setText(ParamBoxEnter(Id, row, box->text(), Entry.Params[size_t(row)]));
    focusNextChild();
}

// Returns the key itself when the box may take it and 0 to refuse it. A box that is full still
// accepts a key while text is selected, since the key replaces the selection.
char16_t TTechInfoForm::ParamKey(int row, const QLineEdit* box, char16_t key) const
{
    if (!ParamBoxAccepts(Id, row, QChar(key)))
        return 0;
    // The limit counts what is typed; the box shows values padded to 7 characters.
    if (box->text().trimmed().size() >= ParamBoxMaxLength(Id, row) && !box->hasSelectedText())
        return 0;
    return key;
}

bool TTechInfoForm::eventFilter(QObject* o, QEvent* e)
{
    for (int r = 1; r <= 5; ++r) {
        if (o != Edit[size_t(r)])
            continue;
        QLineEdit* box = Edit[size_t(r)];
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Returning true keeps Enter from going further, so it finishes the value here
                // instead of pressing OK.
                editEnter(r);
                return true;
            }
            // Keys for which TypedChar gives 0 are not checked and go on to the box.
            const char16_t typed = TypedChar(k);
            if (typed && ParamKey(r, box, typed) == 0)
                return true;
        } else if (e->type() == QEvent::FocusIn) {
            // The padding is taken off while the box is being edited, so the caret and the length
            // limit deal with the digits alone.
            box->setText(box->text().trimmed());
            box->selectAll();
        } else if (e->type() == QEvent::FocusOut) {
            // Text is right-aligned to 7 characters on leaving: "25" gets five leading spaces. An
            // empty box stays empty and is not filled with blanks.
            if (!box->text().isEmpty())
                box->setText(box->text().rightJustified(7, u' '));
        }
    }
    return BorderlessDialog::eventFilter(o, e);
}

// Takes the widgets' values into Entry and closes with mrOk. The range checks run over the rows in
// a loop of their own, so a refusal at row 3 leaves rows 1 and 2 of Entry unchanged.
void TTechInfoForm::Button1Click()
{
    // A count the indicator cannot be drawn with is refused before anything is taken.
    for (int r = 1; r <= 5; ++r)
        if (!Edit[size_t(r)]->isHidden() && !CountInRange(Id, r, Edit[size_t(r)], HonLabel[size_t(r)]->text()))
            return;
    // isHidden is true just for widgets hidden on purpose, whereas isVisible would also depend on
    // the dialog being shown. Rows the layout does not use keep their stored values.
    for (int r = 1; r <= 5; ++r) {
        if (!ColBtn[size_t(r)]->isHidden())
            Entry.Colors[size_t(r)] =
                ColourOfButton(colourGiven_[size_t(r)], imageIndex_[size_t(r)], colorNo_, Entry.Colors[size_t(r)]);
        if (!Edit[size_t(r)]->isHidden())
            Entry.Params[size_t(r)] = ParamBoxValue(Id, r, Edit[size_t(r)]->text());
    }
    // One state per switch, in the order of Layout.Switches, which is how ApplySwitchStates can
    // match them up.
    std::vector<int> states;
    for (size_t k = 0; k < Layout.Switches.size(); ++k) {
        const auto& buttons = SwitchButtons[k];
        int state = 0;
        if (Layout.Switches[k].Type == TTechInfoSwitch::Radio) {
            for (size_t b = 0; b < buttons.size(); ++b)
                if (buttons[b]->isChecked())
                    state = int(b);
        } else {
            // The reverse of the loading in BuildIndicatorPanel: first and third boxes checked
            // give 1 | 4 = 5.
            for (size_t b = 0; b < buttons.size(); ++b)
                if (buttons[b]->isChecked())
                    state |= 1 << b;
        }
        states.push_back(state);
    }
    ApplySwitchStates(Layout, states, Entry);
    // Runs after the switches have been applied and covers the five parameters whether or not
    // their boxes are shown. A price kind of 0 or 6 becomes 4, while 1 to 5 stay.
    for (int p = 1; p <= 5; ++p)
        if (IsPriceKindParam(Id, p) && (Entry.Params[size_t(p)] < 1 || Entry.Params[size_t(p)] > 5))
            Entry.Params[size_t(p)] = 4;
    SetModalResult(mrOk);
}

// Puts the chart mode in brackets beside the dialog title, in the title's own font and palette.
// The title panel is the label's parent and so deletes it; callers just keep the pointer.
QLabel* AddTitleModeLabel(BorderlessDialog& d, int chartMode)
{
    auto* l = new QLabel(QStringLiteral("[") + TechModeName(chartMode) + QStringLiteral("]"), d.TitlePanel());
    l->setObjectName(QStringLiteral("ModeLabel"));
    l->setFont(d.TitleLabel()->font());
    l->setPalette(d.TitleLabel()->palette());
    // Right after the title, taking the room the title had up to the close mark.
    if (auto* tl = qobject_cast<QHBoxLayout*>(d.TitlePanel()->layout())) {
        // The title gives up its stretch and the new label takes it, so the label starts right
        // where the title text ends instead of being pushed over to the close mark.
        tl->setStretchFactor(d.TitleLabel(), 0);
        tl->insertWidget(tl->indexOf(d.CloseMark()), l, 1);
    }
    // Without this the label would be a gap in the title bar where dragging does not move the
    // dialog.
    d.AddDragHandle(l);
    return l;
}

// ---- TTechRegForm ----

TTechRegForm::TTechRegForm(const QString& folder, int chartMode, int source, TAskFn ask,
                           std::function<void(const QString&)> ioError, QWidget* parent)
    : BorderlessDialog(parent, true),
      folder_(folder),
      mode_(chartMode),
      source_(source),
      ask_(std::move(ask)),
      ioError_(std::move(ioError))
{
    setObjectName(QStringLiteral("TechRegForm"));
    SetTitle(QStringLiteral("   %1番の複写").arg(source));
    auto* g = new QGridLayout(ContentArea());
    g->setContentsMargins(8, 8, 8, 8);
    ModeLabel = AddTitleModeLabel(*this, chartMode);
    g->addWidget(new QLabel(QStringLiteral("複写先番号を選択してください"), ContentArea()), 1, 0, 1, 10);
    auto* group = new QButtonGroup(this);
    for (int n = 1; n <= 10; ++n) {
        auto* b = new QToolButton(ContentArea());
        b->setObjectName(QStringLiteral("cpChartBt%1").arg(n));
        b->setText(QString::number(n));
        b->setCheckable(true);
        // The source number cannot be picked, which keeps a set from being copied onto itself.
        b->setEnabled(n != source);
        group->addButton(b, n);
        g->addWidget(b, 2, n - 1);
        CpChartBt[size_t(n)] = b;
        connect(b, &QToolButton::clicked, this, [this, n] {
            // Target is what OkBtnClick copies to, and OK is off until a number has been clicked.
            // The button group keeps one number checked at a time.
            Target = n;
            OkBtn->setEnabled(true);
        });
    }
    OkBtn = button(ContentArea(), QStringLiteral("OK"), "OkBtn");
    OkBtn->setEnabled(false);
    CancelBtn = button(ContentArea(), QStringLiteral("ｷｬﾝｾﾙ"), "CancelBtn");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(OkBtn);
    row->addWidget(CancelBtn);
    g->addLayout(row, 3, 0, 1, 10);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    AddModalButton(CancelBtn, mrCancel);
    // Enter copies once a number is picked (Space on a number, then Enter).
    NameAnswer(this, OkBtn);
}

void TTechRegForm::OkBtnClick()
{
    // Guards against a call with no number picked yet, since Target is then outside 1 to 10.
    if (Target < 1 || Target > 10)
        return;
    // The question comes up just for a target whose file exists. Answering no returns without a
    // modal result, so another number can be chosen.
    if (QFile::exists(folder_ + TechSetFileName(mode_, Target)) &&
        !ask_(QStringLiteral("上書き確認"), QStringLiteral("%1番はすでに存在します").arg(Target),
              QStringLiteral("上書きしてもよろしいですか？")))
        return;
    QString failed;
    if (!CopyTechSetFile(folder_, mode_, source_, Target, &failed)) {
        ioError_(failed); // the dialog stays open
        return;
    }
    SetModalResult(mrOk);
}

// ---- TTechForm ----

TTechForm::TTechForm(TChartView& view, TMainFrameLink& frame, std::vector<TTechCatalogEntry> catalogue, QWidget* parent)
    : BorderlessDialog(parent, true), view_(view), frame_(frame), e_(view.Engine()), catalogue_(std::move(catalogue))
{
    setObjectName(QStringLiteral("TechForm"));
    SetTitle(QStringLiteral("   指標追加・登録"));
    // The mode is read once here and used as an index into the catalogue's Params, hence the limit
    // to 0 to 4.
    mode_ = std::clamp(e_.ChartMode(), 0, 4);
    // The names keep the catalogue's order. Combo index, catalogue index and TechCode - 1 are
    // therefore the same number, which the methods below rely on.
    for (const TTechCatalogEntry& c : catalogue_)
        names_ << c.Name;
    // Both are kept as functions and handed on to the copy dialog, so the two dialogs ask and
    // report failures in the same way.
    Ask = [](const QString& t, const QString& a, const QString& b) { return ShowInfoQuestion(t, a, b); };
    IoError = [this](const QString& path) { frame_.TellSaveFailed(path); };
    QWidget* c = ContentArea();
    auto* g = new QGridLayout(c);
    g->setContentsMargins(8, 6, 8, 8);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
    ModeLabel = AddTitleModeLabel(*this, mode_);
    // 登録番号 and 登録名.
    auto* sets = new QHBoxLayout;
    sets->addWidget(new QLabel(QStringLiteral("登録番号"), c));
    for (int n = 1; n <= 10; ++n) {
        auto* b = new QToolButton(c);
        b->setObjectName(QStringLiteral("rgChartBt%1").arg(n));
        b->setText(QString::number(n));
        // These buttons are in no exclusive group: a click on the current number may leave no set
        // chosen. ShowSetSelection puts the check marks right afterwards.
        b->setCheckable(true);
        sets->addWidget(b);
        RgChartBt[size_t(n)] = b;
        connect(b, &QToolButton::clicked, this, [this, n] { RgChartBtClick(n); });
    }
    sets->addStretch(1);
    g->addLayout(sets, 1, 0, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("登録名"), c), 2, 0);
    TitleEdit = new QLineEdit(c);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    TitleEdit->setMaxLength(40);
    g->addWidget(TitleEdit, 2, 1, 1, 2);
    CopyBtn = button(c, QStringLiteral("複写"), "CopyBtn", QStringLiteral("表示中の登録内容を他の番号へ複写します"));
    g->addWidget(CopyBtn, 2, 3);
    // 指標選択, 表示位置, 目盛表示, 本数設定 and 追加.
    auto* choice = new QGridLayout;
    choice->addWidget(new QLabel(QStringLiteral("指標選択"), c), 0, 0);
    choice->addWidget(new QLabel(QStringLiteral("表示位置"), c), 0, 1);
    choice->addWidget(new QLabel(QStringLiteral("目盛表示"), c), 0, 2);
    choice->addWidget(new QLabel(QStringLiteral("本数設定"), c), 0, 3);
    ShihyouCB = new QComboBox(c);
    ShihyouCB->setObjectName(QStringLiteral("ShihyouCB"));
    ShihyouCB->setMaxVisibleItems(15);
    ShihyouCB->addItems(names_);
    HyoujiCB = new QComboBox(c);
    HyoujiCB->setObjectName(QStringLiteral("HyoujiCB"));
    HyoujiCB->addItems({QStringLiteral("上段"), QStringLiteral("下段")});
    MemoriCB = new QComboBox(c);
    MemoriCB->setObjectName(QStringLiteral("MemoriCB"));
    MemoriCB->addItems({QStringLiteral("必要"), QStringLiteral("不要")});
    HonEdit = new QLineEdit(c);
    HonEdit->setObjectName(QStringLiteral("HonEdit"));
    HonEdit->setFixedWidth(70);
    HonEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    HonEdit->installEventFilter(this);
    TechAddBtn = button(c, QStringLiteral("追加"), "TechAddBtn", QStringLiteral("指標を追加します"));
    choice->addWidget(ShihyouCB, 1, 0);
    choice->addWidget(HyoujiCB, 1, 1);
    choice->addWidget(MemoriCB, 1, 2);
    choice->addWidget(HonEdit, 1, 3);
    choice->addWidget(TechAddBtn, 1, 4);
    g->addLayout(choice, 3, 0, 1, 4);
    // The list.
    JknListGrid = new TStringGrid(c);
    JknListGrid->setObjectName(QStringLiteral("JknListGrid"));
    JknListGrid->SetColCount(6);
    // Row 0 holds the titles, so the entries occupy rows 1 to kMaxTechSetEntries.
    JknListGrid->SetRowCount(kMaxTechSetEntries + 1);
    JknListGrid->SetFixedRows(1);
    JknListGrid->SetFixedCols(1);
    JknListGrid->SetOptions(goRowSelect | goVertLine | goHorzLine | goFixedVertLine | goFixedHorzLine);
    const int widths[6] = {30, 90, 46, 46, 216, 216};
    const char16_t* const titles[6] = {u"No", u"指標", u"表示", u"目盛", u"本数", u"色"};
    for (int k = 0; k < 6; ++k) {
        JknListGrid->SetColWidths(k, widths[k]);
        JknListGrid->SetCell(k, 0, QString::fromUtf16(titles[k]));
    }
    for (int r = 1; r <= kMaxTechSetEntries; ++r)
        JknListGrid->SetCell(0, r, Format("%3d", {r}));
    JknListGrid->setMinimumSize(JknListGrid->WidthForColumns(6), 220);
    g->addWidget(JknListGrid, 4, 0, 1, 4);
    // The list's buttons.
    HonsuuBtn = button(c, QStringLiteral("詳細設定"), "HonsuuBtn", QStringLiteral("本数や色の変更を行います"));
    MoveDownBtn = button(c, QStringLiteral("▼"), "MoveDownBtn", QStringLiteral("選択行を下に移動します"));
    MoveUpBtn = button(c, QStringLiteral("▲"), "MoveUpBtn", QStringLiteral("選択行を上に移動します"));
    OverwriteBtn = button(c, QStringLiteral("上書き"), "OverwriteBtn", QStringLiteral("選択行に上書きします"));
    DeleteBtn = button(c, QStringLiteral("削除"), "DeleteBtn", QStringLiteral("選択行を削除します"));
    SaveBtn = button(c, QStringLiteral("保存"), "SaveBtn", QStringLiteral("上記の内容で保存します"));
    CloseBtn = button(c, QStringLiteral("終了"), "CloseBtn", QStringLiteral("指標の追加・登録処理を終了します"));
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {HonsuuBtn, MoveDownBtn, MoveUpBtn, OverwriteBtn, DeleteBtn})
        row->addWidget(b);
    row->addStretch(1);
    row->addWidget(SaveBtn);
    row->addWidget(CloseBtn);
    g->addLayout(row, 5, 0, 1, 4);
    // Enter is the answer's: 保存 once there is a change, else 終了 (named again as 保存 turns on
    // or off). The bar-count box takes it itself (moves on).
    NameAnswer(this, SaveBtn->isEnabled() ? SaveBtn : CloseBtn, {HonEdit});
    // Must be installed before the save button is turned off below: that change reaches
    // eventFilter, which then moves Enter from the save button to the close button.
    SaveBtn->installEventFilter(this);

    // activated fires for a choice made by the user and not for setCurrentIndex, so SelectRow can
    // load a row into the combo without its values being replaced by catalogue defaults.
    connect(ShihyouCB, &QComboBox::activated, this, [this] { ShihyouCBChange(); });
    connect(TechAddBtn, &QPushButton::clicked, this, [this] { TechAddBtnClick(0); });
    connect(OverwriteBtn, &QPushButton::clicked, this, [this] { TechAddBtnClick(1); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(0); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(1); });
    connect(HonsuuBtn, &QPushButton::clicked, this, [this] { HonsuuBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseClick(); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
    // textEdited ignores setText, so loading a title does not count as a change. With no set
    // chosen there is nothing to save under, and the button stays as it is.
    connect(TitleEdit, &QLineEdit::textEdited, this, [this] {
        if (TitleArmed && currentSet() != 0)
            SaveBtn->setEnabled(true);
    });
    JknListGrid->OnClick = [this] { SelectRow(); };
    JknListGrid->OnDblClick = [this] {
        if (HonsuuBtn->isEnabled())
            HonsuuBtnClick();
    };
    // The grid's own painting is off, so OnDrawCell has to paint background, text and focus mark.
    // The title row and number column are tested first and stay silver even in the selected row.
    JknListGrid->SetDefaultDrawing(false);
    JknListGrid->OnDrawCell = [this](int col, int r, const TRect& rect, TGridDrawState state) {
        TCanvas& cv = JknListGrid->Canvas();
        TColor back = clWhite, text = clBlack;
        if (col == 0 || r == 0)
            back = clSilver;
        else if (r == JknListGrid->Row() || (state & gdSelected)) {
            back = clNavy;
            text = clWhite;
        } else if (r % 2 == 0) {
            back = TColor(0xE1FFFF); // the grid's info colour
        }
        cv.Brush.Style = bsSolid;
        cv.Brush.Color = back;
        cv.FillRect(rect);
        cv.Brush.Style = bsClear;
        cv.Font.Color = text;
        cv.TextOut(rect.Left + 2, rect.Top + 2, JknListGrid->Cell(col, r));
        JknListGrid->DrawRowFocusMark(col, r, rect, text);
    };

    // Creation.
    SaveBtn->setEnabled(false);
    Saved = false;
    UseCatalogDefaults = true;
    CopyBtn->setEnabled(currentSet() != 0);
    TitleArmed = false;
}

// Read from the view on each call and not stored here, so a set change made through the view is
// seen at once. 0 means no set is chosen.
int TTechForm::currentSet() const { return view_.CurrentTechSet; }

// Combo items count from 0 and indicator codes from 1: the third item, index 2, is code 3.
int TTechForm::ChosenId() const { return TechIdOfCode(ShihyouCB->currentIndex() + 1, mode_); }

const TTechCatalogEntry& TTechForm::chosenCatalogue() const
{
    // Stands in when nothing is selected (index -1) or the index is past the catalogue. It is
    // static because the method returns a reference.
    static const TTechCatalogEntry none;
    const int k = ShihyouCB->currentIndex();
    return k >= 0 && k < int(catalogue_.size()) ? catalogue_[size_t(k)] : none;
}

bool TTechForm::rowEditable(int r) const
{
    // A filled row can still be locked: without a chosen set the rows are displayed but cannot be
    // changed.
    return r >= 1 && r <= int(List.size()) && !JknListGrid->Cell(1, r).isEmpty() && currentSet() != 0;
}

void TTechForm::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    // The first fill is done once; showing the dialog again does not reload List and lose edits.
    if (shown_)
        return;
    shown_ = true;
    ShihyouCB->setCurrentIndex(0);
    ShihyouCBChange();
    ShowSetSelection(currentSet());
    // Armed last, after the title of the current set has been loaded.
    TitleArmed = true;
}

// Shows set n, or no set when n is outside 1 to 10. The title is read from the data folder but the
// entries come from the engine, so the engine has to hold set n before this is called.
void TTechForm::ShowSetSelection(int n)
{
    for (int k = 1; k <= 10; ++k)
        RgChartBt[size_t(k)]->setChecked(k == n);
    if (n >= 1 && n <= 10) {
        TitleEdit->setText(ReadTechSetTitle(view_.DataFolder(), mode_, n));
        setBoxEnabled(TitleEdit, true);
    } else {
        TitleEdit->clear();
        setBoxEnabled(TitleEdit, false);
    }
    List.clear();
    // The engine's list starts at index 1 and List at 0. The count is limited to the rows the grid
    // has.
    for (int k = 1; k <= std::clamp(e_.TechCount(), 0, kMaxTechSetEntries); ++k)
        List.push_back(e_.TechList()[k]);
    showAllRows();
    const int count = int(List.size());
    // Scrolls so the end of the list is in view: 10 entries put row 7 at the top, and up to 4
    // entries start at row 1.
    JknListGrid->SetTopRow(count > 4 ? count - 3 : 1);
    // The cursor goes to the first free row, ready for adding: 3 entries select row 4, and a full
    // list selects its last row.
    JknListGrid->SetRow(std::min(count + 1, kMaxTechSetEntries));
    SelectRow();
}

void TTechForm::showAllRows()
{
    // Cells are cleared first because List may have become shorter, and ShowTechSet writes just
    // the rows that have an entry.
    for (int r = 1; r <= kMaxTechSetEntries; ++r)
        for (int col = 1; col <= 5; ++col)
            JknListGrid->SetCell(col, r, QString());
    for (int r = 1; r <= int(List.size()); ++r)
        ShowTechSet(r);
    for (int r = 1; r <= kMaxTechSetEntries; ++r)
        JknListGrid->SetCell(0, r, Format("%3d", {r}));
    JknListGrid->update();
}

void TTechForm::ShowTechSet(int r)
{
    if (r < 1 || r > int(List.size()))
        return;
    const TTechRowTexts t = TechRowTexts(List[size_t(r - 1)], mode_, RegInfo.Chart.ColorNo, names_);
    JknListGrid->SetCell(1, r, t.Name);
    JknListGrid->SetCell(2, r, t.Pane);
    JknListGrid->SetCell(3, r, t.Scale);
    JknListGrid->SetCell(4, r, t.Params);
    JknListGrid->SetCell(5, r, t.Colours);
    // showAllRows goes upwards, so the last filled row decides: a full list ends with the add
    // button off. An empty list does not get here at all, which is why other methods also set the
    // button themselves.
    TechAddBtn->setEnabled(r != kMaxTechSetEntries && currentSet() != 0);
}

void TTechForm::honEditDefault()
{
    // In the catalogue the first parameter is at index 0 of the mode's values, while in a
    // TTechEntry it is Params[1].
    const int32_t p1 = chosenCatalogue().Params[size_t(mode_)][0];
    HonEdit->setText(Format("%7d", {p1}));
}

void TTechForm::ShihyouCBChange()
{
    const TTechCatalogEntry& c = chosenCatalogue();
    // Pane counts from 1 in the catalogue and from 0 in the combo; Scale matches the combo index
    // directly.
    HyoujiCB->setCurrentIndex(std::clamp(c.Pane - 1, 0, 1));
    MemoriCB->setCurrentIndex(std::clamp(c.Scale, 0, 1));
    const int32_t p1 = c.Params[size_t(mode_)][0];
    // The count box opens when the indicator has a bar count and its default for this mode is a
    // real number, neither 0 nor unset.
    if (HasBarCountEdit(ChosenId()) && p1 != 0 && p1 != kEmptyParam) {
        honEditDefault();
        setBoxEnabled(HonEdit, true);
    } else {
        HonEdit->clear();
        setBoxEnabled(HonEdit, false);
    }
    UseCatalogDefaults = true;
}

// Brings the controls in line with the grid's cursor row. Call it after List, the grid cells and
// the cursor are up to date, because it reads all three.
void TTechForm::SelectRow()
{
    const int r = JknListGrid->Row();
    const bool filled = r >= 1 && r <= int(List.size()) && !JknListGrid->Cell(1, r).isEmpty();
    if (filled) {
        const TTechEntry& e = List[size_t(r - 1)];
        // A code outside the combo is pulled to the nearest item; the inner max keeps the upper
        // bound at 0 when the combo is empty.
        ShihyouCB->setCurrentIndex(std::clamp(e.TechCode - 1, 0, std::max(ShihyouCB->count() - 1, 0)));
        HyoujiCB->setCurrentIndex(std::clamp(e.Pane - 1, 0, 1));
        MemoriCB->setCurrentIndex(std::clamp(e.ScaleFlag, 0, 1));
    }
    const bool editable = rowEditable(r);
    for (QPushButton* b : {HonsuuBtn, MoveDownBtn, MoveUpBtn, DeleteBtn, OverwriteBtn})
        b->setEnabled(editable);
    UseCatalogDefaults = !editable;
    // Read after the combo has been set, so it is the selected row's indicator on a filled row and
    // the previous choice on a free one.
    const int id = ChosenId();
    // Indicator 37 gets the count box through its row instead of the general rule: when Params[2]
    // is not 1. Testing editable first keeps the index inside List.
    const bool box = HasBarCountEdit(id) || (id == 37 && editable && List[size_t(r - 1)].Params[2] != 1);
    if (box) {
        setBoxEnabled(HonEdit, true);
        if (editable)
            HonEdit->setText(Format("%7d", {List[size_t(r - 1)].Params[1]}));
        else
            honEditDefault();
    } else {
        HonEdit->clear();
        setBoxEnabled(HonEdit, false);
    }
    // Replaces the position and scale set from the row above when the row cannot be edited, so the
    // combos then show what the catalogue proposes.
    if (UseCatalogDefaults) {
        HyoujiCB->setCurrentIndex(std::clamp(chosenCatalogue().Pane - 1, 0, 1));
        MemoriCB->setCurrentIndex(std::clamp(chosenCatalogue().Scale, 0, 1));
    }
}

// Hands List to the engine and repaints. The engine must have the new list before PaintChart and
// FillTrendGrid run, as both follow from it.
void TTechForm::RedrawMainChart()
{
    e_.Prepare(TChartChange().IndicatorSet([this](TArray1<TTechEntry, kMaxTech>& list, int32_t& count) {
        // Limited to the engine's own array size; List[0] goes to list[1].
        count = int32_t(std::min<size_t>(List.size(), kMaxTech));
        for (int k = 1; k <= count; ++k)
            list[k] = List[size_t(k - 1)];
    }));
    view_.PaintChart(); // the cross-hair is replayed by the repaint
    view_.FillTrendGrid();
}

// Tag 0 adds an entry and tag 1 overwrites the selected row. A refused count returns before the
// save button or List is touched.
void TTechForm::TechAddBtnClick(int tag)
{
    // The count box is the chosen indicator's first parameter, held to the same range as there.
    if (HonEdit->isEnabled() &&
        !CountInRange(ChosenId(), 1, HonEdit,
                      TechInfoLayout(ChosenId(), mode_, RemoveSpaces(chosenCatalogue().Name)).Rows[1].Param))
        return;
    if (currentSet() != 0)
        SaveBtn->setEnabled(true);
    // Codes and panes count from 1, so the combo indexes are raised by one; the scale is passed as
    // the index itself.
    TTechEdit edit;
    edit.Code = ShihyouCB->currentIndex() + 1;
    edit.Pane = HyoujiCB->currentIndex() + 1;
    edit.Scale = MemoriCB->currentIndex();
    edit.UseCatalogDefaults = UseCatalogDefaults;
    edit.BarCountEnabled = HonEdit->isEnabled();
    edit.BarCountText = HonEdit->text();
    const int r = ApplyTechEdit(List, std::max(JknListGrid->Row(), 1), tag == 0, edit, chosenCatalogue(), mode_);
    showAllRows();
    // Moves the cursor to the row after the one edited, so repeated clicks work down the list. On
    // the last row it stays where it is.
    if (r >= 1 && r < kMaxTechSetEntries)
        JknListGrid->SetRow(r + 1);
    SelectRow();
    RedrawMainChart();
}

void TTechForm::DeleteBtnClick()
{
    if (currentSet() != 0)
        SaveBtn->setEnabled(true);
    // False means no row was removed, so the grid and chart need no refresh.
    if (!DeleteTechRow(List, JknListGrid->Row()))
        return;
    showAllRows();
    // Deleting the last remaining entry leaves no row for ShowTechSet to handle, so the add button
    // is set here.
    TechAddBtn->setEnabled(currentSet() != 0);
    SelectRow();
    RedrawMainChart();
}

void TTechForm::MoveDownBtnClick(int tag)
{
    if (currentSet() != 0)
        SaveBtn->setEnabled(true);
    const int r = JknListGrid->Row();
    // Tag 0 moves the row down and tag 1 up. The result is the row's new position; the same number
    // means it did not move. Otherwise the cursor follows the entry, so further clicks keep moving
    // it.
    const int to = MoveTechRow(List, r, tag == 0);
    if (to == r)
        return;
    showAllRows();
    JknListGrid->SetRow(to);
    SelectRow();
    RedrawMainChart();
}

// Gives the editor the look of an inactive window while a child dialog is open. Calls come in
// pairs, and the second has to run however the child was closed.
void TTechForm::dim(bool on)
{
    SetActivationColors(on ? clInactiveFrame : clNavy, clInactiveFrame, clInactiveFrame);
    SetFrameColor(on ? clInactiveFrame : clBlue);
}

void TTechForm::HonsuuBtnClick()
{
    const int r = JknListGrid->Row();
    if (!rowEditable(r))
        return;
    // A reference into List, which must not grow or shrink while it is in use. It is last read
    // when the detail dialog is built.
    const TTechEntry& entry = List[size_t(r - 1)];
    const QString name = names_.value(entry.TechCode - 1).trimmed();
    TTechInfoForm info(entry,
                       QStringLiteral("[") + TechModeName(mode_) + QStringLiteral("：") + name + QStringLiteral("]"),
                       RemoveSpaces(name), mode_, RegInfo.Chart.ColorNo, this);
    dim(true);
    const int result = info.ShowModal();
    // Restored before the result is checked, so cancelling also brings back the active colours.
    dim(false);
    if (result != mrOk)
        return;
    if (currentSet() != 0)
        SaveBtn->setEnabled(true);
    // The confirmed entry replaces the row as a whole. The row is redrawn before SelectRow, which
    // reads the name cell to tell whether the row is filled.
    List[size_t(r - 1)] = info.Entry;
    ShowTechSet(r);
    SelectRow();
    RedrawMainChart();
}

void TTechForm::RgChartBtClick(int n)
{
    const int cur = currentSet();
    // The click has already toggled the button. If the user decides to stay, the marks are put
    // back to match the set still loaded.
    if (SaveBtn->isEnabled() && !AskLeaveChangedSet(Ask, false)) {
        for (int k = 1; k <= 10; ++k)
            RgChartBt[size_t(k)]->setChecked(k == cur);
        return;
    }
    SaveBtn->setEnabled(false);
    // Disarmed while the set is being exchanged, so a title edit in between cannot mark the new
    // set as changed.
    TitleArmed = false;
    // The main screen's set button, as a click on it: set n loaded and painted (or no set).
    view_.ChartBt[size_t(n)]->setChecked(n != cur);
    view_.ChartBt1Click(n);
    // The outcome is read back from the view instead of assuming n, since the click may have ended
    // with no set. The view has to finish first because ShowSetSelection takes its entries from
    // the engine.
    const int now = currentSet();
    ShowSetSelection(now);
    CopyBtn->setEnabled(now != 0);
    TechAddBtn->setEnabled(now != 0);
    TitleArmed = true;
}

void TTechForm::SaveBtnClick()
{
    const int set = currentSet();
    if (set < 1 || set > 10)
        return;
    QString error;
    // A failed write leaves the save button on, so the change still counts as unsaved and closing
    // will ask about it.
    if (!WriteTechSet(view_.DataFolder(), mode_, set, TitleEdit->text(), List, &error)) {
        IoError(view_.DataFolder() + TechSetFileName(mode_, set));
        return;
    }
    // Turning the button off also hands Enter to the close button through eventFilter.
    SaveBtn->setEnabled(false);
    Saved = true;
}

void TTechForm::CopyBtnClick()
{
    TTechRegForm reg(view_.DataFolder(), mode_, currentSet(), Ask, IoError, this);
    dim(true);
    // The copy dialog gives mrOk just after a copy succeeded, so a cancelled or failed one leaves
    // Copied as it was.
    if (reg.ShowModal() == mrOk)
        Copied = true;
    dim(false);
}

void TTechForm::CloseClick()
{
    if (SaveBtn->isEnabled() && !AskLeaveChangedSet(Ask, true))
        return;
    // The result is mrCancel even after a save; Saved and Copied are what record that something
    // was written.
    SetModalResult(mrCancel);
}

// Escape in a dialog calls reject; routing it here makes it ask about unsaved changes like the
// close button.
void TTechForm::reject() { CloseClick(); }

bool TTechForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == SaveBtn && e->type() == QEvent::EnabledChange)
        NameAnswer(this, SaveBtn->isEnabled() ? SaveBtn : CloseBtn);
    if (o == HonEdit) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Enter on an empty box brings back the catalogue's count before moving on, and
                // returning true keeps the key from also pressing the save or close button.
                if (HonEdit->text().trimmed().isEmpty())
                    honEditDefault();
                focusNextChild();
                return true;
            }
            const QString t = k->text();
            // Characters from 32 up must be digits, at most four: after "1234" a fifth is
            // swallowed unless it replaces a selection. Control characters such as Backspace and
            // keys without text pass on to the box.
            if (t.size() == 1 && t[0].unicode() >= 32 &&
                (!t[0].isDigit() || (HonEdit->text().trimmed().size() >= 4 && !HonEdit->hasSelectedText())))
                return true;
        } else if (e->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // A click selects the whole count; queued, so it follows the box's own handling of
            // the release (which drops a selection the press landed on).
            QMetaObject::invokeMethod(HonEdit, &QLineEdit::selectAll, Qt::QueuedConnection);
        } else if (e->type() == QEvent::FocusIn) {
            // Trimmed; a count left selected (a refused one) stays selected to be typed over.
            const bool whole = HonEdit->hasSelectedText() && HonEdit->selectedText() == HonEdit->text();
            HonEdit->setText(HonEdit->text().trimmed());
            if (whole)
                HonEdit->selectAll();
        } else if (e->type() == QEvent::FocusOut) {
            // Leaving the box empty restores the catalogue's count. Otherwise the number is
            // rewritten right-aligned to 7 characters, so "0025" becomes 25 with five leading
            // spaces.
            const QString t = HonEdit->text().trimmed();
            if (t.isEmpty())
                honEditDefault();
            else
                HonEdit->setText(Format("%7d", {StrToIntZero(t)}));
        }
    }
    return BorderlessDialog::eventFilter(o, e);
}

} // namespace qv
