#pragma once
// The news reader's small shared routines: the TAB-field splitter that reads every answer of
// the news service, the list's date texts and category names, waiting with events served, file
// deletion by mask and the checks for names that go into the data folder.

#include <QString>

#include <functional>

namespace qv::reader {

// Field n (from 0) of a TAB-separated line: empty when the line has fewer than n TABs; one
// trailing CR, then one trailing LF, is removed from the field.
QString TabField(const QString& line, int n);

// kind 0: YYYYMMDD as yy/mm/dd; kind 1: hhmmss as hh:nn; kind 2: the category name; else empty.
QString ListDateText(int kind, int value);

// News categories 0-12 and disclosure categories 20-28; empty for any other number.
QString CategoryName(int category);

// The market names (0-6) and section marks (0-14) of the code list.
QString MarketName(int market);
QString SectionMark(int section);

// Serves events until ms have passed or stop() says so (stop may be empty).
void WaitPumping(int ms, const std::function<bool()>& stop);
// Serves events until done() or stop() holds, at most maxMs (negative: no limit). True when done.
bool PumpUntil(const std::function<bool()>& done, const std::function<bool()>& stop, int maxMs);

// Deletes the plain files of folder whose names match the wildcard mask ("dc_*.pdf").
int DeleteMatchingFiles(const QString& folder, const QString& mask);

// A name that may become a file of the data folder: [A-Za-z0-9._-] only, not "." or "..",
// at most 64 characters.
bool IsPlainFileName(const QString& name);

// Decimal text read as Delphi's StrToInt does (blanks around allowed); false when not a number.
bool ReadInt(const QString& text, int& value);

} // namespace qv::reader
