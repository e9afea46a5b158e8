// The code files the companions hand over, as any bytes: SCQVCODE.DAT gives at most 30 entries
// of 5 bytes; QVRES<nnn>.COD gives its header and at most 6000 entries of 5 bytes, with the
// flags telling a cut record and a cut list; the line scan under them hands exactly the file's
// lines, each cut to the bytes asked for, and stops at its byte bound.
//
// Input: bytes 0-1 pick the line scan's byte bound and kept bytes; the whole input is the file.
#include "FuzzFiles.h"
#include "mainwin/engine/ResultCodeFiles.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

using namespace qv;
using qv::fuzz::check;

namespace {

using Line = std::pair<QByteArray, bool>;

// The file's lines as the scan promises them: ended by LF (a CR before it taken off), a last
// line without LF too, cut to keep bytes with whether they were longer.
std::vector<Line> expectedLines(const QByteArray& bytes, int keep)
{
    std::vector<Line> out;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const bool ended = end >= 0;
        if (!ended)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        out.push_back({line.left(keep), line.size() > keep});
        start = end + 1;
    }
    return out;
}

void checkScan(const QByteArray& bytes, qint64 maxBytes, int keep)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    std::vector<Line> got;
    const TLineScan r = ScanLines(buffer, maxBytes, keep, [&](const QByteArray& line, bool longer) {
        check(line.size() <= keep, "a line longer than asked for was handed");
        got.push_back({line, longer});
        return true;
    });
    const std::vector<Line> all = expectedLines(bytes, keep);
    if (bytes.size() > maxBytes) {
        check(r == TLineScan::TooLarge, "the scan read past its bound");
        // Only lines ended within the bound can have been handed.
        const std::vector<Line> within = expectedLines(bytes.left(bytes.lastIndexOf('\n', maxBytes - 1) + 1), keep);
        check(got == within, "the lines before the bound differ");
        return;
    }
    check(r == TLineScan::Done, "a file within the bound was not scanned to its end");
    check(got == all, "the scan handed other lines than the file's");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::clearWorkDir();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size >= 2)
        checkScan(bytes, qint64(data[0]) * 4 + 1, data[1] % 40);

    const QString screen = fuzz::workFile(QStringLiteral("SCQVCODE.DAT"));
    fuzz::writeBytes(screen, bytes);
    QStringList entries;
    const bool screenRead = ReadScreenCodeFile(screen, entries);
    check(screenRead || bytes.size() > kCodeFileScanMax, "SCQVCODE.DAT could not be read");
    check(entries.size() <= kScreenCodeMax, "more screen codes than the board holds");
    for (const QString& e : entries)
        check(e.size() >= 3 && e.size() <= 5, "a screen code entry is not of 5 bytes");

    const QString result = fuzz::workFile(ResultListFileName(1));
    fuzz::writeBytes(result, bytes);
    TResultList list;
    const qsizetype lf = bytes.indexOf('\n');
    // The header line (its line feed included) takes at most kResultListHeaderMax bytes.
    const bool headerTooLong = lf < 0 ? bytes.size() >= kResultListHeaderMax : lf >= kResultListHeaderMax;
    check(ReadResultList(result, list) == !headerTooLong, "the result list's reading disagrees with its header line");
    check(list.entries.size() <= kChartCodeListMax, "more result codes than the chart code list holds");
    check(!list.cutAtMax || list.entries.size() == kChartCodeListMax, "a cut list is not full");
    for (const QString& e : list.entries)
        check(e.size() >= 3 && e.size() <= 5, "a result entry is not of 5 bytes");
    if (!headerTooLong) {
        check(list.header.flag == bytes.startsWith('V'), "the header flag disagrees with the first byte");
        check(list.entries.size() ==
                  std::min<qsizetype>((bytes.size() - (lf < 0 ? bytes.size() : lf + 1)) / 5, kChartCodeListMax),
              "the result list has another count of records");
    }
    if (list.header.flag)
        check(
            list.header.version >= -9 && list.header.version <= 99 && list.header.kind >= -9 && list.header.kind <= 99,
            "a two-digit header field is out of range");
    (void)ChartCodeListTitleFor(list.header, true, 1);

    // The header reader on its own stops at the first line feed, or gives up at its bound.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const TResultListHeader h = ReadResultListHeader(buffer);
    check(h.tooLong == headerTooLong, "the header's bound disagrees");
    if (!headerTooLong) {
        check(h.flag == list.header.flag && h.version == list.header.version && h.kind == list.header.kind,
              "the header reads differently");
        check(buffer.pos() == (lf < 0 ? bytes.size() : lf + 1), "the header reader did not stop after the line feed");
    } else {
        check(buffer.pos() <= kResultListHeaderMax, "the header reader read past its bound");
    }
    return 0;
}
