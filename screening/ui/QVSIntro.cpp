/*
 * Builds a start-up notice with a fixed text, a check box for showing it again and a close button.
 * The constructor does all the work; the main window decides from the stored setting whether to
 * create it, and the form frees itself when closed.
 */
#include "screening/ui/QVSIntro.h"

#include "platform/forms/EnterAnswer.h"
#include "screening/ui/QVSReg.h"

#include "platform/forms/WidgetColour.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::scr {

TIntroForm::TIntroForm(QWidget* parent) : BorderlessDialog(parent, true)
{
    SetTitle(QStringLiteral("　お知らせ"));
    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(8, 8, 8, 8);
    Heading = new QLabel(QStringLiteral("ご使用になる前にお読みください"), ContentArea());
    v->addWidget(Heading);
    Memo1 = new QPlainTextEdit(ContentArea());
    Memo1->setReadOnly(true);
    // A notice shown whole, read and not entered: no Tab stop.
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setPlainText(QStringList{
        QStringLiteral("Quorvelスクリーニングをご利用いただき誠にありがとうございます。"), QString(),
        QStringLiteral("　[銘柄選択]を実行する前に、毎回画面右上の[通信]をクリックして、常に"),
        QStringLiteral("データの更新を行ってください。更新が終わりましたら、銘柄選択画面の["),
        QStringLiteral("検索]をクリックして、スクリーニングを行なってください。"), QString(),
        QStringLiteral("※[通信]をクリックしないで[銘柄選択]を実行した場合、　リアルタイム検"),
        QStringLiteral("索ではなく、前回通信した古いデータでの検索になりますのでご注意くだ"), QStringLiteral("さい。")}
                            .join(u'\n'));
    // The memo's rounded background (pen 12903656, fill $DDFFFF) with its text colour.
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 border: 2px solid #E8E4C4; "
                                        "border-radius: 15px; padding: 6px; }")
                             .arg(ColourSheet(QColor(0xFF, 0xFF, 0xDD), Qt::black)));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With wrapping and both scroll bars off, the box has to fit the whole text: as wide as its
    // longest line plus 40 pixels, and nine lines high. The text list has nine entries, counting
    // the two empty ones, so the 9 must follow a change in their number.
    const QFontMetrics fm = Memo1->fontMetrics();
    int wide = 0;
    for (const QString& line : Memo1->toPlainText().split(u'\n'))
        wide = std::max(wide, fm.horizontalAdvance(line));
    Memo1->setMinimumSize(wide + 40, fm.lineSpacing() * 9 + 30);
    v->addWidget(Memo1, 1);
    Label2 = new QLabel(QStringLiteral("詳しくは、画面右上の[ヘルプ]をご覧ください。"), ContentArea());
    v->addWidget(Label2);
    auto* h = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("起動時に、この画面を表示する"), ContentArea());
    CheckBox1->setChecked(true);
    SpeedButton1 = new QPushButton(QStringLiteral("閉じる"), ContentArea());
    h->addWidget(CheckBox1);
    h->addStretch(1);
    h->addWidget(SpeedButton1);
    v->addLayout(h);
    // The click stores the choice in the settings in memory, 1 to show the notice at the next
    // start and 0 to skip it; the main window writes the settings out when it closes.
    connect(SpeedButton1, &QPushButton::clicked, this, [this] {
        ScreenSettings().Reg.Introduction = CheckBox1->isChecked() ? 1 : 0;
        close();
    });
    NameAnswer(this, SpeedButton1);
    SetFreeOnClose(true);
    adjustSize();
    CenterOnScreen();
}

} // namespace qv::scr
