/*
 * Shows the program's settings in a modal dialog and, on saving, copies them to RegInfo, the reply
 * tables and the key and ticker files. The constructor builds the title band and both pages, then
 * formCreate loads the present values. Edits stay in the controls, the list's lines and SoundFile
 * until saveClick, so cancelling drops them. Each ticker line is plain text holding code, market
 * and name, and saveTickerCodes reads the codes back from it by position. An application-wide
 * event filter serves the code box and the key page.
 */
#include "mainwin/ui/OptionForm.h"

#include "mainwin/engine/TickerCodeFile.h"
#include "mainwin/ui/CodeFormParts.h"
#include "mainwin/ui/KeyAssignPage.h"
#include "mainwin/ui/MainFrameShell.h"
#include "core/protocol/QVSockRequest.h"
#include "core/ui/SearchForm.h"

#include "core/vocabulary/MarketDigit.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "core/ui/EditKeyFilters.h"
#include "core/ui/QVInfo.h"
#include "platform/forms/Fitting.h"
#include "platform/forms/ButtonFocus.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/FileDialogs.h"
#include "platform/sys/Sound.h"
#include "platform/text/Sjis.h"
#include "platform/forms/WidgetColour.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>

namespace qv {

namespace {

const QString kBackupLibrary = QStringLiteral("libQVFile.so");

// ShowBackUp(login text as a 16-character array: address and highest index, application window).
using ShowBackUpFn = int32_t (*)(const char* loginText, int32_t highIndex, void* appWindow);

// Also true for an empty string, so both callers test isEmpty() beside it. It turns away "0000",
// which saveTickerCodes writes for the Nikkei average: that has its own check box and must not
// become a line of the list.
bool allZeros(const QString& s)
{
    for (QChar c : s)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

// A ticker line keeps its market digit at the end ("   3", "   7", "   8") for the save; the
// user sees the line without it, the market text already says where the code trades.
class TickerLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        // Needs three blanks before the digit: "ABC   7" is shown as "ABC", while "ABC7" stays
        // whole. The item's own text is untouched, so saveTickerCodes still finds the digit.
        static const QRegularExpression marker(QStringLiteral("   [378]$"));
        QString text = QStyledItemDelegate::displayText(value, locale);
        text.remove(marker);
        return text;
    }
};

// The boxes of the general page sit close, so that the page keeps to the dialog's designed height.
template <class Layout>
Layout* compact(Layout* l)
{
    l->setContentsMargins(8, 2, 8, 4);
    return l;
}

// A pair of radio buttons in a titled box.
QGroupBox* radioPair(const QString& title, QRadioButton*& a, const QString& ta, QRadioButton*& b, const QString& tb)
{
    // Each pair needs a box of its own: Qt makes radio buttons exclusive among those with the same
    // parent, so pairs under one parent would clear each other's choice.
    auto* g = new QGroupBox(title);
    auto* h = compact(new QHBoxLayout(g));
    a = new QRadioButton(ta);
    b = new QRadioButton(tb);
    h->addWidget(a);
    h->addWidget(b);
    return g;
}

// Works from either state of the pair. Qt ignores unchecking the checked button of an exclusive
// group, but checking its partner clears it, so with first false the second call settles both.
void setPair(QRadioButton* a, QRadioButton* b, bool first)
{
    a->setChecked(first);
    b->setChecked(!first);
}

} // namespace

TOptionForm::TOptionForm(TReplyTables& tables, const QString& keyFilePath, const QString& tickerFilePath,
                         QWidget* parent)
    : BorderlessDialog(parent), tables_(tables), keyFile_(keyFilePath), tickerFile_(tickerFilePath)
{
    SetTitle(QStringLiteral("Quorvelの設定"));
    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(4, 4, 4, 4);
    auto* band = new QFrame;
    band->setAutoFillBackground(true);
    band->setStyleSheet(QStringLiteral("QFrame{background:navy;} QLabel{color:aqua;}"));
    buildTitleBand(band);
    v->addWidget(band);
    AddDragHandle(band); // the band and its labels move the window like the title
    AddDragHandle(VersionLabel);
    Pages = new QStackedWidget;
    GeneralPage = buildGeneralPage();
    KeyPage = new KeyAssignPage;
    Pages->addWidget(GeneralPage);
    Pages->addWidget(KeyPage);
    v->addWidget(Pages, 1);
    formCreate();
    // Enter is 保存's; the code box takes it itself (adds the code).
    NameAnswer(this, SaveButton, {CodeEdit});
    // The designed size, grown to whatever the pages need with the fonts at hand; the dialog has
    // no sizing border, so it keeps that size.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    resize(QSize(603, 717).expandedTo(minimumSizeHint()));
    CenterOnScreen();
    // Watches the whole application, so eventFilter has to sort out whose key it sees. Installed
    // late because it reads Pages, KeyPage and CodeEdit, which must exist by then.
    qApp->installEventFilter(this);
    FilterPastedText(CodeEdit, [](const QLineEdit* e, char16_t k) { return FilterCodeKey(e, k, 5, false); });
}

// Ends the filtering before the base classes take down the child widgets that eventFilter looks
// at.
TOptionForm::~TOptionForm() { qApp->removeEventFilter(this); }

void TOptionForm::buildTitleBand(QWidget* band)
{
    auto* h = new QHBoxLayout(band);
    // The remainder is padded to two digits: 205 reads "Ver 2.05", where an unpadded one would
    // read "Ver 2.5".
    VersionLabel = new QLabel(
        QStringLiteral("Ver %1.%2").arg(kProgramVersion / 100).arg(kProgramVersion % 100, 2, 10, QLatin1Char('0')));
    h->addWidget(VersionLabel);
    const QString captions[3] = {QStringLiteral("全般"), QStringLiteral("キー割り当て"),
                                 QStringLiteral("登録ﾌｧｲﾙ管理")};
    for (int i = 0; i < 3; ++i) {
        // Every button of the band shows its focus with the same dotted frame in its caption's
        // colour, which reads on the navy where the style's thin focus outline does not.
        SpeedButton1[static_cast<size_t>(i)] = new TFocusFramedButton(captions[i]);
        h->addWidget(SpeedButton1[static_cast<size_t>(i)]);
        connect(SpeedButton1[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] { speedButton1Click(i); });
    }
    markChosenPage(0);
    h->addStretch();
    SaveButton = new TFocusFramedButton(QStringLiteral("保存")); // Enter's default button, marked when focused too
    CancelButton = new TFocusFramedButton(QStringLiteral("ｷｬﾝｾﾙ"));
    h->addWidget(SaveButton);
    h->addWidget(CancelButton);
    connect(SaveButton, &QPushButton::clicked, this, &TOptionForm::saveClick);
    // Needs no handler of this class: nothing edited in the controls has reached RegInfo or the
    // tables yet, so there is nothing to undo.
    AddModalButton(CancelButton, mrCancel);
}

QWidget* TOptionForm::buildGeneralPage()
{
    auto* page = new QWidget;
    auto* cols = new QHBoxLayout(page);

    // Left: the tickers.
    auto* left = new QVBoxLayout;
    auto* show = new QGroupBox(QStringLiteral("ティッカー表示設定"));
    auto* sh = compact(new QHBoxLayout(show));
    TickerCheckBox = new QCheckBox(QStringLiteral("ティッカー"));
    TickerNewsCheckBox = new QCheckBox(QStringLiteral("ニュース"));
    sh->addWidget(TickerCheckBox);
    sh->addWidget(TickerNewsCheckBox);
    left->addWidget(show);
    auto* codes = new QGroupBox(QStringLiteral("ティッカー 銘柄設定"));
    auto* cv = compact(new QVBoxLayout(codes));
    CheckBox0 = new QCheckBox(QStringLiteral("日経平均を表示する"));
    cv->addWidget(CheckBox0);
    cv->addWidget(new QLabel(QStringLiteral("表示銘柄")));
    ListBox1 = new QListWidget;
    ListBox1->setAlternatingRowColors(true);
    // The list is the parent because setItemDelegate does not take ownership; the delegate then
    // goes with the list.
    ListBox1->setItemDelegate(new TickerLineDelegate(ListBox1));
    // The frame turns aqua while the list has the keyboard, empty or not.
    ListBox1->setStyleSheet(QStringLiteral(
        "QListWidget{font-size:11pt;color:lime;background:black;alternate-background-color:rgb(54,54,54);"
        "border:1px solid grey;}"
        "QListWidget:focus{border-color:aqua;}"
        "QListWidget::item{padding-left:6px;padding-top:2px;}"
        "QListWidget::item:selected{color:aqua;background:grey;}"));
    cv->addWidget(ListBox1, 1);
    auto* entry = new QHBoxLayout;
    ComboBoxMktSel = new QComboBox;
    ComboBoxMktSel->addItems(MarketBoxNames().first(3));
    CodeEdit = new QLineEdit;
    // Four characters of code plus one market digit, which BuildTickerLine takes apart again.
    CodeEdit->setMaxLength(5);
    SpeedButtonCodeSearch = new TCaptionButton(QStringLiteral("？"));
    entry->addWidget(ComboBoxMktSel);
    entry->addWidget(CodeEdit);
    entry->addWidget(SpeedButtonCodeSearch);
    cv->addLayout(entry);
    auto* edits = new QHBoxLayout;
    Button1 = new TCaptionButton(QStringLiteral("セット"));
    Button2 = new TCaptionButton(QStringLiteral("削除"));
    Button3 = new TCaptionButton(QStringLiteral("上書き"));
    Button4 = new TCaptionButton(QStringLiteral("↑"));
    Button5 = new TCaptionButton(QStringLiteral("↓"));
    for (auto* b : {Button1, Button2, Button3, Button4, Button5})
        edits->addWidget(b);
    cv->addLayout(edits);
    left->addWidget(codes, 1);
    cols->addLayout(left, 1);

    connect(Button1, &QPushButton::clicked, this, &TOptionForm::CodeEditEnter);
    connect(Button2, &QPushButton::clicked, this, &TOptionForm::button2Click);
    connect(Button3, &QPushButton::clicked, this, &TOptionForm::button3Click);
    connect(Button4, &QPushButton::clicked, this, [this] { button4Click(0); });
    connect(Button5, &QPushButton::clicked, this, [this] { button4Click(1); });
    connect(SpeedButtonCodeSearch, &QPushButton::clicked, this, &TOptionForm::codeSearchClick);

    // Right: the program-wide choices.
    auto* right = new QVBoxLayout;
    auto* start = new QGroupBox(QStringLiteral("起動時の画面設定"));
    auto* stl = compact(new QVBoxLayout(start));
    ComboBox1 = new QComboBox;
    // The order of the entries matters: MapKeyAssignPage converts between this index and
    // RegInfo.DispMenuNo, with 1 when formCreate loads it and 2 when saveClick stores it.
    ComboBox1->addItems({QStringLiteral("ボード"), QStringLiteral("一覧表示"), QStringLiteral("チャート"),
                         QStringLiteral("企業情報"), QStringLiteral("ランキング"), QStringLiteral("市況一覧"),
                         QStringLiteral("２２５ボード"), QStringLiteral("お知らせ")});
    stl->addWidget(ComboBox1);
    right->addWidget(start);
    right->addWidget(radioPair(QStringLiteral("認証設定"), RdButton1, QStringLiteral("自動認証する"), RdButton2,
                               QStringLiteral("自動認証しない")));
    right->addWidget(radioPair(QStringLiteral("サブメニュー表示設定"), RdButton11, QStringLiteral("常に表示する"),
                               RdButton12, QStringLiteral("自動的に隠す")));
    right->addWidget(radioPair(QStringLiteral("上下限値表示の設定"), RdButton3, QStringLiteral("ポップアップ"),
                               RdButton4, QStringLiteral("リバース")));
    auto* alarm = radioPair(QStringLiteral("上下限値アラームの設定"), RdButton5, QStringLiteral("鳴らす"), RdButton6,
                            QStringLiteral("鳴らさない"));
    auto* sound = new QHBoxLayout;
    SoundDefChkBox = new QCheckBox(QStringLiteral("ﾃﾞﾌｫﾙﾄ音"));
    SoundInfoBtn = new QPushButton(QStringLiteral("ｱﾗｰﾑ変更"));
    SoundButton = new QPushButton(QStringLiteral("♪"));
    sound->addWidget(SoundDefChkBox);
    sound->addWidget(SoundInfoBtn);
    sound->addWidget(SoundButton);
    auto* alarmBox = new QVBoxLayout;
    alarmBox->addWidget(alarm);
    alarmBox->addLayout(sound);
    right->addLayout(alarmBox);
    connect(SoundDefChkBox, &QCheckBox::toggled, this, [this](bool on) { SoundInfoBtn->setEnabled(!on); });
    connect(SoundInfoBtn, &QPushButton::clicked, this, &TOptionForm::soundInfoBtnClick);
    connect(SoundButton, &QPushButton::clicked, this, &TOptionForm::soundButtonClick);

    auto* count = new QGroupBox(QStringLiteral("表示銘柄数の設定"));
    auto* cl = compact(new QHBoxLayout(count));
    UpDown1 = new QSpinBox;
    UpDown1->setRange(1, 30);
    cl->addWidget(UpDown1);
    cl->addWidget(new QLabel(QStringLiteral("設定範囲 １～３０")));
    right->addWidget(count);
    right->addWidget(radioPair(QStringLiteral("銘柄コード入力時の銘柄追加方法"), RdButton7,
                               QStringLiteral("先頭から追加"), RdButton8, QStringLiteral("末尾から追加")));
    right->addWidget(radioPair(QStringLiteral("入力銘柄コードが重複した場合の動作"), RdButton9,
                               QStringLiteral("入れ替える"), RdButton10, QStringLiteral("入れ替えない")));
    auto* deriv = new QGroupBox(QStringLiteral("デリバティブ銘柄の表示設定"));
    EveningSessionCheckBox = new QCheckBox(QStringLiteral("夜間を含む"));
    (compact(new QVBoxLayout(deriv)))->addWidget(EveningSessionCheckBox);
    right->addWidget(deriv);
    auto* chart = new QGroupBox(QStringLiteral("新しいウィンドウチャートの設定"));
    auto* chl = compact(new QVBoxLayout(chart));
    RirarChartMemoryCheckBox = new QCheckBox(QStringLiteral("次回起動時に前回のチャートを表示する"));
    RirarChartAutoUpDateCheckBox = new QCheckBox(QStringLiteral("起動時自動更新にチェック"));
    chl->addWidget(RirarChartMemoryCheckBox);
    chl->addWidget(RirarChartAutoUpDateCheckBox);
    right->addWidget(chart);
    right->addStretch();
    cols->addLayout(right, 1);
    return page;
}

void TOptionForm::formCreate()
{
    Pages->setCurrentWidget(GeneralPage);
    speedButton1Click(0);
    CheckBox0->setChecked(RegInfo.TickNikkeiDow != 0);
    TickerListChanged = false;
    // Nine lines and the "0000" entry of the Nikkei average make the ten codes the ticker tables
    // hold. A longer list that was loaded is still shown whole.
    TickerListMax = 9;
    fillTickerList();
    TickerCheckBox->setChecked(RegInfo.TickerImageVisible01 != 0);
    TickerNewsCheckBox->setChecked(RegInfo.TickerImageVisible02 != 0);
    ComboBox1->setCurrentIndex(MapKeyAssignPage(RegInfo.DispMenuNo, 1));
    ComboBoxMktSel->setCurrentIndex(0);
    setPair(RdButton1, RdButton2, RegInfo.AutoAttest != 0);
    setPair(RdButton11, RdButton12, RegInfo.SubMenuFixFlag != 0);
    setPair(RdButton3, RdButton4, RegInfo.LimitShowMode != 0);
    setPair(RdButton5, RdButton6, RegInfo.PlayAlarm != 0);
    setPair(RdButton7, RdButton8, RegInfo.CodeAddFromHead != 0);
    setPair(RdButton9, RdButton10, RegInfo.DuplicationChange != 0);
    SoundDefChkBox->setChecked(RegInfo.SoundDef == 1);
    // Set here as well because toggled fires only on a change: setChecked(false) on the fresh,
    // unticked box would not run the handler.
    SoundInfoBtn->setEnabled(!SoundDefChkBox->isChecked());
    SoundFile = RegInfo.SoundInfo;
    UpDown1->setValue(PendingMaxDispBoardCount); // the spin box keeps it within 1-30
    EveningSessionCheckBox->setChecked(RegInfo.EveningSessionMode != 0);
    RirarChartMemoryCheckBox->setChecked(RegInfo.LastRirarFormMemory != 0);
    RirarChartAutoUpDateCheckBox->setChecked(RegInfo.Rirar.AutoUpDate != 0);
}

QString TOptionForm::marketText(int market) const
{
    const int index = market == TMarketDigit::Nagoya ? 2 : market;
    return index >= 0 && index < ComboBoxMktSel->count() ? ComboBoxMktSel->itemText(index) : QString();
}

// The box position differs from the market digit for the three markets named here. A market
// without an entry in the box clears the selection.
void TOptionForm::selectMarket(int market)
{
    const int index = market == TMarketDigit::Nagoya    ? 2
                      : market == TMarketDigit::Fukuoka ? 3
                      : market == TMarketDigit::Sapporo ? 4
                                                        : market;
    ComboBoxMktSel->setCurrentIndex(index >= 0 && index < ComboBoxMktSel->count() ? index : -1);
}

// Rebuilds the list from tables_.TickerCodes, one line per usable code: code, market name and
// stock name, parted by blanks. Empty codes, those with market None and "0000" are left out;
// CheckBox0 stands for the last.
void TOptionForm::fillTickerList()
{
    ListBox1->clear();
    for (const TRequestCode& c : tables_.TickerCodes) {
        if (c.Code.isEmpty() || c.Code == QLatin1String("0000") || c.Market == TMarketDigit::None)
            continue;
        uint8_t m = c.Market;
        if (m == TMarketDigit::Osaka || m == TMarketDigit::JasdaqHandOff || m == TMarketDigit::Hercules)
            m = 0;
        QString text = marketText(m);
        QString tail;
        // For a code with a session kind the text is just the box's first name and cannot tell the
        // market, so the digit goes to the end of the line, where saveTickerCodes reads it back.
        if (GetSessionKind(CodeTextToNumber(c.Code), m) != 0) {
            text = ComboBoxMktSel->itemText(0);
            if (m == TMarketDigit::Nagoya || m == TMarketDigit::DerivativeDay || m == TMarketDigit::DerivativeEvening)
                tail = QStringLiteral("   ") + QString::number(m);
        }
        uint8_t nameMarket = m;
        const QString name = GetCodeName(tables_, c.Code, nameMarket);
        ListBox1->addItem(c.Code + QLatin1Char(' ') + text + QLatin1Char(' ') + name + tail);
    }
    // With the last line current, CodeEditEnter puts the next code below it instead of inserting
    // further up.
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(ListBox1->count() - 1);
}

// Turns the code box into a list line without touching the list. As side effects it writes the
// four-character code back to the box and sets the market box. duplicate tells whether the list
// already has this very line; known, which may be null, receives the answer of KnownCodeCheck.
QString TOptionForm::BuildTickerLine(bool& duplicate, bool* known)
{
    const QString text = CodeEdit->text();
    QString code = text.left(4);
    // Short input is filled from the left, "13" becoming "0013", because the line's layout depends
    // on exactly four characters here.
    while (code.size() < 4)
        code.prepend(QLatin1Char('0'));
    const bool stock = IsStockCode(code);
    int market = 0;
    // A fifth character beats the market box: "12343" is code 1234 and starts with market 3. The
    // tests below turn some digits into 0, and a fifth character that is no digit gives 0 at once.
    if (text.size() >= 5) {
        market = text.at(4).isDigit() ? text.at(4).digitValue() : 0;
        if (market > TMarketDigit::Hercules && market != TMarketDigit::Fukuoka &&
            market != TMarketDigit::DerivativeDay && market != TMarketDigit::DerivativeEvening)
            market = 0;
        if (market == TMarketDigit::Osaka || market == TMarketDigit::JasdaqHandOff || market == TMarketDigit::Jasdaq)
            market = 0;
        if (stock && (market == TMarketDigit::Fukuoka || market == TMarketDigit::Sapporo))
            market = 0;
    } else {
        // Box position to market digit: positions 0, 1 and 2 give 0, 1 and 3. No selection gives
        // 0.
        static const int byIndex[5] = {0, 1, 3, 6, 8};
        const int i = ComboBoxMktSel->currentIndex();
        market = i >= 0 && i < 5 ? byIndex[i] : 0;
    }
    // Kinds 3 and 8 become the market themselves, and 7 keeps the market found above. For the
    // other kinds the market moves into the box's selection and the number goes on as 0, so an
    // ordinary code has its market only in the line's text and gets no digit at the end.
    const int kind = GetSessionKind(CodeTextToNumber(code), market);
    if (kind == 3 || kind == 8) {
        ComboBoxMktSel->setCurrentIndex(0);
        market = kind;
    } else if (kind == 7) {
        ComboBoxMktSel->setCurrentIndex(0);
    } else {
        if (stock && (market == TMarketDigit::Fukuoka || market == TMarketDigit::Sapporo))
            market = 0;
        selectMarket(market);
        market = 0;
    }
    CodeEdit->setText(code);
    if (known)
        *known = KnownCodeCheck(tables_)(code, market);
    uint8_t nameMarket = static_cast<uint8_t>(market);
    const QString found = GetCodeName(tables_, code, nameMarket);
    QString line = code + QLatin1Char(' ') + ComboBoxMktSel->currentText() + QLatin1Char(' ') + found;
    if (market == TMarketDigit::Nagoya || market == TMarketDigit::DerivativeDay ||
        market == TMarketDigit::DerivativeEvening)
        line += QStringLiteral("   ") + QString::number(market);
    // Compares the whole stored lines, including the digit the delegate hides, so one code may be
    // listed once for each market.
    duplicate = !ListBox1->findItems(line, Qt::MatchExactly).isEmpty();
    return line;
}

// Adds the typed code for Enter, the set button and a search result alike. The line goes in at the
// current row, or at the end when the last row or none is current. An unknown code is reported, a
// duplicate is passed over silently, and the box is emptied each time.
void TOptionForm::CodeEditEnter()
{
    TickerListChanged = true;
    const QString text = CodeEdit->text();
    if (!text.isEmpty() && !allZeros(text)) {
        bool duplicate = false;
        bool known = true;
        const QString line = BuildTickerLine(duplicate, &known);
        if (!duplicate && !known) {
            TellUnknownCode(InfoNotify());
        } else if (!duplicate) {
            const int n = ListBox1->count();
            const int sel = ListBox1->currentRow();
            if (n >= TickerListMax) {
                // A full list keeps its length. With nine lines and row 8 current, row 8 is
                // overwritten; with row 3 current, row 8 is dropped, the new line becomes row 3,
                // and the old rows 3 to 7 move down by one.
                if (sel == n - 1 || sel < 0) {
                    ListBox1->item(n - 1)->setText(line);
                    ListBox1->setCurrentRow(n - 1);
                } else {
                    delete ListBox1->takeItem(n - 1);
                    ListBox1->insertItem(sel, line);
                    ListBox1->setCurrentRow(sel);
                }
            } else if (sel == n - 1 || sel < 0) {
                ListBox1->addItem(line);
                ListBox1->setCurrentRow(ListBox1->count() - 1);
            } else {
                ListBox1->insertItem(sel, line);
                ListBox1->setCurrentRow(sel);
            }
        }
    }
    CodeEdit->clear();
}

void TOptionForm::button2Click()
{
    const int sel = ListBox1->currentRow();
    if (sel >= 0) {
        // takeItem hands the item to the caller, so it is deleted here. The line that moves up
        // into the gap becomes current, so repeated presses delete downwards.
        delete ListBox1->takeItem(sel);
        if (sel < ListBox1->count())
            ListBox1->setCurrentRow(sel);
    }
    TickerListChanged = true;
}

// Overwrites the current line under the same checks as CodeEditEnter. The duplicate search covers
// that line too, so entering its own code again changes nothing. The box is not emptied here.
void TOptionForm::button3Click()
{
    const int sel = ListBox1->currentRow();
    const QString text = CodeEdit->text();
    if (sel >= 0 && !text.isEmpty() && !allZeros(text)) {
        bool duplicate = false;
        bool known = true;
        const QString line = BuildTickerLine(duplicate, &known);
        if (!duplicate && !known) {
            TellUnknownCode(InfoNotify());
        } else if (!duplicate) {
            ListBox1->item(sel)->setText(line);
            ListBox1->setCurrentRow(sel);
        }
    }
    TickerListChanged = true;
}

void TOptionForm::button4Click(int tag)
{
    const int sel = ListBox1->currentRow();
    const int other = tag == 0 ? sel - 1 : sel + 1;
    // sel needs its own test: with no current row it is -1, and moving down would make other 0, a
    // valid row. Whole texts are exchanged, hidden digits included, and the selection follows the
    // moved line.
    if (sel >= 0 && other >= 0 && other < ListBox1->count()) {
        const QString a = ListBox1->item(sel)->text();
        ListBox1->item(sel)->setText(ListBox1->item(other)->text());
        ListBox1->item(other)->setText(a);
        ListBox1->setCurrentRow(other);
    }
    TickerListChanged = true;
}

void TOptionForm::codeSearchClick()
{
    TSearchForm search(tables_, this);
    search.CallerKind = 5;
    // Slot 5 is the CallerKind set above. A found code goes through the box and CodeEditEnter, and
    // so meets the same padding, duplicate and unknown-code checks as a typed one.
    search.Targets[5].Take = [this](const QString& code) {
        CodeEdit->setText(code);
        CodeEditEnter();
    };
    search.ShowModal();
}

void TOptionForm::soundInfoBtnClick()
{
    QString start;
    // Without a chosen file the dialog starts in the system's sound folder, or in the home folder
    // where that does not exist.
    if (SoundFile.isEmpty()) {
        const QString sounds = QStringLiteral("/usr/share/sounds");
        start = (QFileInfo(sounds).isDir() ? sounds : QDir::homePath()) + QStringLiteral("/*.wav");
    } else {
        start = SoundFile;
    }
    const QString chosen = ChooseFileToOpen(this, {.Title = QStringLiteral("アラームファイルを選択"),
                                                   .Filter = QStringLiteral("WAV files (*.WAV)|*.WAV *.wav"),
                                                   .Path = start});
    if (!chosen.isEmpty())
        SoundFile = chosen;
}

// Plays what the form shows now, saved or not. An unticked box with a blank SoundFile still gives
// the built-in sound.
void TOptionForm::soundButtonClick() { PlaySoundFile(AlarmSoundFile(SoundDefChkBox->isChecked() ? 1 : 0, SoundFile)); }

void TOptionForm::speedButton1Click(int tag)
{
    if (tag == 2) {
        const QString error = OpenBackupTool(RegInfo.UserId);
        if (!error.isEmpty()) {
            // Both messages of OpenBackupTool have one newline: the part before it is the heading,
            // such as "GetProcAddress Error", and the rest is the detail. A message without one
            // would appear twice, as left(-1) and mid(0) each return the whole text.
            const int cut = error.indexOf(QLatin1Char('\n'));
            ShowInfoMessage(Title(), error.left(cut), error.mid(cut + 1), QString(), 3, true, 0);
        }
        return;
    }
    Pages->setCurrentWidget(tag == 0 ? GeneralPage : static_cast<QWidget*>(KeyPage));
    markChosenPage(tag);
}

// The shown page's button in the chosen colour, every other one (the backup tool's too) in the
// plain one, all on the band's navy: one button is marked, from the start.
void TOptionForm::markChosenPage(int tag)
{
    for (int i = 0; i < 3; ++i)
        SetButtonColours(SpeedButton1[static_cast<size_t>(i)],
                         i == tag ? QColor(QLatin1String(kChosenOnBlue)) : QColor(Qt::green), QColor(0, 0, 128));
}

// Returns an empty string once the library's function has been called, else a two-part message for
// speedButton1Click to split. The function's own return value is not looked at.
QString TOptionForm::OpenBackupTool(const QString& loginText)
{
    char buffer[16] = {};
    // Cut after the conversion, by bytes, so the copy fits the buffer whatever the login holds.
    // Sixteen bytes leave no closing zero, which is why the call passes the highest index, 15.
    const QByteArray bytes = toSjis(loginText.trimmed()).left(16);
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));

    const QString folder = BackupLibraryFolder.isEmpty() ? QCoreApplication::applicationDirPath() : BackupLibraryFolder;
    // Only the copy beside the program is bound, never one found through the library search path.
    QLibrary lib(QDir(folder).absoluteFilePath(kBackupLibrary));
    if (!lib.load())
        return QStringLiteral("DLL LOAD ERROR \n") + kBackupLibrary + QStringLiteral(" が見つかりません");
    auto show = reinterpret_cast<ShowBackUpFn>(lib.resolve("ShowBackUp"));
    QString error;
    if (!show)
        error = QStringLiteral("GetProcAddress Error\nShowBackUp関数が見つかりません");
    else
        show(buffer, 15, window());
    // Reached with or without the function. show points into the library and must not be called
    // after this.
    lib.unload();
    return error;
}

// Rebuilds the codes from the list's text for both tables_ and the ticker file.
// RegInfo.TickNikkeiDow must already hold the new choice, since it decides whether "0000" comes
// first.
void TOptionForm::saveTickerCodes()
{
    std::vector<TRequestCode> codes;
    if (RegInfo.TickNikkeiDow == 1)
        codes.push_back({QStringLiteral("0000"), 0});
    for (int i = 0; i < ListBox1->count(); ++i) {
        // Read by position: characters 0 to 3 are the code, 4 is a blank, and the market name
        // starts at 5. A new layout in fillTickerList or BuildTickerLine has to be followed here.
        const QString line = ListBox1->item(i)->text();
        const QString code = line.left(4);
        const QChar last = line.isEmpty() ? QChar() : line.back();
        int market = 0;
        if (last != QLatin1Char('7') && last != QLatin1Char('8')) {
            market = ChoiceMarketIn(line.mid(5, 4));
        } else {
            market = last.digitValue();
        }
        // A closing 3 may belong to the stock's name, so it counts as the market only when the
        // code has a session kind; otherwise the market read from the text stands.
        if ((last == QLatin1Char('3') || last == QLatin1Char('7') || last == QLatin1Char('8')) &&
            GetSessionKind(CodeTextToNumber(code), market) != 0)
            market = last.digitValue();
        codes.push_back({code, static_cast<uint8_t>(market)});
    }
    // A full list of ten loaded without the Nikkei average has no room for it: the ticker tables
    // hold ten codes, so the last line gives way.
    if (codes.size() > size_t(kTickerCodeMax))
        codes.resize(size_t(kTickerCodeMax));
    tables_.TickerCodes = codes;
    applied_.TickerCodesSaved = true;
    if (!tickerFile_.isEmpty()) {
        // After a failed write the new codes stay in use in tables_. The path stands in when no
        // reason is given, so tickerError_ is never left empty by a failure.
        QString error;
        if (!SaveTickerCodeFile(tickerFile_, codes, &error))
            tickerError_ = error.isEmpty() ? tickerFile_ : error;
    }
}

// Copies the controls out and closes with mrOk. A ticker or key file that cannot be written does
// not keep the dialog open; tickerError_ and keyFileWritten_ record it.
void TOptionForm::saveClick()
{
    RegInfo.DispMenuNo = MapKeyAssignPage(ComboBox1->currentIndex(), 2);

    const int32_t nikkei = CheckBox0->isChecked() ? 1 : 0;
    if (TickerListChanged || nikkei != RegInfo.TickNikkeiDow) {
        // Must be set before saveTickerCodes reads it. With nine lines and the box ticked, the
        // result is ten codes with "0000" first.
        RegInfo.TickNikkeiDow = nikkei;
        SaveTickNikkeiDow();
        tables_.TickerBasicLoaded = false;
        saveTickerCodes();
    }

    RegInfo.TickerImageVisible01 = TickerCheckBox->isChecked() ? 1 : 0;
    RegInfo.TickerImageVisible02 = TickerNewsCheckBox->isChecked() ? 1 : 0;
    // Has to follow saveTickerCodes, as it asks whether the new list is empty. A ticked ticker
    // without codes does not count, while news alone is enough.
    tables_.TickerVisible =
        (RegInfo.TickerImageVisible01 && !tables_.TickerCodes.empty()) || RegInfo.TickerImageVisible02;

    RegInfo.AutoAttest = RdButton1->isChecked() ? 1 : 0;
    RegInfo.SubMenuFixFlag = RdButton11->isChecked() ? 1 : 0;
    const int32_t limitMode = RdButton3->isChecked() ? 1 : 0;
    // The flag is raised only when the value differs, so saving untouched settings does not report
    // a change.
    if (limitMode != RegInfo.LimitShowMode) {
        RegInfo.LimitShowMode = limitMode;
        applied_.LimitShowModeChanged = true;
    }
    RegInfo.PlayAlarm = RdButton5->isChecked() ? 1 : 0;
    RegInfo.SoundDef = SoundDefChkBox->isChecked() ? 1 : 0;
    RegInfo.SoundInfo = SoundFile;
    PendingMaxDispBoardCount = UpDown1->value();
    RegInfo.CodeAddFromHead = RdButton7->isChecked() ? 1 : 0;
    RegInfo.DuplicationChange = RdButton9->isChecked() ? 1 : 0;

    const uint8_t evening = EveningSessionCheckBox->isChecked() ? 1 : 0;
    if (evening != RegInfo.EveningSessionMode) {
        RegInfo.EveningSessionMode = evening;
        applied_.EveningSessionChanged = true;
        tables_.TickerBasicLoaded = false;
        SaveEveningSessionMode();
    }

    RegInfo.LastRirarFormMemory = RirarChartMemoryCheckBox->isChecked() ? 1 : 0;
    RegInfo.Rirar.AutoUpDate = RirarChartAutoUpDateCheckBox->isChecked() ? 1 : 0;

    if (KeyPage->Changed()) {
        // The table in use is replaced before the file is written, so the new keys hold even if
        // the write fails.
        KeyAssignTable = KeyPage->Work();
        keyFileWritten_ = SaveKeyAssign(keyFile_, KeyAssignTable);
    }
    SetModalResult(mrOk);
}

// Sees key presses before the widget they are meant for. Returning true swallows the key; the rest
// goes on to BorderlessDialog.
bool TOptionForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Function keys pressed anywhere in this dialog pick the combination while the key tab shows.
        if (Pages->currentWidget() == KeyPage) {
            auto* w = qobject_cast<QWidget*>(o);
            // isAncestorOf is false for widgets of another window, even one opened from this
            // dialog, so function keys pressed there are left alone.
            if (w && (w == this || isAncestorOf(w)) &&
                KeyPage->TakeFunctionKey(toVirtualKey(k->key(), k->modifiers()), shiftStateOf(k)))
                return true;
        }
        if (o == CodeEdit) {
            switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                CodeEditEnter();
                return true;
            case Qt::Key_Escape:
                return true;
            case Qt::Key_Down:
            case Qt::Key_Up: {
                // Moves through the list while the keyboard stays in the code box, stopping at
                // both ends. With no current row, -1, Down gives 0 and Up gives -2, which is
                // refused.
                const int row = ListBox1->currentRow() + (k->key() == Qt::Key_Down ? 1 : -1);
                if (row >= 0 && row < ListBox1->count())
                    ListBox1->setCurrentRow(row);
                TickerListChanged = true;
                return true;
            }
            default:
                break;
            }
            const QString t = k->text();
            // A Ctrl combination types nothing (Ctrl+V pastes through the box's paste filter).
            const bool shortcut = k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
            if (!shortcut && t.size() == 1 && t.at(0).unicode() >= 32) {
                // 0 means the key is refused, and a different character is inserted in its place.
                // An unchanged one falls through, and the box types it itself.
                const char16_t key = FilterCodeKey(CodeEdit, t.at(0).unicode(), 5, false);
                if (key == 0)
                    return true;
                if (key != t.at(0).unicode()) {
                    CodeEdit->insert(QString(QChar(key)));
                    return true;
                }
            }
        }
    }
    return BorderlessDialog::eventFilter(o, e);
}

} // namespace qv
