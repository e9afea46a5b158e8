#pragma once
// A news body into the page the body pane shows: the conversion trailer (font face, colour
// style, link list), rises and falls coloured, the service's links, PDF and stock-code links,
// and the four lines of "newsbody.html". The text is handled as Shift-JIS bytes, the page's
// encoding, so positions and lengths count bytes. Every pass walks the text once, and none lets
// the text grow past a bound: a pass that would gives up (nullopt) and the body is shown plain.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qv::reader {

struct TBodyTrailer {
    bool present = false;
    int FontFace = 0;   // 0 proportional, 1 fixed
    int ColorStyle = 0; // 0-4
    QByteArray LinkList;
    QByteArray Text; // the body before the trailer
};

TBodyTrailer SplitBodyTrailer(const QByteArray& body);

// The largest body text a page is dressed up to (colours, links, line breaks); a body that would
// pass it is shown plain. Also the most bytes the link list may scan per body, per entry 1 byte
// of the body.
constexpr qsizetype kMaxBodyPage = 4 * 1024 * 1024;
constexpr qint64 kMaxLinkWork = 64LL * 1024 * 1024;

// Colouring of signed figures (styles 1-3) and the quote words (style 4); nullopt past limit.
std::optional<QByteArray> ColorBody(const QByteArray& body, int style, qsizetype limit = kMaxBodyPage);

// The link list's entries made links; relative addresses get the site address in front. Each
// entry links its text where it stands in the given body and not inside an earlier entry's link.
// nullopt when the page would pass limit or the entries would scan more than kMaxLinkWork bytes.
std::optional<QByteArray> LinkBody(const QByteArray& body, const QByteArray& linkList, const QByteArray& siteAddress,
                                   qsizetype limit = kMaxBodyPage);

// PDF anchors into qvpdf: links of the item's date, PDF pictures into " [PDF]", and " <dddd> "
// into a qvcode: link when isListedCode says so; nullopt past limit.
std::optional<QByteArray> PdfAndCodeLinks(const QByteArray& body, int date,
                                          const std::function<bool(const QByteArray&)>& isListedCode,
                                          qsizetype limit = kMaxBodyPage);

// What the page needs of the item itself.
struct TBodyItem {
    int Clas = 0;
    int Cate = 0;
    int Date = 0;
    QByteArray Fname;
    QByteArray Pdf;
    QByteArray Title; // Shift-JIS, escaped for the page
};

// The body of the page for a fetched body: colours and links of the trailer, the results link
// and PDF notice of a news item with a document, a flash item's titles, line breaks, PDF and code
// links. A body that would pass kMaxBodyPage is shown as it came (line breaks only, cut at the
// bound) under a mark saying so; plain (when given) tells which.
QByteArray BodyHtml(const TBodyTrailer& trailer, const TBodyItem& item, const QByteArray& siteAddress,
                    const std::function<bool(const QByteArray&)>& isListedCode, bool* plain = nullptr);
// The mark above a body shown plain.
QByteArray PlainBodyMark();

// The body style line of a font face (0/1) and size choice (1-3).
QByteArray BodyStyleLine(int face, int size);
// The whole page: head line, style line, body, closing line (CR LF after each).
QByteArray BodyPage(const QByteArray& body, int face, int size);
// The page with the style line of (face, oldSize) replaced by that of (face, newSize); false when absent.
bool RestylePage(QByteArray& page, int face, int oldSize, int newSize);

// What a link address asks for.
struct TLinkAction {
    enum Kind { None, Code, Pdf, Web } kind = None;
    QString code;    // Code: the 4 characters
    QString date;    // Pdf: 8 digits
    QString pdfName; // Pdf: plain name ending ".pdf"
    QString url;     // Web
};
TLinkAction ClassifyLink(const QString& address, const QString& pdfBase);

} // namespace qv::reader
