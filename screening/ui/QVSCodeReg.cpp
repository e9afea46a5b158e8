/*
 * Runs the editor of one numbered stock list: stocks are ticked in a selection list, typed as
 * codes or imported, then arranged and saved to the list's file. RegListBox itself holds the list
 * being edited, as row texts with one blank row at the end, and code and market are read back from
 * those texts. The index registered_ is rebuilt from the rows when stocks come or go. In the
 * selection list a registered stock is shown ticked and disabled. The enabled state of SaveBtn
 * doubles as the mark for unsaved changes, which done checks before closing.
 */
#include "screening/ui/QVSCodeReg.h"

#include "core/vocabulary/MarketDigit.h"
#include "core/ui/EditKeyFilters.h"
#include "core/ui/QVInfo.h"
#include "platform/canvas/Color.h"
#include "platform/files/CheckedWriter.h"
#include "platform/text/Sjis.h"
#include "screening/ui/QVSInfo.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/forms/FileDialogs.h"
#include "screening/ui/ScreenColours.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv::scr {

namespace {


// The button has no parent yet; it gets one when its layout belongs to the dialog.
QPushButton* button(const char16_t* text, const char* name)
{
    auto* b = new QPushButton(QString::fromUtf16(text));
    b->setObjectName(QLatin1String(name));
    return b;
}

// The characters a code may hold, capitals only, so a key must be upper-cased before it is looked
// up. B, E, I, O, Q, V and Z are not in the set.
std::bitset<256> codeKeys()
{
    std::bitset<256> s;
    for (char c = '0'; c <= '9'; ++c)
        s.set(uchar(c));
    for (char c : QByteArray("ACDFGHJKLMNPRSTUWXY"))
        s.set(uchar(c));
    return s;
}

void info(const QString& title, const QString& line1, const QString& line2, int icon)
{
    qv::ShowInfoMessage(title, line1, line2, QString(), icon, true);
}

} // namespace

// The controls come first because the later steps fill them. The registered rows are set before
// the selection list is filled, since the latter reads them to decide which stocks are shown as
// registered.
TCodeRegForm::TCodeRegForm(TScreenData& data, int number, int mode, int listingKind, QWidget* parent)
    : BorderlessDialog(parent, false), data_(data), number_(number), mode_(mode), listingKind_(listingKind)
{
    setObjectName(QStringLiteral("CodeRegForm"));
    SetTitle(QStringLiteral("   銘柄登録"));
    // Both file choosers are replaceable functions. import and exportList treat an empty function
    // like a cancelled dialog.
    ChooseImportFile = [this] {
        return ChooseFileToOpen(this, {.Title = QStringLiteral("インポートファイル選択"),
                                       .Filter = QStringLiteral("all files (*.*)|*.*"),
                                       .Path = FileDialogFolder()});
    };
    // The dialog's own overwrite question is off because exportList asks it, so the user is asked
    // once.
    ChooseExportFile = [this](const QString& proposal) {
        return ChooseFileToSave(this, {.Title = QStringLiteral("エクスポートファイル選択"),
                                       .Filter = QStringLiteral("CSV files (*.csv)|*.csv"),
                                       .Path = FileDialogPath(QString(), proposal),
                                       .DefaultSuffix = QStringLiteral("csv"),
                                       .ConfirmOverwrite = false});
    };
    buildControls();
    // The listings are read from the index file while the editor is open.
    closeIndex_ = data_.OpenStockIndexFile();
    TourokuNoPanel->setText(QStringLiteral("%1").arg(number_, 3, 10, QLatin1Char('0')));
    QStringList rows;
    if (mode_ == EditList) {
        QString title;
        // When the list cannot be loaded, the editor opens with no rows and no title, as for a new
        // list.
        if (auto loaded = LoadEditorRows(data_, number_, listingKind_, &title)) {
            rows = *loaded;
            filling_ = true;
            EditTitle->setText(title);
            filling_ = false;
        }
    }
    setRows(rows, 0);
    fillSelectionList();
    regClick();
    const bool any = stockCount() > 0;
    for (QPushButton* b : {AllDeleteBtn, SortBtn, ExportBtn})
        b->setEnabled(any);
    // Nothing has been changed yet, so closing now asks no question.
    SaveBtn->setEnabled(false);
}

TCodeRegForm::~TCodeRegForm()
{
    if (closeIndex_)
        data_.CloseStockIndexFile();
}

// Creates the controls first and connects them last, so the initial check states and items reach
// no handler. The row texts are measured for SelListBox, and RegListBox takes over its minimum
// width, so SelListBox must be made before it.
void TCodeRegForm::buildControls()
{
    auto* root = new QGridLayout(ContentArea());
    root->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("登録番号")));
    TourokuNoPanel = new QLabel;
    TourokuNoPanel->setObjectName(QStringLiteral("TourokuNoPanel"));
    TourokuNoPanel->setFrameShape(QFrame::Panel);
    TourokuNoPanel->setFrameShadow(QFrame::Sunken);
    top->addWidget(TourokuNoPanel);
    top->addWidget(new QLabel(QStringLiteral("登録名")));
    EditTitle = new QLineEdit;
    EditTitle->setObjectName(QStringLiteral("EditTitle"));
    EditTitle->setMinimumWidth(EditTitle->fontMetrics().horizontalAdvance(QString(34, u'W')) / 2);
    top->addWidget(EditTitle, 1);
    root->addLayout(top, 0, 0, 1, 3);

    auto* left = new QVBoxLayout;
    AllStocksRadio = new QRadioButton(QStringLiteral("全銘柄"));
    AllStocksRadio->setObjectName(QStringLiteral("AllStocksRadio"));
    MarketRadio = new QRadioButton(QStringLiteral("市場指定"));
    MarketRadio->setObjectName(QStringLiteral("MarketRadio"));
    AllStocksRadio->setChecked(true);
    // Two choices of their own (where the stocks come from; how they go into the list): in one
    // parent the four radios would form one group, so a click on 挿入 cleared 全銘柄 and Tab reached
    // only one of the four.
    auto* sourceGroup = new QButtonGroup(this);
    sourceGroup->addButton(AllStocksRadio);
    sourceGroup->addButton(MarketRadio);
    auto* radios = new QHBoxLayout;
    radios->addWidget(AllStocksRadio);
    radios->addWidget(MarketRadio);
    left->addLayout(radios);
    MarketListBox = new QListWidget;
    MarketListBox->setObjectName(QStringLiteral("MarketListBox"));
    for (const QString& g : MarketGroupNames()) {
        auto* it = new QListWidgetItem(g, MarketListBox);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        it->setCheckState(Qt::Unchecked);
    }
    // Room for twelve rows whatever the number of groups; the 6 is added for the frame.
    MarketListBox->setFixedHeight(MarketListBox->sizeHintForRow(0) * 12 + 6);
    MarketListBox->setMinimumWidth(MarketListBox->sizeHintForColumn(0) + 30);
    MarketListBox->setEnabled(false);
    left->addWidget(MarketListBox);
    left->addStretch(1);
    root->addLayout(left, 1, 0);

    auto* sel = new QVBoxLayout;
    sel->addWidget(new QLabel(QStringLiteral("選択リスト")));
    SelListBox = new QListWidget;
    SelListBox->setObjectName(QStringLiteral("SelListBox"));
    SelListBox->setMinimumSize(
        SelListBox->fontMetrics().horizontalAdvance(MarketPrefix(1) + QStringLiteral("1301 ＷＷＷＷＷＷ")) + 50, 320);
    sel->addWidget(SelListBox, 1);
    root->addLayout(sel, 1, 1);

    auto* mid = new QVBoxLayout;
    RegisterBtn = button(u"登録 >>", "RegisterBtn");
    AllRegBtn = button(u"全登録", "AllRegBtn");
    mid->addWidget(RegisterBtn);
    mid->addWidget(AllRegBtn);
    InsertRadio = new QRadioButton(QStringLiteral("挿入"));
    InsertRadio->setObjectName(QStringLiteral("InsertRadio"));
    OverwriteRadio = new QRadioButton(QStringLiteral("上書"));
    OverwriteRadio->setObjectName(QStringLiteral("OverwriteRadio"));
    InsertRadio->setChecked(true);
    auto* placeGroup = new QButtonGroup(this);
    placeGroup->addButton(InsertRadio);
    placeGroup->addButton(OverwriteRadio);
    mid->addWidget(InsertRadio);
    mid->addWidget(OverwriteRadio);
    CodeEdit = new QLineEdit;
    CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    CodeEdit->setMinimumWidth(CodeEdit->fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 16);
    MarketBox = new QComboBox;
    MarketBox->setObjectName(QStringLiteral("MarketBox"));
    MarketBox->addItems({ScreeningMarketName(1), ScreeningMarketName(3)});
    mid->addWidget(new QLabel(QStringLiteral("コード")));
    mid->addWidget(CodeEdit);
    mid->addWidget(MarketBox);
    mid->addStretch(1);
    root->addLayout(mid, 1, 2);

    auto* reg = new QVBoxLayout;
    reg->addWidget(new QLabel(QStringLiteral("登録リスト")));
    RegListBox = new QListWidget;
    RegListBox->setObjectName(QStringLiteral("RegListBox"));
    RegListBox->setMinimumSize(SelListBox->minimumWidth(), 320);
    reg->addWidget(RegListBox, 1);
    CountLabel = new QLabel;
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    reg->addWidget(CountLabel);
    root->addLayout(reg, 1, 3);

    auto* ops = new QVBoxLayout;
    DeleteBtn = button(u"削除", "DeleteBtn");
    AllDeleteBtn = button(u"全削除", "AllDeleteBtn");
    UpBtn = button(u"↑", "UpBtn");
    DownBtn = button(u"↓", "DownBtn");
    SortBtn = button(u"ソート", "SortBtn");
    ImportBtn = button(u"インポート", "ImportBtn");
    ExportBtn = button(u"エクスポート", "ExportBtn");
    SaveBtn = button(u"保存", "SaveBtn");
    CloseBtn = button(u"終了", "CloseBtn");
    for (QPushButton* b : {DeleteBtn, AllDeleteBtn, UpBtn, DownBtn, SortBtn, ImportBtn, ExportBtn, SaveBtn, CloseBtn})
        ops->addWidget(b);
    ops->addStretch(1);
    root->addLayout(ops, 1, 4);
    for (QPushButton* b : {SaveBtn, DeleteBtn, AllDeleteBtn, SortBtn, UpBtn, DownBtn})
        b->setEnabled(false);

    // The -1 says that no row of the market list was clicked, so the group rule is not applied and
    // only the selection list is refreshed.
    connect(AllStocksRadio, &QRadioButton::clicked, this, [this] { marketChoice(-1); });
    connect(MarketRadio, &QRadioButton::clicked, this, [this] { marketChoice(-1); });
    // itemChanged is also emitted when the program sets a check state. The filling_ test keeps
    // marketChoice from calling itself while it writes the marks back.
    connect(MarketListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        if (!filling_)
            marketChoice(MarketListBox->row(it));
    });
    connect(SelListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
        // A disabled row is already registered and must not be registered twice.
        if (!(it->flags() & Qt::ItemIsEnabled))
            return;
        it->setCheckState(Qt::Checked);
        // Registers every ticked row, not only the one that was double-clicked.
        registerChecked(false);
    });
    connect(RegListBox, &QListWidget::itemClicked, this, [this] { regClick(); });
    connect(RegisterBtn, &QPushButton::clicked, this, [this] { registerChecked(false); });
    connect(AllRegBtn, &QPushButton::clicked, this, [this] {
        if (!AskYesNo(QStringLiteral("全登録"), QStringLiteral("全ての銘柄を登録します。"),
                      QStringLiteral("よろしいですか？")))
            return;
        registerChecked(true);
    });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { deleteRow(); });
    connect(AllDeleteBtn, &QPushButton::clicked, this, [this] { deleteAll(); });
    connect(UpBtn, &QPushButton::clicked, this, [this] { move(true); });
    connect(DownBtn, &QPushButton::clicked, this, [this] { move(false); });
    connect(SortBtn, &QPushButton::clicked, this, [this] { sort(); });
    connect(ImportBtn, &QPushButton::clicked, this, [this] { import(); });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { exportList(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { save(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // textEdited comes only from the user's typing, so the setText below does not call this
    // handler again. The limit counts Shift-JIS bytes, not characters, and a longer title is cut
    // at once.
    connect(EditTitle, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (sjisLength(t) > kStockListTitleBytes)
            EditTitle->setText(sjisCut(t, kStockListTitleBytes));
        // A new title alone makes a list worth saving only when it holds stocks, because save
        // writes nothing for an empty list.
        if (!filling_ && stockCount() > 0)
            SaveBtn->setEnabled(true);
    });
    CodeEdit->installEventFilter(this);
    // The code box takes Enter itself (registers the code). The editor has no answer for Enter
    // elsewhere: registering and saving take their buttons.
    NameAnswer(this, nullptr, {CodeEdit});
}

QStringList TCodeRegForm::RegisteredRows() const
{
    // Stops one short of the end to leave out the blank row; an empty list box gives an empty
    // result.
    QStringList out;
    for (int i = 0; i + 1 < RegListBox->count(); ++i)
        out << RegListBox->item(i)->text();
    return out;
}

// The blank row is not counted: three stocks make four items. The max covers the time before
// setRows has added that row.
int TCodeRegForm::stockCount() const { return std::max(0, RegListBox->count() - 1); }

// Colours go by position, so this must run again after rows are inserted or removed.
void TCodeRegForm::colourRows(QListWidget* list)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setBackground(toQColor(i % 2 ? kCream : clWhite));
}

// Replaces the whole list, restores the blank row at its end and rebuilds registered_. The buttons
// and the selection list are left to the caller.
void TCodeRegForm::setRows(const QStringList& rows, int select)
{
    RegListBox->clear();
    RegListBox->addItems(rows);
    RegListBox->addItem(QString());
    colourRows(RegListBox);
    // The blank row may be selected too: with two rows, a select of 5 is clamped to 2, the blank
    // one.
    RegListBox->setCurrentRow(std::clamp(select, 0, RegListBox->count() - 1));
    registered_.Rebuild(rows);
    showCount();
}

void TCodeRegForm::showCount() { CountLabel->setText(QStringLiteral("%1銘柄").arg(stockCount(), 5)); }

// Builds the selection list anew from the chosen source, so ticks that were not yet registered are
// lost.
void TCodeRegForm::fillSelectionList()
{
    registered_.Rebuild(RegisteredRows());
    SelListBox->clear();
    const std::vector<TSelectionRow> rows =
        SelectionRows(data_, listingKind_, AllStocksRadio->isChecked(), groups_, registered_);
    for (const TSelectionRow& r : rows) {
        auto* it = new QListWidgetItem(r.text, SelListBox);
        // Leaving out ItemIsEnabled marks the stock as registered; registerChecked and the double
        // click both test this flag.
        it->setFlags(r.registered ? Qt::ItemIsUserCheckable
                                  : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        it->setCheckState(r.registered ? Qt::Checked : Qt::Unchecked);
    }
    colourRows(SelListBox);
}

// Carries the market boxes into groups_, lets ApplyGroupClick adjust them for the clicked row,
// then writes the result back and refills the selection list.
void TCodeRegForm::marketChoice(int clickedRow)
{
    MarketListBox->setEnabled(MarketRadio->isChecked());
    filling_ = true;
    // The clicked box has already changed its mark when this runs, so groups_ holds the new state
    // before ApplyGroupClick sees it.
    for (int i = 0; i < kMarketGroups; ++i)
        groups_[size_t(i)] = MarketListBox->item(i)->checkState() == Qt::Checked;
    if (clickedRow >= 0)
        ApplyGroupClick(groups_, clickedRow);
    for (int i = 0; i < kMarketGroups; ++i)
        MarketListBox->item(i)->setCheckState(groups_[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    fillSelectionList();
}

// Called after rows were added or removed, to bring registered_, the buttons and the count in line
// with RegListBox. With dirty false SaveBtn stays as it is.
void TCodeRegForm::afterChange(bool dirty)
{
    registered_.Rebuild(RegisteredRows());
    const bool any = stockCount() > 0;
    if (dirty)
        SaveBtn->setEnabled(true);
    for (QPushButton* b : {AllDeleteBtn, SortBtn, ExportBtn})
        b->setEnabled(any);
    showCount();
}

// The blank last row can be selected as a place for inserting, but it cannot be deleted or moved,
// so the three buttons go off there.
void TCodeRegForm::regClick()
{
    const QListWidgetItem* it = RegListBox->currentItem();
    const bool filled = it && !it->text().isEmpty();
    for (QPushButton* b : {DeleteBtn, UpBtn, DownBtn})
        b->setEnabled(filled);
}

// Marks a stock as registered (ticked and disabled) or free again. Code and market must both
// match, as one code may be listed on more than one market. Nothing happens when the present
// selection does not show the stock.
void TCodeRegForm::tickSelection(const QString& code, int market, bool on)
{
    for (int i = 0; i < SelListBox->count(); ++i) {
        QListWidgetItem* it = SelListBox->item(i);
        if (RowCode(it->text()) == code && RowMarket(it->text()) == market) {
            it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            it->setFlags(on ? Qt::ItemIsUserCheckable
                            : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        }
    }
}

// Frees the stock of a registered row in the selection list; a row whose market reads as 0 is
// passed over.
void TCodeRegForm::releaseStock(const QString& row)
{
    if (const int m = RowMarket(row))
        tickSelection(RowCode(row), m, false);
}

// Puts a row at the selected registered row by the insert or overwrite mode.
void TCodeRegForm::placeRow(const QString& row, bool freeReplaced)
{
    int sel = std::max(0, RegListBox->currentRow());
    QListWidgetItem* cur = RegListBox->item(sel);
    // Overwriting needs a filled row. Replacing the last of three stocks (row 2) moves on to the
    // blank row 3, and the next row placed is then inserted there, so a longer run continues at
    // the end.
    if (OverwriteRadio->isChecked() && cur && !cur->text().isEmpty()) {
        // Must come before setText, while the row still holds the stock that is being replaced.
        if (freeReplaced)
            releaseStock(cur->text());
        cur->setText(row);
        if (sel + 1 < RegListBox->count())
            ++sel;
    } else {
        // The limit applies to inserting only, since overwriting does not raise the count.
        if (stockCount() >= kMaxRegisteredStocks)
            return;
        RegListBox->insertItem(sel, row);
        // Moves past the new row, so that rows placed one after another keep their order.
        ++sel;
    }
    RegListBox->setCurrentRow(sel);
}

// Places the ticked rows from top to bottom, starting at the selected registered row. With all,
// each row still enabled is ticked first; disabled rows are registered already and are skipped.
void TCodeRegForm::registerChecked(bool all)
{
    // Without a selection the rows go in at the top.
    if (RegListBox->currentRow() < 0)
        RegListBox->setCurrentRow(0);
    int registered = 0;
    for (int i = 0; i < SelListBox->count(); ++i) {
        QListWidgetItem* it = SelListBox->item(i);
        if (!(it->flags() & Qt::ItemIsEnabled))
            continue;
        if (all)
            it->setCheckState(Qt::Checked);
        if (it->checkState() != Qt::Checked)
            continue;
        placeRow(it->text(), !all);
        // The row stays ticked but becomes disabled, which keeps it out of the next run.
        it->setFlags(Qt::ItemIsUserCheckable);
        ++registered;
    }
    colourRows(RegListBox);
    if (!all)
        RegListBox->scrollToItem(RegListBox->currentItem());
    // Nothing was placed, so the user gets a hint and afterChange is skipped, which leaves SaveBtn
    // as it was.
    if (registered == 0) {
        info(QStringLiteral("操作方法!"), QStringLiteral("左のリストにチェックを入れてください。"), QString(), 0);
        return;
    }
    afterChange(true);
}

void TCodeRegForm::deleteRow()
{
    const int sel = RegListBox->currentRow();
    QListWidgetItem* it = RegListBox->item(sel);
    if (stockCount() < 1 || !it || it->text().isEmpty())
        return;
    // The stock is freed while the item still exists, because its code and market come from the
    // text.
    releaseStock(it->text());
    // takeItem hands the item over to the caller, which must delete it.
    delete RegListBox->takeItem(sel);
    colourRows(RegListBox);
    RegListBox->setCurrentRow(std::min(sel, RegListBox->count() - 1));
    afterChange(true);
    const bool any = stockCount() > 0;
    // Overrides what afterChange has just set: once the last stock is gone there is nothing save
    // would write, so the button goes off.
    SaveBtn->setEnabled(any);
    DeleteBtn->setEnabled(any);
    // Comes last because the selection may now stand on the blank row, where DeleteBtn, UpBtn and
    // DownBtn must be off.
    regClick();
}

// Asks first, then empties the list through setRows, which also clears registered_. The whole
// selection list is freed in one pass, without looking up each stock.
void TCodeRegForm::deleteAll()
{
    if (stockCount() < 1 || !AskYesNo(QStringLiteral("全削除"), QStringLiteral("全ての銘柄を削除します。"),
                                      QStringLiteral("よろしいですか？")))
        return;
    setRows({}, 0);
    for (QPushButton* b : {SaveBtn, DeleteBtn, AllDeleteBtn, SortBtn, ExportBtn})
        b->setEnabled(false);
    for (int i = 0; i < SelListBox->count(); ++i) {
        SelListBox->item(i)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        SelListBox->item(i)->setCheckState(Qt::Unchecked);
    }
}

// Swaps the texts of two neighbouring rows and leaves the items in place, so the alternating
// colours need no update. The same stocks remain registered, so registered_ needs no rebuild.
void TCodeRegForm::move(bool up)
{
    const int sel = RegListBox->currentRow();
    const int other = up ? sel - 1 : sel + 1;
    QListWidgetItem* a = RegListBox->item(sel);
    QListWidgetItem* b = RegListBox->item(other);
    // Covers both ends: above the first row there is no item, and below the last stock lies the
    // blank row, which must stay last.
    if (!a || !b || a->text().isEmpty() || b->text().isEmpty())
        return;
    const QString t = a->text();
    a->setText(b->text());
    b->setText(t);
    RegListBox->setCurrentRow(sel);
    SaveBtn->setEnabled(true);
}

void TCodeRegForm::sort()
{
    if (stockCount() < 1)
        return;
    // The blank row is not passed to the sort; setRows adds it again and selects the first row.
    setRows(SortedRows(data_, RegisteredRows()), 0);
    SaveBtn->setEnabled(true);
}

// Registers the code typed in CodeEdit when Enter is pressed there. An accepted code is placed
// like a ticked row and the box is cleared for the next one.
void TCodeRegForm::typedCode()
{
    const QString typed = CodeEdit->text().trimmed().toUpper();
    if (typed.isEmpty())
        return;
    // A fifth character of 1 or 3 chooses the market and overrides MarketBox: "13013" selects the
    // second entry, so market 3 is passed on and the code is 1301. Other fifth characters leave
    // the box alone.
    if (typed.size() >= 5) {
        const QChar d = typed[4];
        if (d == u'1')
            MarketBox->setCurrentIndex(0);
        else if (d == u'3')
            MarketBox->setCurrentIndex(1);
    }
    int market = 0;
    const auto row =
        TypedCodeRow(data_, typed, MarketBox->currentIndex() == 0 ? 1 : 3, listingKind_, registered_, &market);
    if (!row) {
        // The refused text stays but is selected, so the next typing replaces it.
        CodeEdit->selectAll();
        return;
    }
    // Uses the market that TypedCodeRow reports back, not the one chosen in the box.
    tickSelection(typed.left(4), market, true);
    if (RegListBox->currentRow() < 0)
        RegListBox->setCurrentRow(0);
    placeRow(*row, false);
    colourRows(RegListBox);
    RegListBox->scrollToItem(RegListBox->currentItem());
    afterChange(true);
    CodeEdit->clear();
}

// Replaces the edited list with the codes of a chosen file. The new rows are worked out before the
// list is touched, so a file that cannot be read or has no usable stock leaves the same rows and
// title.
void TCodeRegForm::import()
{
    const QStringList keptRows = RegisteredRows();
    const QString keptTitle = EditTitle->text();
    const QString path = ChooseImportFile ? ChooseImportFile() : QString();
    if (path.isEmpty())
        return;
    if (stockCount() > 0 && !AskYesNo(QStringLiteral("確認"), QStringLiteral("現在編集中のリストは上書きされます。"),
                                      QStringLiteral("よろしいですか？")))
        return;
    TImportCodes codes;
    std::optional<TCheckMessage> readerMessage = TCheckMessage{};
    if (!ReadCodesFromUserFile(path, data_, codes, &*readerMessage)) {
        // The reader's own message is shown first if it gave one; an empty title means there is
        // none. The general message follows in both cases.
        if (!readerMessage->title.isEmpty())
            info(readerMessage->title, readerMessage->line1, readerMessage->line2, readerMessage->icon);
        info(QStringLiteral("確認"), QStringLiteral("ファイルから読み込みに失敗しました"),
             QStringLiteral("有効に扱える銘柄が１件もありませんでした。"), 0);
        return;
    }
    const QStringList rows = ImportRows(data_, codes, listingKind_);
    if (rows.isEmpty()) {
        info(QStringLiteral("確認"), QStringLiteral("ファイルから読み込みは成功しましたが"),
             QStringLiteral("有効に扱える銘柄が１件もありませんでした。"), 0);
        setRows(keptRows, 0);
        filling_ = true;
        EditTitle->setText(keptTitle);
        filling_ = false;
        return;
    }
    setRows(rows, 0);
    filling_ = true;
    // The title comes from the path and is cut to the same byte limit as typed text.
    EditTitle->setText(sjisCut(ImportTitle(path), kStockListTitleBytes));
    filling_ = false;
    for (int i = 0; i < SelListBox->count(); ++i) {
        QListWidgetItem* it = SelListBox->item(i);
        // setRows has already rebuilt registered_ from the imported rows, so it can decide each
        // row's mark here.
        const bool in = registered_.Contains(RowCode(it->text()), RowMarket(it->text()));
        it->setCheckState(in ? Qt::Checked : Qt::Unchecked);
        it->setFlags(in ? Qt::ItemIsUserCheckable : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    }
    for (QPushButton* b : {SaveBtn, DeleteBtn, UpBtn, DownBtn})
        b->setEnabled(true);
    const bool two = stockCount() >= 2;
    for (QPushButton* b : {AllDeleteBtn, SortBtn, ExportBtn})
        b->setEnabled(two);
}

void TCodeRegForm::exportList()
{
    if (stockCount() < 1)
        return;
    const QString title = EditTitle->text().trimmed();
    // Without a title the proposed name is built from the three-digit number, for example
    // QVREG012.CSV for list 12.
    const QString proposal =
        title.isEmpty() ? QStringLiteral("QVREG") + TourokuNoPanel->text() + QStringLiteral(".CSV") : title;
    const QString path = ChooseExportFile ? ChooseExportFile(proposal) : QString();
    if (path.isEmpty())
        return;
    // This is the only overwrite question, as the standard chooser is told not to ask.
    if (QFile::exists(path) && !AskYesNo(QStringLiteral("確認"), QStringLiteral("選択されたファイルは上書きされます。"),
                                         QStringLiteral("よろしいですか？")))
        return;
    if (!writeFileChecked(path, ExportBytes(RegisteredRows())))
        info(QStringLiteral("ＩＯエラー"), path + QStringLiteral("の書き込みモードオープンに失敗しました"), QString(),
             3);
}

// Turns the row texts into entries and writes them with the title under the list's number. With no
// entries it returns without touching the file.
void TCodeRegForm::save()
{
    const auto entries = RowsToEntries(RegisteredRows());
    if (entries.empty())
        return;
    if (!WriteCodeListFile(data_, number_, EditTitle->text(), entries))
        info(QStringLiteral("ＩＯエラー"),
             data_.path(StockListFileName(number_)) + QStringLiteral("の書き込みに失敗しました"), QString(), 3);
    SaveBtn->setEnabled(false);
}

// Closing passes through here, so unsaved changes are caught in one place. If the user declines,
// the base class is not called and the dialog stays open.
void TCodeRegForm::done(int result)
{
    if (SaveBtn->isEnabled() && !AskYesNo(QStringLiteral("終了確認"), QStringLiteral("登録リストは更新されています。"),
                                          QStringLiteral("保存せずに終了してもよろしいですか？")))
        return;
    BorderlessDialog::done(result);
}

// Takes over the typing in CodeEdit. Keys for which TypedChar gives 0, and events of other
// objects, go on to the base class.
bool TCodeRegForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == CodeEdit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            typedCode();
            // Enter is consumed here so that it is not handled a second time elsewhere in the
            // dialog.
            return true;
        }
        const char16_t typed = TypedChar(k);
        if (typed) {
            static const std::bitset<256> keys = codeKeys();
            // Upper-cased first because the set holds only capitals: a typed "a" is tested, and
            // inserted, as "A".
            const char16_t up = QChar(typed).toUpper().unicode();
            // The limit of 5 leaves room for a four-character code and the market digit that
            // typedCode reads.
            const char16_t ok = FilterEditKey(CodeEdit, up, 5, keys);
            if (ok)
                CodeEdit->insert(QString(QChar(ok)));
            // The key is consumed whether it was accepted or not; otherwise the edit would insert
            // the raw character as well.
            return true;
        }
    }
    return BorderlessDialog::eventFilter(o, e);
}

} // namespace qv::scr
