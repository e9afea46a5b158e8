/*
 * Edits the focus stocks, the four ratio switches and the resets, working on objects that the
 * caller owns. CodeListGrid is the working copy of the list: AddCode, deleteRow and moveRow change
 * the grid and raise changed_, and ApplyFocusList later writes it back to focus_ and the file.
 * save() runs that step, stores the switches and closes. Cancelling drops edits of the list and
 * the switches, but a reset done by initialize() stays, since it writes to settings_ at once.
 * Adding, deleting and moving keep the codes packed from row 1, which AddCode relies on.
 */
#include "adviser/ui/QVASetting.h"

#include "adviser/ui/QVASearch.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/codes/StockCodes.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/WidgetColour.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/grid/StringGrid.h"
#include "core/vocabulary/MarketDigit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::adv {

namespace {
// List rows, without the title row, that are kept even when there are fewer codes; fillList and
// deleteRow both hold to it.
constexpr int kMinRows = 20;

// Looks the name up with the same Tokyo digit that AddCode uses for its check, so both ask about
// the same market.
QString nameOf(const TReplyTables& tables, const QString& code)
{
    uint8_t market = MarketNumber(TMarketDigit::Tokyo);
    return GetCodeName(tables, code, market).trimmed();
}
} // namespace

// The dialog keeps references to the tables, the settings and the focus list, so all three must
// outlive it; only the path is copied.
TSettingForm::TSettingForm(const TReplyTables& tables, TRegInfo& settings, std::vector<TFocusCode>& focus,
                           const QString& focusPath, QWidget* parent)
    : QDialog(parent), tables_(tables), settings_(settings), focus_(focus), focusPath_(focusPath)
{
    setObjectName(QStringLiteral("TSettingForm"));
    setWindowTitle(QStringLiteral("設定"));
    auto* root = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("アドバイザーの設定   Version 1.06"), this);
    // Purple rather than fuchsia, which does not read on the light blue.
    title->setStyleSheet(
        QStringLiteral("%1 padding: 4px;").arg(ColourSheet(QColor(0x7b, 0xda, 0xfb), QColor(0x80, 0, 0x80))));
    root->addWidget(title);
    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);

    auto* left = new QVBoxLayout;
    FocusCheckBox = new QCheckBox(QStringLiteral("注目銘柄表示"), this);
    FocusCheckBox->setChecked(settings_.FocusFlag != 0);
    left->addWidget(FocusCheckBox);
    auto* entry = new QHBoxLayout;
    entry->addWidget(new QLabel(QStringLiteral("銘柄コード"), this));
    CodeEdit = new QLineEdit(this);
    CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    CodeEdit->setMaxLength(5);
    // The filter sees a key before the box does, which is how eventFilter can take Enter and
    // refuse or swap characters.
    CodeEdit->installEventFilter(this);
    entry->addWidget(CodeEdit);
    CodeSearchBtn = new QPushButton(QStringLiteral("？"), this);
    entry->addWidget(CodeSearchBtn);
    CountLabel = new QLabel(this);
    entry->addWidget(CountLabel);
    left->addLayout(entry);
    auto* buttons = new QHBoxLayout;
    SetButton = new QPushButton(QStringLiteral("セット"), this);
    DelButton = new QPushButton(QStringLiteral("削除"), this);
    UpButton = new QPushButton(QStringLiteral("↑"), this);
    DownButton = new QPushButton(QStringLiteral("↓"), this);
    for (QPushButton* b : {SetButton, DelButton, UpButton, DownButton})
        buttons->addWidget(b);
    left->addLayout(buttons);
    CodeListGrid = new TStringGrid(this);
    CodeListGrid->setObjectName(QStringLiteral("CodeListGrid"));
    CodeListGrid->SetColCount(2);
    CodeListGrid->SetFixedCols(0);
    CodeListGrid->SetFixedRows(1);
    CodeListGrid->SetColWidths(0, 44);
    CodeListGrid->SetColWidths(1, 134);
    CodeListGrid->setMinimumSize(200, 288);
    CodeListGrid->SetCell(0, 0, QStringLiteral("ｺｰﾄﾞ"));
    CodeListGrid->SetCell(1, 0, QStringLiteral("銘柄名"));
    left->addWidget(CodeListGrid, 1);
    body->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* ratio = new QGroupBox(QStringLiteral("比率表示切り替え"), this);
    auto* rl = new QVBoxLayout(ratio);
    const char* captions[4] = {"前日比率表示", "前場比率表示", "5分前比率表示", "30分前比率表示"};
    for (int k = 0; k < 4; ++k) {
        RatioChkBox[size_t(k)] = new QCheckBox(QString::fromUtf8(captions[k]), ratio);
        RatioChkBox[size_t(k)]->setChecked(settings_.RatioInfo[size_t(k)] != 0);
        rl->addWidget(RatioChkBox[size_t(k)]);
    }
    right->addWidget(ratio);
    auto* init = new QGroupBox(QStringLiteral("初期設定"), this);
    auto* il = new QVBoxLayout(init);
    InitializeChkBox1 = new QCheckBox(QStringLiteral("ﾌｫﾝﾄ・項目幅位置を元に戻す"), init);
    InitializeChkBox2 = new QCheckBox(QStringLiteral("画面の位置・ｻｲｽﾞを初期化"), init);
    InitializeBtn = new QPushButton(QStringLiteral("実行"), init);
    // Both reset boxes start unticked; the toggled handler below enables the button while at least
    // one is ticked.
    InitializeBtn->setEnabled(false);
    il->addWidget(InitializeChkBox1);
    il->addWidget(InitializeChkBox2);
    il->addWidget(InitializeBtn);
    right->addWidget(init);
    right->addStretch(1);
    auto* bar = new QHBoxLayout;
    SaveButton = new QPushButton(QStringLiteral("保存"), this);
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    bar->addWidget(SaveButton);
    bar->addWidget(CancelButton);
    right->addLayout(bar);
    body->addLayout(right);

    // Enter is 保存's; the code box takes it itself (adds the code).
    NameAnswer(this, SaveButton, {CodeEdit});

    // Needs CountLabel and CodeListGrid, as it writes to both. It leaves changed_ false, so saving
    // an untouched list does not rewrite the file.
    fillList();
    connect(SetButton, &QPushButton::clicked, this, [this] { AddCode(); });
    connect(CodeSearchBtn, &QPushButton::clicked, this, [this] {
        // The window lives on the stack, so the pointer given to OnSearchDialog is good for that
        // call only.
        TSearchForm search(tables_, this);
        // "ｾｯﾄ" puts the code into the box and adds it as Enter does.
        search.OnChosen = [this](const QString& code) {
            CodeEdit->setText(code);
            AddCode();
        };
        if (OnSearchDialog)
            OnSearchDialog(&search);
        else
            search.exec();
    });
    connect(DelButton, &QPushButton::clicked, this, [this] { deleteRow(); });
    connect(UpButton, &QPushButton::clicked, this, [this] { moveRow(0); });
    connect(DownButton, &QPushButton::clicked, this, [this] { moveRow(1); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The style's boxes take the desktop's field colour, which a dark desktop sets next to its panels'.
    for (QCheckBox* b : findChildren<QCheckBox*>())
        LightIndicator(b);
    for (QCheckBox* b : {InitializeChkBox1, InitializeChkBox2})
        connect(b, &QCheckBox::toggled, this, [this] {
            InitializeBtn->setEnabled(InitializeChkBox1->isChecked() || InitializeChkBox2->isChecked());
        });
    connect(InitializeBtn, &QPushButton::clicked, this, [this] { initialize(); });
}

int TSettingForm::ListRows() const { return CodeListGrid->RowCount() - 1; }

bool TSettingForm::rowHasCode(int row) const
{
    // The range test lets callers pass row 0 or one past the end; moveRow relies on this at the
    // bottom edge.
    return row >= 1 && row < CodeListGrid->RowCount() && !CodeListGrid->Cell(0, row).trimmed().isEmpty();
}

void TSettingForm::fillList()
{
    const int n = int(focus_.size());
    // 3 codes give 21 grid rows, title included, and 25 give 26. Rows beyond the last code are
    // blanked.
    CodeListGrid->SetRowCount(1 + std::max(n, kMinRows));
    for (int r = 1; r < CodeListGrid->RowCount(); ++r) {
        const bool used = r <= n;
        CodeListGrid->SetCell(0, r, used ? focus_[size_t(r - 1)].Code : QString());
        CodeListGrid->SetCell(1, r, used ? nameOf(tables_, focus_[size_t(r - 1)].Code) : QString());
    }
    CountLabel->setText(QStringLiteral("%1銘柄").arg(n));
}

bool TSettingForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == CodeEdit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter is consumed whether or not the code was taken, so it does not go on to the
            // dialog's own answer button.
            AddCode();
            return true;
        }
        const QString t = k->text();
        // Keys without text and control characters such as Backspace (8) skip the filter and reach
        // the box as usual.
        if (t.size() == 1 && t[0].unicode() >= 32) {
            const char16_t key = FilterCodeKey(int(CodeEdit->text().size()), int(CodeEdit->selectedText().size()),
                                               t[0].unicode(), 5, false);
            // Zero drops the key. A different character is inserted here, replacing a selection,
            // and the typed one is swallowed; an unchanged one falls through to the box.
            if (key == 0)
                return true;
            if (key != t[0].unicode()) {
                CodeEdit->insert(QString(QChar(key)));
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

bool TSettingForm::AddCode()
{
    const QString text = CodeEdit->text().trimmed();
    if (text.size() > 4) {
        // The fifth character is checked and then dropped. 2, 5, 9 and a non-digit count as 0,
        // which leaves 6 as the one digit refused: "12346" is turned away, while "12347" and
        // "12349" both go on as "1234".
        int d = text[4].isDigit() ? text[4].digitValue() : 0;
        if (d == 2 || d == 5 || d == 9)
            d = 0;
        if (d > 5 && d != 7 && d != 8) {
            CodeEdit->selectAll();
            return false;
        }
    }
    const QString code = text.left(4);
    bool present = false;
    // A blank row's cell equals an empty box, so an empty entry is refused here as long as a blank
    // row remains.
    for (int r = 1; r < CodeListGrid->RowCount(); ++r)
        present = present || CodeListGrid->Cell(0, r).trimmed() == code;
    if (!IsStockCode(code) || present) {
        CodeEdit->selectAll();
        return false;
    }
    // The same check as every list of the main program: a code the server does not quote is told.
    if (!IsKnownCode(tables_, code, MarketNumber(TMarketDigit::Tokyo))) {
        // The one refusal that comes with a message; the others just select the text, so that
        // typing replaces it.
        TellUnknownCode(Notify);
        CodeEdit->selectAll();
        return false;
    }
    int row = 0;
    const int last = CodeListGrid->RowCount() - 1;
    // A code in the last row means the packed list is full. With 20 list rows used, last is 20,
    // the grid grows to 22 rows and the code goes into row 21. Otherwise the first blank row takes
    // it.
    if (rowHasCode(last)) {
        CodeListGrid->SetRowCount(last + 2);
        row = last + 1;
    } else {
        for (int r = 1; r <= last && row == 0; ++r)
            if (!rowHasCode(r))
                row = r;
    }
    CodeListGrid->SetCell(0, row, code);
    CodeListGrid->SetCell(1, row, nameOf(tables_, code));
    CodeListGrid->SetRow(row);
    // The codes are packed from row 1, so the row just filled is also their number.
    CountLabel->setText(QStringLiteral("%1銘柄").arg(row));
    CodeEdit->clear();
    CodeEdit->setFocus();
    changed_ = true;
    return true;
}

void TSettingForm::deleteRow()
{
    const int row = CodeListGrid->Row();
    if (!rowHasCode(row))
        return;
    const int last = CodeListGrid->RowCount() - 1;
    // Each row below moves up by one, which closes the gap; the last row is then a duplicate and
    // is blanked.
    for (int r = row; r < last; ++r)
        for (int c = 0; c < 2; ++c)
            CodeListGrid->SetCell(c, r, CodeListGrid->Cell(c, r + 1));
    CodeListGrid->SetCell(0, last, QString());
    CodeListGrid->SetCell(1, last, QString());
    // With 21 list rows last is 21, and the new count of 21 leaves the title and 20 rows. At 20
    // the blanked row stays.
    if (last > kMinRows)
        CodeListGrid->SetRowCount(last);
    changed_ = true;
}

void TSettingForm::moveRow(int tag)
{
    const int row = CodeListGrid->Row();
    // Tag 0 swaps upward, anything else downward. Row 1 going up would meet the title row, and a
    // swap with a blank row would leave a gap, so both are refused.
    const int other = tag == 0 ? row - 1 : row + 1;
    if (!rowHasCode(row) || other < 1 || !rowHasCode(other))
        return;
    for (int c = 0; c < 2; ++c) {
        const QString t = CodeListGrid->Cell(c, row);
        CodeListGrid->SetCell(c, row, CodeListGrid->Cell(c, other));
        CodeListGrid->SetCell(c, other, t);
    }
    // The selection follows the code, so repeated presses carry it further.
    CodeListGrid->SetRow(other);
    changed_ = true;
}

bool TSettingForm::ApplyFocusList()
{
    settings_.FocusFlag = FocusCheckBox->isChecked() ? 1 : 0;
    if (changed_) {
        // focus_ is the caller's own vector, so refilling it invalidates pointers to its elements.
        // Each entry starts again with 0 in its second field.
        focus_.clear();
        for (int r = 1; r < CodeListGrid->RowCount(); ++r) {
            const QString code = CodeListGrid->Cell(0, r).remove(u' ');
            if (!code.isEmpty())
                focus_.push_back({PadZeroLeft(code.left(4), 4), 0});
        }
        changed_ = false;
        SaveFocusCodes(focusPath_, focus_);
    }
    // Called even when the list is unchanged, since the highlight flag may have changed, and only
    // after both are stored, so the handler finds the new values.
    if (OnFocusChanged)
        OnFocusChanged();
    return true;
}

// The focus part goes first, then all four ratio values are stored before OnRatioChanged runs;
// accept() comes last, as it closes the dialog.
void TSettingForm::save()
{
    ApplyFocusList();
    bool ratioChanged = false;
    for (int k = 0; k < 4; ++k) {
        const int32_t v = RatioChkBox[size_t(k)]->isChecked() ? 1 : 0;
        ratioChanged = ratioChanged || settings_.RatioInfo[size_t(k)] != v;
        settings_.RatioInfo[size_t(k)] = v;
    }
    if (OnRatioChanged)
        OnRatioChanged();
    accept();
}

void TSettingForm::initialize()
{
    // The ticks are read before a handler runs, and each reset stores its settings before its
    // handler is called, so the handler can work from them.
    const bool fonts = InitializeChkBox1->isChecked(), place = InitializeChkBox2->isChecked();
    if (fonts) {
        settings_.NewFlag = settings_.TasseiFlag = 1;
        if (OnResetFonts)
            OnResetFonts();
    }
    if (place) {
        settings_.FormLeft = settings_.FormWidth = -1;
        if (OnResetPlacement)
            OnResetPlacement();
    }
    InitializeChkBox1->setChecked(false);
    InitializeChkBox2->setChecked(false);
    InitializeBtn->setEnabled(false);
}

} // namespace qv::adv
