/*
 * Unpacks the wanted files of a zip archive in two phases. ExtractArchiveFiles first walks the
 * entries and writes each match to a pending writer, then commits the writers only after the
 * archive's end was reached. A read or write failure on the way cancels the pending ones, so the
 * folder keeps its old files. ArchiveFileList supplies the names to ask for.
 */
#include "screening/engine/ArchiveReader.h"

#include "platform/files/CheckedWriter.h"
#include "screening/engine/QVSFio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <memory>

namespace qv::scr {

QStringList ArchiveFileList(int kind)
{
    if (kind == 9)
        return {QStringLiteral("V01SCGZAIMU.DAT"), QStringLiteral("V01SCGKESSAN.DAT"),
                QStringLiteral("V01SCG_GSIDX.DAT")};
    if (kind >= 1 && kind <= kFileSlots)
        return {CompressedFileName(kind)};
    // An unknown kind gives an empty list, with which no entry matches and nothing is written.
    return {};
}

ArchiveResult ExtractArchiveFiles(const QString& archivePath, const QString& folder, const QStringList& names)
{
    ArchiveResult result;
    std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
    if (!a) {
        result.error = QStringLiteral("archive reader unavailable");
        return result;
    }
    // The seekable reader works from the directory at the end of the zip, so an extractor program
    // in front of it does not matter.
    archive_read_support_format_zip_seekable(a.get());
    archive_read_support_format_zip_streamable(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK) {
        result.error = QString::fromLocal8Bit(archive_error_string(a.get()));
        return result;
    }
    const QDir dir(folder);
    // Each wanted file goes to a new file beside its name first (never through a link already
    // sitting at the name); names already taken are not taken twice.
    std::map<QString, std::unique_ptr<CheckedWriter>> pending;
    archive_entry* entry = nullptr;
    int rc;
    bool failed = false;
    while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
        const QString path = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                  : archive_entry_pathname(entry));
        // Both separators are cut, so "a\b/F.DAT" becomes "F.DAT" and no path inside the archive
        // can lead out of the folder.
        const QString base = path.section(u'/', -1).section(u'\\', -1);
        const bool wanted = archive_entry_filetype(entry) == AE_IFREG && names.contains(base) && !pending.count(base) &&
                            (!archive_entry_size_is_set(entry) || archive_entry_size(entry) <= kMaxArchiveEntryBytes);
        if (!wanted) {
            if (archive_read_data_skip(a.get()) != ARCHIVE_OK) {
                failed = true;
                break;
            }
            continue;
        }
        auto out = std::make_unique<CheckedWriter>(dir.filePath(base));
        if (!out->open()) {
            result.error = out->errorString();
            failed = true;
            break;
        }
        qint64 total = 0;
        char buf[64 * 1024];
        la_ssize_t n;
        while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) {
            total += n;
            // Counted on the bytes really unpacked, since an entry may declare no size. Setting n
            // to -1 sends an overrun or a failed write down the same path as a read error.
            if (total > kMaxArchiveEntryBytes || !out->write(buf, n)) {
                n = -1;
                break;
            }
        }
        if (n < 0) {
            result.error = out->errorString();
            failed = true;
            break;
        }
        pending[base] = std::move(out);
    }
    if (!failed && rc != ARCHIVE_EOF)
        failed = true;
    if (failed) {
        if (result.error.isEmpty())
            result.error = QString::fromLocal8Bit(archive_error_string(a.get()) ? archive_error_string(a.get())
                                                                                : "damaged archive");
        for (auto& [name, f] : pending)
            f->cancel();
        return result;
    }
    // Each commit stands alone: if one fails the others stay written and listed, but ok is false.
    // A wanted name absent from the archive is no error, so callers compare the extracted list.
    for (auto& [name, f] : pending) {
        const WriteResult w = f->commit();
        if (w)
            result.extracted << name;
        else
            result.error = w.message;
    }
    result.ok = result.error.isEmpty();
    return result;
}

} // namespace qv::scr
