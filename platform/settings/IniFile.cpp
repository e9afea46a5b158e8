/*
 * Loads an ini file once, in the constructor, into a list of sections with their entries, and
 * answers lookups from that list. The typed readers go through value(), which uses find(); both
 * scan in file order without regard to case. Nothing changes the list after construction, so later
 * edits of the file are not seen.
 */
#include "platform/settings/IniFile.h"

#include "platform/text/Format.h"
#include "platform/text/TextFile.h"

namespace qv {

IniFile::IniFile(const QString& path) : path_(path)
{
    QStringList lines;
    const TextFileResult r = readSjisLines(path, lines);
    // A file that is there but cannot be read still counts as existing, though it yields no
    // sections.
    exists_ = r.code != TextFileResult::NotFound;
    if (!r)
        return;
    Section* current = nullptr;
    for (const QString& raw : std::as_const(lines)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // Text after the bracket is dropped, and a missing bracket takes the rest of the line:
            // "[Main] x" and "[Main" both give "Main".
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            current = nullptr;
            for (Section& s : sections_)
                if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                    current = &s; // a repeated section adds to the first one
            if (!current) {
                sections_.append(Section{name, {}});
                current = &sections_.last();
            }
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" and lines with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString val = line.mid(eq + 1).trimmed();
        // The size check keeps a lone quote character as it is. Blanks inside the quotes survive,
        // since the text is not trimmed again.
        if (val.size() >= 2 && (val.front() == u'"' || val.front() == u'\'') && val.back() == val.front())
            val = val.mid(1, val.size() - 2);
        bool seen = false;
        for (const auto& e : std::as_const(current->entries))
            seen = seen || e.first.compare(key, Qt::CaseInsensitive) == 0;
        if (!seen)
            current->entries.append({key, val});
    }
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    for (const Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Null means a missing key; "Key=" gives a pointer to an empty string, so ReadString then returns
// that and not def.
const QString* IniFile::value(const QString& section, const QString& ident) const
{
    const Section* s = find(section);
    if (!s)
        return nullptr;
    for (const auto& e : s->entries)
        if (e.first.compare(ident, Qt::CaseInsensitive) == 0)
            return &e.second;
    return nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    const QString* v = value(section, ident);
    return v ? *v : def;
}

int IniFile::ReadInteger(const QString& section, const QString& ident, int def) const
{
    const QString* v = value(section, ident);
    return v ? StrToIntDef(*v, def) : def;
}

bool IniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    // The default travels as 1 or 0, so text that is not a number also gives def, while "2" and
    // "-1" are true.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

bool IniFile::SectionExists(const QString& section) const { return find(section) != nullptr; }

bool IniFile::ValueExists(const QString& section, const QString& ident) const
{
    return value(section, ident) != nullptr;
}

QStringList IniFile::ReadSections() const
{
    QStringList names;
    for (const Section& s : sections_)
        names.append(s.name);
    return names;
}

QStringList IniFile::ReadSection(const QString& section) const
{
    QStringList names;
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            names.append(e.first);
    return names;
}

} // namespace qv
