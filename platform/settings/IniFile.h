#pragma once
// Read-only ini files (QVdebug.ini, "<program>.ini") with the class library's TIniFile rules:
// CP932 text, section and key names matched without regard to case, blanks around names and
// values ignored, a value enclosed in matching quotes loses them, lines starting with ';' are
// comments, and the first occurrence of a section or key wins.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qv {

class IniFile {
public:
    // Reads the file at once; a missing or unreadable file behaves as an empty one.
    explicit IniFile(const QString& path);

    bool exists() const { return exists_; }
    QString fileName() const { return path_; }

    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    // The value as an integer (decimal, or hexadecimal with "0x" or "$"); def when missing or
    // not a number.
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    // ReadInteger(...) != 0.
    bool ReadBool(const QString& section, const QString& ident, bool def) const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    QStringList ReadSections() const;
    // Key names of a section, in file order.
    QStringList ReadSection(const QString& section) const;

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    const Section* find(const QString& section) const;
    const QString* value(const QString& section, const QString& ident) const;

    QString path_;
    bool exists_ = false;
    QList<Section> sections_;
};

} // namespace qv
