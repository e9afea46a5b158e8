/*
 * Turns a news body in Shift_JIS bytes into the HTML page the reader shows, and sorts out what a
 * clicked link means. SplitBodyTrailer cuts the settings off the body's end; BodyHtml then
 * colours, links and breaks the text in a fixed order, each step taking the bytes the step before
 * returned. A step that would pass its size or work limit returns nullopt, and BodyHtml falls back
 * to the undecorated text. BodyPage wraps the result, and RestylePage later swaps its body tag for
 * another text size. The qvpdf: and qvcode: addresses written by PdfAndCodeLinks are the ones
 * ClassifyLink takes apart again.
 */
#include "reader/engine/NewsBody.h"

#include "platform/text/Sjis.h"
#include "reader/engine/QVRComn.h"

#include <QList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace qv::reader {

namespace {

const QByteArray kConversion = "<-DEZConversion->\r\n";
const QByteArray kStyle = "<-DEZStyle->";
const QByteArray kLink = "<-DEZLink->";
const QByteArray kRed = "<font color=\"#ff0000\">";
const QByteArray kBlue = "<font color=\"#0000ff\">";
const QByteArray kClose = "</font>";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The next position of a pattern at or after p, found again only when p has passed it.
struct NextHit {
    QByteArray pattern;
    // Kept between calls, so one NextHit serves one text only, and the positions asked for must
    // not go backwards.
    qsizetype at = -2; // -2 unknown, -1 none left
    qsizetype from(const QByteArray& text, qsizetype p)
    {
        if (at == -1)
            return -1;
        // A hit still ahead is returned without a search: with at 10, p = 4 gives 10 again and p =
        // 11 searches anew. The first call searches because -2 lies below any position.
        if (at < p)
            at = text.indexOf(pattern, p);
        return at;
    }
};

// An address for an href: quotes and angle brackets cannot end the attribute.
QByteArray attributeSafe(QByteArray a)
{
    // These three bytes lie below 0x40, so they are never the second byte of a Shift_JIS character
    // and replacing them cannot split one.
    a.replace('"', "%22");
    a.replace('<', "%3C");
    a.replace('>', "%3E");
    QByteArray out;
    // Control bytes are dropped. The cast matters where char is signed: without it the bytes from
    // 0x80 up would be negative and dropped as well.
    for (char c : a)
        if (uchar(c) >= 0x20)
            out += c;
    return out;
}

} // namespace

// Without the conversion marker the whole body is text and present stays false, which makes
// BodyHtml skip colouring and the link list.
TBodyTrailer SplitBodyTrailer(const QByteArray& body)
{
    TBodyTrailer t;
    const qsizetype m = body.indexOf(kConversion);
    if (m < 0) {
        t.Text = body;
        return t;
    }
    t.present = true;
    t.Text = body.left(m);
    const QByteArray tail = body.mid(m + kConversion.size());
    // The rest of the line behind a marker, or of the whole tail when no line break follows. An
    // empty line gives an empty value, while nullopt means the marker is absent.
    auto lineAfter = [&tail](const QByteArray& marker) -> std::optional<QByteArray> {
        const qsizetype at = tail.indexOf(marker);
        if (at < 0)
            return std::nullopt;
        const qsizetype from = at + marker.size();
        const qsizetype end = tail.indexOf("\r\n", from);
        return end < 0 ? tail.mid(from) : tail.mid(from, end - from);
    };
    if (auto style = lineAfter(kStyle)) {
        const QString line = fromSjis(*style);
        int v = 0;
        // A field that is unreadable or out of range counts as 0: a face of 2 and a colour style
        // of 5 both become 0.
        t.FontFace = ReadInt(TabField(line, 0), v) && (v == 0 || v == 1) ? v : 0;
        v = 0;
        t.ColorStyle = ReadInt(TabField(line, 1), v) && v >= 0 && v <= 4 ? v : 0;
    }
    if (auto links = lineAfter(kLink))
        t.LinkList = *links;
    return t;
}

// Wraps signed numbers in red (+) or blue (-). Style 1 takes numbers whose token does not end in
// ％, style 2 those whose token does, style 3 both, and style 4 the numbers of style 1 plus the
// quote words. Other styles return the body unchanged, without a look at limit.
std::optional<QByteArray> ColorBody(const QByteArray& body, int style, qsizetype limit)
{
    if (style < 1 || style > 4)
        return body;
    // The order carries meaning: the first three words (buying) become red and the last three
    // (selling) blue, decided below by qi < 3.
    static const std::array<QByteArray, 6> words = {toSjis(u"ストップ高買い気配"), toSjis(u"特別買い気配"),
                                                    toSjis(u"買い気配"),           toSjis(u"ストップ安売り気配"),
                                                    toSjis(u"特別売り気配"),       toSjis(u"売り気配")};
    static const QByteArray percent = toSjis(u"％");
    NextHit plus{" +"}, minus{" -"};
    std::array<NextHit, 6> quote;
    // The blanks on both sides keep a short word from being found at the end of a longer one, as
    // 買い気配 in 特別買い気配.
    for (size_t i = 0; i < words.size(); ++i)
        quote[i].pattern = ' ' + words[i] + ' ';
    QByteArray out;
    out.reserve(body.size() + body.size() / 8);
    // Everything before copied is already in out; p is where the search goes on. p may run ahead
    // of copied, and the text between goes out with the next coloured piece or at the end.
    qsizetype copied = 0, p = 0;
    for (;;) {
        if (out.size() > limit)
            return std::nullopt;
        const qsizetype ps = plus.from(body, p), ms = minus.from(body, p);
        qsizetype qs = -1;
        size_t qi = 0;
        // Of the six words the one found nearest to p is taken, so that pieces are written in body
        // order.
        if (style == 4)
            for (size_t i = 0; i < quote.size(); ++i) {
                const qsizetype at = quote[i].from(body, p);
                if (at >= 0 && (qs < 0 || at < qs)) {
                    qs = at;
                    qi = i;
                }
            }
        qsizetype sign = ps < 0 ? ms : ms < 0 ? ps : std::min(ps, ms);
        if (sign < 0 && qs < 0)
            break;
        if (qs < 0 || (sign >= 0 && sign < qs)) {
            const qsizetype blank = body.indexOf(' ', sign + 2);
            // Every pattern begins with a blank, so with none left nothing further on can match
            // either.
            if (blank < 0)
                break;
            const bool red = ps >= 0 && (ms < 0 || ps < ms);
            const bool pct =
                blank - sign >= 2 + percent.size() && body.mid(blank - percent.size(), percent.size()) == percent;
            // Bytes to colour, counted from the blank before the sign; 0 leaves the token as it
            // is.
            qsizetype n = 0;
            if ((style == 1 || style == 4) ? !pct : style == 2 ? pct : true) {
                qsizetype j = sign + 2;
                while (j < body.size() && (isDigit(body[j]) || body[j] == ',' || body[j] == '.'))
                    ++j;
                // The closing blank is coloured too: in " +120 " at sign 0, j stops at 5 and n is
                // 6.
                if (j < body.size() && body[j] == ' ')
                    n = j - sign + 1;
                else if (body.mid(j, percent.size()) == percent && j + percent.size() < body.size())
                    n = j - sign + 1 + 2;
            }
            if (n > 0) {
                out += body.mid(copied, sign - copied);
                out += red ? kRed : kBlue;
                out += body.mid(sign, n);
                out += kClose;
                copied = sign + n;
                p = sign + n;
            } else {
                // Nothing coloured: go on from the token's closing blank.
                p = blank;
            }
        } else {
            const qsizetype n = words[qi].size() + 2;
            out += body.mid(copied, qs - copied);
            out += qi < 3 ? kRed : kBlue;
            out += body.mid(qs, n);
            out += kClose;
            copied = qs + n;
            p = qs + n;
        }
    }
    out += body.mid(copied);
    // The check in the loop does not see the uncoloured rest that was just added.
    if (out.size() > limit)
        return std::nullopt;
    return out;
}

// Each tab-separated entry of linkList has the form text<address>, and the places where its text
// stands in the body become links. Where two entries compete for the same bytes, the earlier entry
// wins.
std::optional<QByteArray> LinkBody(const QByteArray& body, const QByteArray& linkList, const QByteArray& siteAddress,
                                   qsizetype limit)
{
    // The spans of the body that became links: start -> (end, anchor). Every entry searches the
    // body as it came, so no entry finds its text inside a link made before it.
    std::map<qsizetype, std::pair<qsizetype, qsizetype>> links;
    // One finished anchor per usable entry; the spans refer to it by index, so a text found many
    // times is not stored many times.
    std::vector<QByteArray> anchors;
    // The size the output will have, kept up to date per link so that limit is checked before
    // anything is built.
    qsizetype size = body.size();
    qint64 work = 0;
    std::vector<qsizetype> border;
    const QList<QByteArray> entries = linkList.split('\t');
    for (int i = 0; i < entries.size() && i < 100; ++i) {
        const QByteArray& e = entries[i];
        // An empty entry ends the list, even if others follow it.
        if (e.isEmpty())
            break;
        const qsizetype lt = e.indexOf('<');
        const qsizetype gt = e.indexOf('>');
        const QByteArray text = lt < 0 ? e : e.left(lt);
        QByteArray address = lt >= 0 && gt > lt ? e.mid(lt + 1, gt - lt - 1) : QByteArray();
        // An empty text must not get further: the search below needs at least one byte to compare.
        if (text.isEmpty() || address.isEmpty() || text.size() > body.size())
            continue;
        if (!address.contains("://")) {
            // An address without a scheme is a path on the site. One containing ".pdf" stays bare
            // instead, because PdfAndCodeLinks recognises a PDF by its bare file name.
            if (!address.contains(".pdf"))
                address = siteAddress + address;
            else {
                address.replace('<', '[');
                address.replace('>', ']');
            }
        }
        // Each entry costs time in proportion to these two lengths, so the sum bounds the whole
        // search however the list is made up.
        work += body.size() + text.size();
        if (work > kMaxLinkWork)
            return std::nullopt;
        const qsizetype anchor = qsizetype(anchors.size());
        anchors.push_back("<a href=\"" + attributeSafe(address) + "\">" + text + "</a>");
        const qsizetype grow = anchors.back().size() - text.size();
        // Knuth-Morris-Pratt: linear in the body whatever the text repeats.
        const qsizetype m = text.size();
        // border[j] is the length of the longest proper beginning of text that also ends at j;
        // "abab" gives 0, 0, 1, 2. After a mismatch the search resumes from there and never steps
        // back in the body.
        border.assign(size_t(m), 0);
        for (qsizetype j = 1, k = 0; j < m; ++j) {
            while (k > 0 && text[j] != text[k])
                k = border[size_t(k - 1)];
            if (text[j] == text[k])
                ++k;
            border[size_t(j)] = k;
        }
        qsizetype from = 0;
        for (qsizetype j = 0, k = 0; j < body.size(); ++j) {
            while (k > 0 && body[j] != text[k])
                k = border[size_t(k - 1)];
            if (body[j] == text[k])
                ++k;
            if (k < m)
                continue;
            k = border[size_t(k - 1)];
            const qsizetype at = j - m + 1;
            // Hits of one text may overlap, but its links may not: "aa" in "aaaa" is found at 0, 1
            // and 2, and the one at 1 is passed over.
            if (at < from)
                continue;
            // Inside or across a link made by an earlier entry: not there any more.
            const auto next = links.lower_bound(at + m);
            // The links are disjoint, so only the last one starting before the hit's end can
            // overlap it. With a link over 4-8, a 3-byte hit at 6 is refused and one at 8 is
            // accepted.
            if (next != links.begin() && std::prev(next)->second.first > at)
                continue;
            links.emplace(at, std::make_pair(at + m, anchor));
            size += grow;
            if (size > limit)
                return std::nullopt;
            from = at + m;
        }
    }
    QByteArray out;
    out.reserve(size);
    qsizetype copied = 0;
    // The map runs in order of start and its spans do not overlap, so copied only moves forward.
    for (const auto& [start, link] : links) {
        out += body.mid(copied, start - copied);
        out += anchors[size_t(link.second)];
        copied = link.first;
    }
    out += body.mid(copied);
    return out;
}

// Three passes, each over the result of the one before: PDF anchors, pictures, stock codes. An
// empty isListedCode is allowed; the codes are then shown without links.
std::optional<QByteArray> PdfAndCodeLinks(const QByteArray& body, int date,
                                          const std::function<bool(const QByteArray&)>& isListedCode, qsizetype limit)
{
    const QByteArray d = QByteArray::number(date);
    const QByteArray href = "<a href=\"";
    // PDF anchors, plain ("123.pdf") or bracketed ("[123.pdf]"), into qvpdf: links.
    // The next quote, tag end and window target are found once each, not again per anchor.
    NextHit quotes{"\""}, tagEnds{">"}, targets{"target=\"pdf\""};
    QByteArray a;
    a.reserve(body.size() + 64);
    qsizetype from = 0;
    for (qsizetype at; (at = body.indexOf(href, from)) >= 0;) {
        if (a.size() > limit)
            return std::nullopt;
        const qsizetype v = at + href.size();
        a += body.mid(from, v - from);
        // Set before the checks, so that an anchor refused by any of them keeps its address and is
        // copied on unchanged.
        from = v;
        const qsizetype quote = quotes.from(body, v);
        const qsizetype tagEnd = tagEnds.from(body, v);
        // No closing quote inside this tag, hence no complete address to read.
        if (quote < 0 || (tagEnd >= 0 && tagEnd < quote))
            continue;
        QByteArray value = body.mid(v, quote - v);
        // The bracketed form, which BodyHtml writes itself, may start with any character; a plain
        // name has to start with a digit.
        const bool bracketed = value.startsWith('[') && value.endsWith(".pdf]");
        if (bracketed)
            value = value.mid(1, value.size() - 2);
        else if (!(value.size() > 0 && isDigit(value[0]) && value.endsWith(".pdf")))
            continue;
        if (!IsPlainFileName(QString::fromLatin1(value)))
            continue;
        // The &amp; reads as a plain & once the HTML is parsed, which is the separator
        // ClassifyLink expects. The closing quote is written here, so copying resumes behind the
        // old one.
        a += "qvpdf:" + d + "&amp;" + value + "\"";
        from = quote + 1;
        // The pdf window target goes with the rewritten anchor.
        const qsizetype end = tagEnds.from(body, from);
        const qsizetype target = targets.from(body, from);
        // A target found beyond the end of this tag belongs to another anchor and stays. The 12
        // below is the length of the attribute.
        if (target >= 0 && (end < 0 || target < end)) {
            a += body.mid(from, target - from);
            from = target + 12;
        }
    }
    a += body.mid(from);

    // PDF pictures of the service's pages.
    QByteArray b;
    b.reserve(a.size());
    from = 0;
    for (qsizetype at; (at = a.indexOf("<img src=\"/", from)) >= 0;) {
        const qsizetype end = a.indexOf('>', at);
        if (end < 0)
            break;
        b += a.mid(from, at - from);
        const QByteArray tag = a.mid(at, end - at + 1);
        // Only a tag with this alt text becomes the word; other pictures pass through as they are.
        b += tag.contains("alt=\"pdf\"") ? QByteArray(" [PDF]") : tag;
        from = end + 1;
    }
    b += a.mid(from);

    // Stock codes written " <dddd> ": listed ones become qvcode: links; the brackets are shown as text.
    QByteArray c;
    c.reserve(b.size() + 64);
    from = 0;
    for (qsizetype at; (at = b.indexOf(" <", from)) >= 0;) {
        if (c.size() > limit)
            return std::nullopt;
        const qsizetype s = at + 2;
        // The length test comes first and covers all six bytes read after " <": four digits, the
        // bracket and the blank.
        if (s + 6 <= b.size() && isDigit(b[s]) && isDigit(b[s + 1]) && isDigit(b[s + 2]) && isDigit(b[s + 3]) &&
            b[s + 4] == '>' && b[s + 5] == ' ') {
            const QByteArray code = b.mid(s, 4);
            c += b.mid(from, at - from);
            if (isListedCode && isListedCode(code))
                c += " &lt;<a href=\"qvcode:" + code + "\">" + code + "</a>&gt; ";
            else
                c += " &lt;" + code + "&gt; ";
            from = s + 6;
        } else {
            // Not a code, perhaps a tag: only the " <" is passed on, and the search continues
            // right behind it.
            c += b.mid(from, s - from);
            from = s;
        }
    }
    c += b.mid(from);
    if (c.size() > limit)
        return std::nullopt;
    return c;
}

namespace {

// Every occurrence of what replaced by with; nullopt when the text would pass limit.
std::optional<QByteArray> replacedWithin(const QByteArray& text, const QByteArray& what, const QByteArray& with,
                                         qsizetype limit)
{
    // The result's size is worked out beforehand, so an oversized text is never allocated.
    const qsizetype n = text.count(what);
    if (text.size() + n * (with.size() - what.size()) > limit)
        return std::nullopt;
    QByteArray out = text;
    out.replace(what, with);
    return out;
}

} // namespace

QByteArray PlainBodyMark() { return toSjis(u"※本文が大きすぎるため、色とリンクを付けずに表示しています。"); }

// plain may be null; otherwise it tells whether the undecorated fallback was returned.
QByteArray BodyHtml(const TBodyTrailer& trailer, const TBodyItem& item, const QByteArray& siteAddress,
                    const std::function<bool(const QByteArray&)>& isListedCode, bool* plain)
{
    auto dressed = [&]() -> std::optional<QByteArray> {
        std::optional<QByteArray> text = trailer.Text;
        if (trailer.present) {
            text = ColorBody(*text, trailer.ColorStyle);
            if (text)
                text = LinkBody(*text, trailer.LinkList, siteAddress);
            if (!text)
                return std::nullopt;
        }
        // Added after LinkBody, so the link list cannot match inside these anchors, and before the
        // line-break step, which also converts the breaks written here. PdfAndCodeLinks turns the
        // bracketed address into a qvpdf: link.
        if (item.Clas == 1 && !item.Pdf.isEmpty()) {
            *text += "\r\n<a href=\"" + siteAddress + "/news/?b=" + item.Fname + "\">" +
                     toSjis(u"ニュースサイトで詳しい最新の業績推移表を見る") + "</a>\r\n\r\n";
            *text += toSjis(u"この開示情報を表示するには、") + "<a href=\"[" + item.Pdf + ".pdf]\" target=\"pdf\">" +
                     toSjis(u"こちら</a>をクリックしてください。") + "\r\n" +
                     toSjis(u"※表示には、PDFビューアが必要となります。");
        }
        // The title goes in front of each line break. This has to come before the next
        // replacement, which leaves no "\r\n" to find.
        if (item.Cate == 7 && !(text = replacedWithin(*text, "\r\n", item.Title + "\r\n", kMaxBodyPage)))
            return std::nullopt;
        if (!(text = replacedWithin(*text, "\r\n", "<br />\r", kMaxBodyPage)))
            return std::nullopt;
        return PdfAndCodeLinks(*text, item.Date, isListedCode);
    };
    if (std::optional<QByteArray> text = dressed()) {
        if (plain)
            *plain = false;
        return *text;
    }
    if (plain)
        *plain = true;
    // As it came, cut at a whole character so that its line breaks keep it inside the bound.
    QByteArray text = trailer.Text;
    // A line break grows from 2 bytes to 7, so even a text of nothing but breaks becomes at most
    // 3.5 times as long, seven eighths of kMaxBodyPage.
    const qsizetype bound = kMaxBodyPage / 4;
    QByteArray tail;
    if (text.size() > bound) {
        qsizetype cut = 0;
        // Characters are stepped through from the start, since a byte in the middle does not show
        // whether it begins a character. With a bound of 5 and two-byte characters the cut falls
        // at 4.
        for (qsizetype step; cut < text.size(); cut += step) {
            step = isSjisLeadByte(uchar(text[cut])) ? 2 : 1;
            if (cut + step > bound)
                break;
        }
        text.truncate(cut);
        tail = "<br />\r" + toSjis(u"（以下省略）");
    }
    text.replace("\r\n", "<br />\r");
    return PlainBodyMark() + "<br />\r<br />\r" + text + tail;
}

// Size 1 is the largest text and 3 the smallest; values outside are clamped, so 0 acts as 1.
// RestylePage finds this tag by its exact bytes, so the same face and size must always give the
// same line.
QByteArray BodyStyleLine(int face, int size)
{
    static const char* const heights[3] = {"1.6em", "1.4em", "1.2em"};
    static const char* const px[3] = {"18px", "14px", "12px"};
    const int i = std::clamp(size, 1, 3) - 1;
    const QByteArray family = toSjis(face == 1 ? u"ＭＳ ゴシック" : u"ＭＳ Ｐゴシック");
    return QByteArray("<body style=\"line-height: ") + heights[i] + ";\" style=\"font-size:" + px[i] +
           ";\" style=\"font-family:" + family + "\">";
}

// The body goes in as it is and must be Shift_JIS, the charset declared in the head.
QByteArray BodyPage(const QByteArray& body, int face, int size)
{
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"ja\" xml:lang=\"ja\"><head><meta "
           "http-equiv=\"Content-type\" content=\"text/html; charset=Shift_JIS\"></head>\r\n" +
           BodyStyleLine(face, size) + "\r\n" + body + "\r\n</body></html>\r\n";
}

// Changes page in place. face and oldSize must be the values the page was built with; otherwise
// the tag is not found, the page stays untouched and the result is false.
bool RestylePage(QByteArray& page, int face, int oldSize, int newSize)
{
    const QByteArray old = BodyStyleLine(face, oldSize);
    qsizetype start = 0;
    for (qsizetype lf; start < page.size(); start = lf + 1) {
        lf = page.indexOf('\n', start);
        if (lf < 0)
            lf = page.size();
        const qsizetype at = page.indexOf(old, start);
        // A hit beyond this line's end is left for the round that reaches its line.
        if (at >= 0 && at < lf) {
            page.replace(at, old.size(), BodyStyleLine(face, newSize));
            return true;
        }
    }
    return false;
}

// The action keeps its initial kind unless the address passes every check of its form, so a
// malformed qvcode: or qvpdf: address is not tried as a web link.
TLinkAction ClassifyLink(const QString& address, const QString& pdfBase)
{
    TLinkAction a;
    if (address.startsWith(QLatin1String("qvcode:"))) {
        const QString code = address.mid(7);
        if (code.size() == 4 && std::all_of(code.begin(), code.end(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
            })) {
            a.kind = TLinkAction::Code;
            a.code = code;
        }
        return a;
    }
    if (address.startsWith(QLatin1String("qvpdf:"))) {
        // An 8-digit date and a plain .pdf name, nothing else.
        const QString date = address.mid(6, 8);
        const qsizetype amp = address.indexOf(QLatin1Char('&'));
        const QString name = amp < 0 ? QString() : address.mid(amp + 1);
        // The & must stand at 14, which is 6 characters of "qvpdf:" plus 8 of date; a longer or
        // shorter date moves it and is refused.
        if (date.size() == 8 && std::all_of(date.begin(), date.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) &&
            amp == 14 && name.endsWith(QLatin1String(".pdf")) && IsPlainFileName(name)) {
            a.kind = TLinkAction::Pdf;
            a.date = date;
            a.pdfName = name;
        }
        return a;
    }
    // An address containing a non-empty pdfBase gets no web action. "http" may stand anywhere at
    // this point; the parsed scheme and host decide below.
    if (address.contains(QLatin1String("http")) && (pdfBase.isEmpty() || !address.contains(pdfBase))) {
        const QUrl url(address);
        const QString scheme = url.scheme().toLower();
        if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) {
            a.kind = TLinkAction::Web;
            a.url = address;
        }
    }
    return a;
}

} // namespace qv::reader
