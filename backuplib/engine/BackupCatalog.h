#pragma once
// The registered documents the backup window copies: the nine kinds and their file names, the
// 85-byte catalogue entry, the local scan of a kind, the catalogue files of the file server's
// areas (QVback.dat, the sample area's QVback2.DAT) and the list operations on entries.
//
// Entries are fixed records, kept and written raw. Text fields are Shift-JIS, padded with blanks.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qv::backup {

inline constexpr int kKindCount = 9;
inline constexpr int kMaxGroups = 101; // sample groups kept per kind
inline constexpr int kEntrySize = 85;
inline constexpr int kGroupEntrySize = 37;
inline constexpr int32_t kCatalogueVersion = 114;

struct TFileKind {
    const char* Caption; // UTF-8
    const char* Prefix;
    const char* Extension; // with its dot
    int MaxFileNo;
    int Digits;
};

const TFileKind& FileKind(int kind);
QString KindCaption(int kind);

// The catalogue entry.
struct TQVFileRec {
    uint8_t Kind = 0;
    std::array<char, 32> FileName{};
    std::array<char, 32> Title{};
    std::array<char, 16> UpdateTime{};
    int32_t FileSize = 0;

    QString Name() const;      // without surrounding blanks
    QString TitleText() const; // without surrounding blanks
    QString Time() const;
    bool operator==(const TQVFileRec&) const = default;
};
using TQVFile = std::vector<TQVFileRec>;
using TQVFileLists = std::array<TQVFile, kKindCount>;

struct TQVCDRec {
    uint8_t Kind = 0;
    std::array<char, 32> GroupName{};
    int32_t FileCount = 0;
    QString Name() const;
};
// The sample area: groups per kind, and the files of group g of kind k at k * kMaxGroups + g.
struct TSampleCatalogue {
    std::array<std::vector<TQVCDRec>, kKindCount> Groups;
    std::vector<TQVFile> Files = std::vector<TQVFile>(size_t(kKindCount * kMaxGroups));
    const TQVFile& FilesOf(int kind, int group) const { return Files[size_t(kind * kMaxGroups + group)]; }
};

// The field receives the first n+1 bytes of the text (Shift-JIS), blanks after its end.
void setCharBytes(const QString& text, char* field, int n);
template <size_t N>
void SetChar(const QString& text, std::array<char, N>& field, int n = int(N) - 1)
{
    setCharBytes(text, field.data(), n);
}

TQVFileRec MakeEntry(int kind, const QString& name, const QString& title, const QString& time, int32_t size);
TQVFileRec EntryFromBytes(const char* bytes);
QByteArray EntryBytes(const TQVFileRec& e);

// Number text of a file name: the characters after the kind's prefix up to the first ".".
QString GetFileNum(int kind, const QString& name);
int GetFileNumInt(int kind, const QString& name);
// "[005]": the number with at least three digits, in brackets.
QString GetFileNumStr(int kind, const QString& name);
// prefix + number with the kind's digits + extension ("QVLIST05.COD").
QString FileNameOf(int kind, int number);
// A registered document of the kind in the data folder: the kind's pattern (letters of any case)
// and a number from 1 to its highest.
bool IsLocalFileName(int kind, const QString& name);
// A name taken from the server or a catalogue: the kind's exact pattern and number range. Only
// such names are ever used as local or remote paths.
bool IsServerFileName(int kind, const QString& name);

QString FormatFileTime(const QDateTime& t); // "yyyy/mm/dd hh:mm"

// The local list of a kind from the data folder, in the order of the folder; idle runs after
// each file.
TQVFile GetFileInfo(int kind, const QString& dataDir, const std::function<void()>& idle = {});
QString ReadQVJknHead(const QString& path);

// QVback.dat. A missing or empty file reads as nine empty lists; counts are clamped to what the
// file holds (a negative count is 0) and entries with a name outside their kind are dropped.
TQVFileLists ReadBackFile(const QString& path);
// Written through a temporary file: a failed write keeps the old catalogue. False on failure.
bool WriteBackFile(const QString& path, const TQVFileLists& lists);
TSampleCatalogue ReadBackFile2(const QString& path);

// List operations.
bool GetQVFileInfo(const QString& name, const TQVFile& list, TQVFileRec& entry);
void ChangeQVData2(const TQVFileRec& entry, TQVFile& list);
void ChangeQVData(const TQVFile& entries, TQVFile& list);
// Rebuilds the catalogue list in the order of the listed entries, keeping the titles and times
// of entries with the same name and size; true when it changed.
bool CheckQVData(const TQVFile& listed, TQVFile& catalogue);
// Registration numbers 1..max of the kind that no entry of the list uses, as decimal texts.
QStringList SetFreeNumList(const TQVFile& list, int kind);

// One item of a server's detailed listing.
struct TListedItem {
    QString Name;
    bool IsFolder = false;
    QDateTime Time;
    qint64 Size = 0;
};
// Unix "ls -l" and MS-DOS listing lines; lines it cannot read are skipped.
std::vector<TListedItem> ParseListing(const QByteArray& listing);
// The listed entries per kind (files of a kind's exact pattern and range only, titles unknown).
TQVFileLists ListedEntries(const std::vector<TListedItem>& items);

} // namespace qv::backup
