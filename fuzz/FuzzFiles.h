#pragma once
// Helpers of the local-file fuzz targets: one private folder per run for the files a target
// writes, whole-file writes and reads, and a check that stops the run with a message.
#include "platform/text/Sjis.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

// ASan options of targets that allocate much per input: no fill of new blocks and a small
// quarantine, which otherwise take most of the run (return them from __asan_default_options).
#define QV_FUZZ_ALLOCATION_HEAVY "max_malloc_fill_size=0:quarantine_size_mb=16:thread_local_quarantine_size_kb=64"

namespace qv::fuzz {

// Stops the run (libFuzzer keeps the input) when a promise of the parser does not hold.
inline void check(bool ok, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A folder of this process, in memory when /dev/shm is there; removed at exit.
inline const QString& workDir()
{
    static const QString dir = [] {
        QString base = qEnvironmentVariable("QV_FUZZ_TMP");
        if (base.isEmpty())
            base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString d = base + QStringLiteral("/qvfuzz-%1").arg(::getpid());
        QDir().mkpath(d);
        std::atexit([] { QDir(workDir()).removeRecursively(); });
        return d;
    }();
    return dir;
}

inline QString workFile(const QString& name) { return workDir() + u'/' + name; }

// Empties the folder (files a previous input left, such as kept copies).
inline void clearWorkDir()
{
    QDir dir(workDir());
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(f);
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
          "cannot write a work file");
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An input of the file targets: the first byte picks what is read, the rest is its content.
struct PickedInput {
    uint8_t pick = 0;
    QByteArray body;

    // Nothing for an empty input; otherwise the work folder is emptied for the new input.
    static std::optional<PickedInput> From(const uint8_t* data, size_t size)
    {
        if (size < 1)
            return std::nullopt;
        clearWorkDir();
        return PickedInput{data[0], QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))};
    }
};

// What a text keeps through the file's code page: the reference for texts written back.
inline QString throughSjis(const QString& text) { return fromSjis(toSjis(text)); }

} // namespace qv::fuzz
