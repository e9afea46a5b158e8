#pragma once
// A news body into the page the body pane shows: the conversion trailer (font face, colour
// style, link list), rises and falls coloured, the service's links, PDF and stock-code links,
// and the four lines of "newsbody.html". The text is handled as Shift-JIS bytes, the page's
// encoding, so positions and lengths count bytes. Every pass walks the text once.

#include <QByteArray>
#include <QString>

#include <functional>

namespace qv::reader {

struct TBodyTrailer {
    bool present = false;
    int FontFace = 0;   // 0 proportional, 1 fixed
    int ColorStyle = 0; // 0-4
    QByteArray LinkList;
    QByteArray Text; // the body before the trailer
};

TBodyTrailer SplitBodyTrailer(const QByteArray& body);

// Colouring of signed figures (styles 1-3) and the quote words (style 4).
QByteArray ColorBody(const QByteArray& body, int style);

// The link list's entries made links; relative addresses get the site address in front.
QByteArray LinkBody(const QByteArray& body, const QByteArray& linkList, const QByteArray& siteAddress);

// PDF anchors into qvpdf: links of the item's date, PDF pictures into " [PDF]", and " <dddd> "
// into a qvcode: link when isListedCode says so.
QByteArray PdfAndCodeLinks(const QByteArray& body, int date,
                           const std::function<bool(const QByteArray&)>& isListedCode);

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
