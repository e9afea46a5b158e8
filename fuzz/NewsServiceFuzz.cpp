// Feeds arbitrary bytes to the news reader's readers of the news service's answers: the conf
// answer, the code list, the code replacement list, the list answers (header and item lines)
// and the body with its conversion trailer made into the page, and the page's link addresses.
//
// Input: byte 0 picks the answer (mod 5); the rest is the answer as the service sent it.
#include "fuzz/FuzzFiles.h"
#include "reader/engine/NewsBody.h"
#include "reader/engine/NewsClient.h"
#include "reader/engine/NewsList.h"
#include "reader/engine/QVRComn.h"

#include <cstddef>
#include <cstdint>

using namespace qv;
using namespace qv::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // The client keeps an answer as the UTF-8 text it decodes.
    const QString answer = QString::fromUtf8(bytes);
    TNewsClient client;
    switch (data[0] % 5) {
    case 0:
        try {
            client.ReadConf(answer);
        } catch (const TNewsClient::ConfError&) {
        }
        break;
    case 1:
        client.ReadCodeList(answer);
        fuzz::check(client.CodeEntries.size() <= size_t(kMaxCodeEntries), "at most 5000 codes");
        for (const TCodeEntry& e : client.CodeEntries) {
            fuzz::check(e.Code.size() <= 4, "codes of at most 4 characters");
            fuzz::check(client.FindCodeEntry(e.Code) >= 1, "every code found again");
        }
        break;
    case 2:
        client.ReadReplacements(answer);
        fuzz::check(client.Replacements.size() <= size_t(kMaxReplacements), "at most 999 replacements");
        break;
    case 3: {
        TNewsStore store(client);
        const TListHeader h = ReadListHeader(answer.section(QLatin1Char('\n'), 0, 0));
        (void)h;
        (void)store.HasUnknownItem(answer);
        for (int view = 0; view <= 2; ++view) {
            store.Clear();
            const int added = store.AppendAnswers(view, {answer, answer}, QStringLiteral("7203"));
            fuzz::check(added >= 0 && added <= kMaxNewsItems, "at most 10000 items");
            fuzz::check(store.Items.size() == size_t(store.Titles.size()), "one title per item");
            for (const TNewsItem& it : store.Items) {
                fuzz::check(it.Fname.size() <= 14 && it.Pdf.size() <= 18, "names within their widths");
                fuzz::check(store.FindItem(it.Fname) >= 1, "every item found again");
            }
            TLayoutSettings layout;
            for (int clas = 1; clas <= 2; ++clas)
                for (uint16_t row : store.Rows(clas, 0, layout))
                    fuzz::check(row >= 1 && row <= store.Items.size(), "rows name held items");
        }
        break;
    }
    default: {
        // The body as the page is made of it, raw and through the client's decoding.
        for (const QByteArray& body : {bytes, toSjis(answer)}) {
            const TBodyTrailer t = SplitBodyTrailer(body);
            fuzz::check(t.FontFace >= 0 && t.FontFace <= 1 && t.ColorStyle >= 0 && t.ColorStyle <= 4,
                        "face 0-1, colour style 0-4");
            fuzz::check(t.Text.size() <= body.size(), "the text is part of the body");
            TBodyItem item;
            item.Clas = 1 + (body.size() & 1);
            item.Cate = body.size() % 3 == 0 ? 7 : 1;
            item.Date = 20240105;
            item.Fname = "N1";
            item.Pdf = body.size() % 5 == 0 ? QByteArray("P1") : QByteArray();
            item.Title = "T";
            bool plain = false;
            const QByteArray page = BodyHtml(
                t, item, "http://127.0.0.1:7000", [](const QByteArray& code) { return code.startsWith('7'); }, &plain);
            fuzz::check(page.size() <= kMaxBodyPage, "the page within its bound");
            fuzz::check(!plain || page.startsWith(PlainBodyMark()), "a plain page carries its mark");
            QByteArray styled = BodyPage(page, t.FontFace, 2);
            fuzz::check(RestylePage(styled, t.FontFace, 2, 3), "the style line found again");
        }
        const TLinkAction a = ClassifyLink(answer, QStringLiteral("http://127.0.0.1:7000/pdf/"));
        if (a.kind == TLinkAction::Code)
            fuzz::check(a.code.size() == 4, "a code of 4 characters");
        if (a.kind == TLinkAction::Pdf)
            fuzz::check(a.date.size() == 8 && IsPlainFileName(a.pdfName), "a date and a plain name");
        break;
    }
    }
    return 0;
}
