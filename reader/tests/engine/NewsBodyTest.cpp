// The body page: trailer, colours, links, PDF and code links, restyling, link addresses.
#include <gtest/gtest.h>

#include <QList>

#include "platform/text/Sjis.h"
#include "reader/engine/NewsBody.h"

using namespace qv;
using namespace qv::reader;

namespace {

// The body functions work on Shift_JIS bytes, so Japanese test text is converted before it is
// handed over or compared.
QByteArray sj(const char16_t* t) { return toSjis(QStringView(t)); }
const QByteArray red = "<font color=\"#ff0000\">";
const QByteArray blue = "<font color=\"#0000ff\">";

} // namespace

// The text before the conversion mark must keep its own line break, while the link list must come
// without the one that ends its line. A body without the mark reports no trailer and style 0.
TEST(NewsBody, TrailerGivesFaceStyleAndLinks)
{
    const QByteArray body =
        sj(u"本文です\r\n<-DEZConversion->\r\n<-DEZStyle->1\t4\r\n<-DEZLink->見出し<http://x/>\r\n");
    const TBodyTrailer t = SplitBodyTrailer(body);
    EXPECT_TRUE(t.present);
    EXPECT_EQ(t.FontFace, 1);
    EXPECT_EQ(t.ColorStyle, 4);
    EXPECT_EQ(t.LinkList, sj(u"見出し<http://x/>"));
    EXPECT_EQ(t.Text, sj(u"本文です\r\n"));
    const TBodyTrailer none = SplitBodyTrailer(sj(u"本文 +1.5 です"));
    EXPECT_FALSE(none.present);
    EXPECT_EQ(none.ColorStyle, 0);
    // Here the mark follows the text with no line break between, and neither 9 nor "z" is an
    // accepted value, so face and style must both fall back to 0.
    const TBodyTrailer bad = SplitBodyTrailer(sj(u"x<-DEZConversion->\r\n<-DEZStyle->9\tz\r\n"));
    EXPECT_EQ(bad.FontFace, 0);
    EXPECT_EQ(bad.ColorStyle, 0);
}

TEST(NewsBody, ColourStyles)
{
    // Style 1 colours signed numbers but not percentages, style 2 the reverse, and style 4 also
    // takes quote words such as 買い気配. The blanks on both sides lie inside the colour, which is why
    // "+5" at the very end of a text stays plain. A sign before letters is no number, and style 0
    // changes nothing.
    struct Case {
        const char16_t* text;
        int style;
        const char16_t* want; // R[...] red, B[...] blue
    } cases[] = {
        {u"値は +12.5 です", 1, u"値はR[ +12.5 ]です"},
        {u"値は +3.2％ です", 1, u"値は +3.2％ です"},
        {u"値は +3.2％ です", 2, u"値はR[ +3.2％ ]です"},
        {u"値は +3.2％ です", 3, u"値はR[ +3.2％ ]です"},
        {u"値は +12.5 です", 2, u"値は +12.5 です"},
        {u"下げ -1,200 円", 1, u"下げB[ -1,200 ]円"},
        {u"記号 +abc 円", 3, u"記号 +abc 円"},
        {u"寄りは 買い気配 で -5 円", 4, u"寄りはR[ 買い気配 ]でB[ -5 ]円"},
        {u"寄りは ストップ安売り気配 だ", 4, u"寄りはB[ ストップ安売り気配 ]だ"},
        {u"寄りは 買い気配 だ", 1, u"寄りは 買い気配 だ"},
        {u"末尾 +5", 3, u"末尾 +5"},
        {u"二つ +1 と +2 円", 1, u"二つR[ +1 ]とR[ +2 ]円"},
        {u"割合 +3.2％ のあと +7 円", 1, u"割合 +3.2％ のあとR[ +7 ]円"},
        {u"なし +1 です", 0, u"なし +1 です"},
    };
    for (const Case& c : cases) {
        QByteArray want = sj(c.want);
        // The short marks are replaced in the converted bytes. The second byte of a Shift_JIS
        // character can equal "]" (0x5D), so the text of a new case must avoid such characters.
        want.replace("R[", red).replace("B[", blue).replace("]", "</font>");
        // No case expects "?", so a refused body shows up as a mismatch instead of ending the
        // test. Converting back makes the failure message readable.
        EXPECT_EQ(fromSjis(ColorBody(sj(c.text), c.style).value_or("?")), fromSjis(want))
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(NewsBody, LinkListEntries)
{
    // The list has an address to be put behind the site, a bare PDF name that stays as written, an
    // empty entry, and a text the body lacks. The first text occurs twice and must be linked at
    // both places; the last two entries must leave no trace.
    const QByteArray body = sj(u"関連ページ を見る。関連ページ。資料 もある。");
    const std::optional<QByteArray> out =
        LinkBody(body, sj(u"関連ページ</news/?a=1>\t資料<123.pdf>\t\t無視<http://z/>"), "http://site");
    EXPECT_EQ(fromSjis(out.value_or("?")),
              QStringLiteral("<a href=\"http://site/news/?a=1\">関連ページ</a> を見る。<a "
                             "href=\"http://site/news/?a=1\">関連ページ</a>。<a href=\"123.pdf\">資料</a> もある。"));
    // A quote in an address cannot end the attribute.
    EXPECT_EQ(LinkBody("a x", "x<http://h/\"onclick=\"y>", "").value_or("?"),
              QByteArray("a <a href=\"http://h/%22onclick=%22y\">x</a>"));
    // https addresses stay as they are.
    EXPECT_EQ(LinkBody("x", "x<https://h/>", "http://site").value_or("?"), QByteArray("<a href=\"https://h/\">x</a>"));
}

// Entries whose text repeats, stands in an earlier link or overlaps one: each entry links the
// body as it came, never the links made before it.
TEST(NewsBody, LinkListEntriesNeverLinkEarlierLinks)
{
    // Places go to entries in list order. In "aaaaa" the entry "aa" takes the first four
    // characters and leaves one for "a". In "abcd bc" the entry "cd" is placed first, so "bc"
    // cannot take the overlapping characters and links only the later word. The "href" and "a"
    // entries would match inside the first link's markup if that were searched.
    struct Case {
        const char* body;
        const char* links;
        const char* want;
    } cases[] = {
        {"x and x", "x</a>\tx</b>", "<a href=\"S/a\">x</a> and <a href=\"S/a\">x</a>"},
        {"see news here", "news<http://news/news>\thref<h>\ta<h>\tnews<n>",
         "see <a href=\"http://news/news\">news</a> here"},
        {"abcd bc", "cd<u1.pdf>\tbc<u2.pdf>", "ab<a href=\"u1.pdf\">cd</a> <a href=\"u2.pdf\">bc</a>"},
        {"aaaaa", "aa</1>\ta</2>", "<a href=\"S/1\">aa</a><a href=\"S/1\">aa</a><a href=\"S/2\">a</a>"},
        {"abab", "aba</1>", "<a href=\"S/1\">aba</a>b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkBody(c.body, c.links, "S").value_or("?"), QByteArray(c.want)) << c.body << " / " << c.links;

    // A news body whose trailer lists one text again and again: one link per place, whatever the count.
    QByteArray body = sj(u"本日の決算発表。");
    // Repeats the sentence up to at least 1000 bytes, so that the linked word occurs many times.
    while (body.size() < 1000)
        body += sj(u"詳しくはこちら。");
    QByteArray list;
    for (int i = 0; i < 12; ++i)
        list += sj(u"こちら</news/?a=1>\t");
    const std::optional<QByteArray> out = LinkBody(body, list, "http://site");
    ASSERT_TRUE(out.has_value());
    // Twelve equal entries must give the same page as one, so a single plain replacement builds
    // the expected text.
    QByteArray want = body;
    want.replace(sj(u"こちら"), "<a href=\"http://site/news/?a=1\">" + sj(u"こちら") + "</a>");
    EXPECT_EQ(*out, want);
}

// A body whose links would make the page huge, or whose entries would scan too much, is not
// linked; the page shows it plain under a mark.
TEST(NewsBody, HostileBodiesEndPlain)
{
    const QByteArray many(200000, 'a');
    // Each of the 200000 letters would get an address of 2009 bytes, about 400 MB in all.
    const QByteArray longAddress = "http://h/" + QByteArray(2000, 'p');
    EXPECT_FALSE(LinkBody(many, "a<" + longAddress + ">", "").has_value());
    // On the bound exactly: the page may reach it, not pass it.
    const QByteArray anchor = "<a href=\"http://h/\">a</a>";
    // Each letter is replaced by a whole anchor of 25 bytes, so ten letters make exactly 250. That
    // size must pass, and a limit of 249 must refuse the body.
    const qsizetype exact = 10 * anchor.size();
    EXPECT_EQ(LinkBody(QByteArray(10, 'a'), "a<http://h/>", "", exact).value_or("?").size(), exact);
    EXPECT_FALSE(LinkBody(QByteArray(10, 'a'), "a<http://h/>", "", exact - 1).has_value());
    // Many entries over a long body: bounded work, nothing linked.
    QByteArray entries;
    // The body has no "b", so none of these entries occurs in it and the page would not grow. The
    // refusal must therefore come from the amount of searching, not from the size.
    for (int i = 0; i < 100; ++i)
        entries += QByteArray(50, 'a') + "b" + QByteArray::number(i) + "<http://h/>\t";
    EXPECT_FALSE(LinkBody(QByteArray(1024 * 1024, 'a'), entries, "").has_value());
    // Colouring would add 29 bytes of markup at each of 400000 places.
    EXPECT_FALSE(ColorBody(QByteArray(" +1  +1 ").repeated(200000), 1).has_value());
    // The callback accepts every code, so each of the 200000 marks would become a link.
    EXPECT_FALSE(PdfAndCodeLinks(QByteArray(" <7203> ").repeated(200000), 20240105, [](const QByteArray&) {
                     return true;
                 }).has_value());

    TBodyTrailer t = SplitBodyTrailer("a b a\r\nline\r\n<-DEZConversion->\r\n<-DEZLink->a<" + longAddress + ">\r\n");
    // The text is exchanged after the split, so the long address in the link list now meets 200000
    // matching letters.
    t.Text = many + "\r\nend";
    bool plain = false;
    const QByteArray page = BodyHtml(t, TBodyItem{}, "http://site", {}, &plain);
    EXPECT_TRUE(plain);
    EXPECT_TRUE(page.startsWith(PlainBodyMark()));
    // The plain page still turns line breaks into markup; only the links are given up.
    EXPECT_TRUE(page.endsWith(many + "<br />\rend"));
    EXPECT_FALSE(page.contains("<a href"));

    // A flash body of line breaks under a long title would multiply the title.
    TBodyTrailer flash;
    // Category 7 puts the title before a line break, as the short flash body in the next test
    // shows. Repeated at 100000 breaks, a title of 100 bytes would come to 10 MB.
    flash.Text = QByteArray("\r\n").repeated(100000);
    TBodyItem item;
    item.Cate = 7;
    item.Title = QByteArray(100, 't');
    EXPECT_TRUE(BodyHtml(flash, item, "http://site", {}, &plain).startsWith(PlainBodyMark()));
    EXPECT_TRUE(plain);

    // A body past the bound itself is cut at a whole character.
    TBodyTrailer huge;
    // The single byte in front puts the two-byte characters at odd offsets, so a cut at an even
    // byte count would split one of them.
    huge.Text = "x" + sj(u"あ").repeated(kMaxBodyPage);
    const QByteArray cut = BodyHtml(huge, TBodyItem{}, "http://site", {}, &plain);
    EXPECT_TRUE(plain);
    // The limit includes the closing notice about omitted text, not just the body.
    EXPECT_LE(cut.size(), kMaxBodyPage);
    EXPECT_TRUE(cut.endsWith(sj(u"あ") + "<br />\r" + sj(u"（以下省略）")));
}

// A normal body keeps every step: colours, links, the results link and PDF notice, line breaks
// and code links.
TEST(NewsBody, BodyHtmlOfNormalBodies)
{
    const TBodyTrailer t =
        SplitBodyTrailer(sj(u"株価は +12.5 円。関連ページ あり。 <7203> \r\n<-DEZConversion->\r\n<-DEZStyle->0\t1\r\n"
                            u"<-DEZLink->関連ページ</news/?a=1>\r\n"));
    TBodyItem item;
    item.Clas = 1;
    item.Date = 20240105;
    item.Fname = "N1";
    item.Pdf = "P1";
    // Starts as true, so the check below proves that BodyHtml itself clears the flag.
    bool plain = true;
    const QByteArray page = BodyHtml(
        t, item, "http://site", [](const QByteArray& c) { return c == "7203"; }, &plain);
    EXPECT_FALSE(plain);
    // Follows the page from top to bottom: the coloured number, the listed link and the code link
    // inside the text, then the results link built from Fname, and last the PDF notice, whose
    // address joins Date and Pdf.
    const QByteArray want =
        sj(u"株価は") + red + " +12.5 </font>" + sj(u"円。") + "<a href=\"http://site/news/?a=1\">" +
        sj(u"関連ページ") + "</a>" + sj(u" あり。 &lt;<a href=\"qvcode:7203\">7203</a>&gt; ") + "<br />\r<br />\r" +
        "<a href=\"http://site/news/?b=N1\">" + sj(u"ニュースサイトで詳しい最新の業績推移表を見る") +
        "</a><br />\r<br />\r" + sj(u"この開示情報を表示するには、") + "<a href=\"qvpdf:20240105&amp;P1.pdf\" >" +
        sj(u"こちら</a>をクリックしてください。") + "<br />\r" + sj(u"※表示には、PDFビューアが必要となります。");
    EXPECT_EQ(fromSjis(page), fromSjis(want));

    TBodyTrailer flash;
    flash.Text = "\r\n";
    TBodyItem f;
    f.Cate = 7;
    f.Title = sj(u"速報");
    EXPECT_EQ(BodyHtml(flash, f, "http://site", {}), sj(u"速報") + "<br />\r");
}

TEST(NewsBody, PdfAndCodeLinks)
{
    // Only 7203 is a known code. 9999 has the right form, so its brackets are escaped but no link
    // is made; 72031 is too long and stays untouched.
    auto listed = [](const QByteArray& code) { return code == "7203"; };
    // A bare PDF name gets the date in front and loses its brackets and its target attribute; the
    // blank before ">" remains. Web addresses, names with folders and tags that are never closed
    // must come back unchanged. Only the pdf.gif image turns into the text mark.
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"<a href=\"123.pdf\" target=\"pdf\">x</a>", "<a href=\"qvpdf:20240105&amp;123.pdf\" >x</a>"},
        {"<a href=\"[P1.pdf]\" target=\"pdf\">x</a>", "<a href=\"qvpdf:20240105&amp;P1.pdf\" >x</a>"},
        {"<a href=\"http://h/a.pdf\">x</a>", "<a href=\"http://h/a.pdf\">x</a>"},
        {"<a href=\"1/../../x.pdf\">x</a>", "<a href=\"1/../../x.pdf\">x</a>"},
        {"<a href=\"[no-close\">x</a> and <a href=\"[P2.pdf]\">y",
         "<a href=\"[no-close\">x</a> and <a href=\"qvpdf:20240105&amp;P2.pdf\">y"},
        {"<a href=\"12", "<a href=\"12"},
        {"a <img src=\"/i/pdf.gif\" alt=\"pdf\"> b <img src=\"/i/x.gif\"> c", "a  [PDF] b <img src=\"/i/x.gif\"> c"},
        {"株 <7203> と <9999> と <72031> 。",
         "株 &lt;<a href=\"qvcode:7203\">7203</a>&gt; と &lt;9999&gt; と <72031> 。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfAndCodeLinks(c.in, 20240105, listed).value_or("?"), QByteArray(c.want)) << c.in;
}

TEST(NewsBody, PageAndRestyle)
{
    QByteArray page = BodyPage("text<br />\r", 0, 2);
    const QList<QByteArray> lines = page.split('\n');
    // Stops the test here if the page is too short, because the checks below index the lines.
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(
        lines[0].startsWith("<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"ja\" xml:lang=\"ja\"><head><meta "
                            "http-equiv=\"Content-type\" content=\"text/html; charset=Shift_JIS\"></head>"));
    // The page was split at LF, so the CR stays at the end of each line. The style must be the
    // second line.
    EXPECT_EQ(lines[1], BodyStyleLine(0, 2) + "\r");
    EXPECT_TRUE(BodyStyleLine(0, 1).contains("font-size:18px;") && BodyStyleLine(0, 1).contains("1.6em"));
    EXPECT_TRUE(BodyStyleLine(1, 3).contains(sj(u"ＭＳ ゴシック")) && BodyStyleLine(1, 3).contains("12px"));
    // Changes the page in place from size 2 to size 3 by exchanging the style line.
    EXPECT_TRUE(RestylePage(page, 0, 2, 3));
    EXPECT_TRUE(page.contains(BodyStyleLine(0, 3)));
    EXPECT_FALSE(page.contains(BodyStyleLine(0, 2)));
    // The page now holds face 0 in size 3, so no style line of face 1 in size 2 is there to
    // exchange and the call must report false.
    EXPECT_FALSE(RestylePage(page, 1, 2, 1));
}

TEST(NewsBody, LinkAddresses)
{
    // An address below this PDF base is refused as a web link although it begins with http; the
    // case with "1/2.pdf" checks that.
    const QString pdf = QStringLiteral("http://h:7/pdf/");
    // The two private schemes are checked for their exact form: a code has four characters, a date
    // has eight digits, and a file name has no folder part and ends in .pdf. Schemes other than
    // these and http or https must give None.
    struct Case {
        const char* address;
        TLinkAction::Kind kind;
    } cases[] = {
        {"qvcode:7203", TLinkAction::Code},
        {"qvcode:130A", TLinkAction::Code},
        {"qvcode:72", TLinkAction::None},
        {"qvcode:7203;rm", TLinkAction::None},
        {"qvpdf:20240105&123.pdf", TLinkAction::Pdf},
        {"qvpdf:2024010&123.pdf", TLinkAction::None},
        {"qvpdf:20240105&../x.pdf", TLinkAction::None},
        {"qvpdf:20240105&x.exe", TLinkAction::None},
        {"http://example.com/a", TLinkAction::Web},
        {"https://example.com/a", TLinkAction::Web},
        {"http://h:7/pdf/1/2.pdf", TLinkAction::None},
        {"javascript:http", TLinkAction::None},
        {"file:///etc/passwd", TLinkAction::None},
        {"about:blank", TLinkAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyLink(QString::fromLatin1(c.address), pdf).kind, c.kind) << c.address;
    // For a PDF link the date and the file name must come back separately, without the "&" between
    // them.
    const TLinkAction a = ClassifyLink(QStringLiteral("qvpdf:20240105&123.pdf"), pdf);
    EXPECT_EQ(a.date, QStringLiteral("20240105"));
    EXPECT_EQ(a.pdfName, QStringLiteral("123.pdf"));
}
