// INI text files read with the usual profile-file rules: "[section]" headers, "key=value"
// lines, blanks around names and values ignored, ';' lines are comments, section
// and key names compared without regard to case, the first of duplicate sections or keys
// wins, and a missing file, section or key reads as empty text.
//
// Values are kept as the file's bytes. Decoded, they are UTF-8 when valid and Windows-1252
// otherwise (files written by older tools in the ANSI code page).
//
// The document can also be edited in place: setValue() changes one line or adds it, and
// toBytes() gives back every other line (comments, unknown sections) exactly as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class IniFile
{
public:
    // Limit of one value read through the profile functions.
    static constexpr qsizetype kProfileValueMax = 2047;
    static constexpr qint64 kDefaultMaxBytes = qint64{1024} * 1024;

    IniFile() = default;
    static IniFile fromBytes(const QByteArray &bytes);
    // Throws TkError when the file is missing, cannot be read or is larger than maxBytes.
    static IniFile load(const QString &filePath, qint64 maxBytes = kDefaultMaxBytes);
    // As load(), but a missing file gives an empty document.
    static IniFile loadIfPresent(const QString &filePath, qint64 maxBytes = kDefaultMaxBytes);

    bool contains(const QString &section, const QString &key) const;
    // The value's bytes with surrounding blanks removed; empty when missing.
    QByteArray rawValue(const QString &section, const QString &key) const;
    // The decoded value, cut to maxChars characters when maxChars >= 0; empty when missing.
    QString value(const QString &section, const QString &key, qsizetype maxChars = -1) const;
    // As value(), with a matching pair of surrounding quotes removed and cut to 2047
    // characters, the way the system's profile functions hand values out.
    QString profileString(const QString &section, const QString &key) const;

    // Replaces the first matching key line, or adds the key at the end of its section (the
    // section at the end of the document when missing). Values are written as UTF-8.
    // Throws TkError for names or values that would break the line structure.
    void setValue(const QString &section, const QString &key, const QString &value);
    QByteArray toBytes() const;

    // UTF-8 when valid, else Windows-1252.
    static QString decode(const QByteArray &bytes);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        Kind kind = Kind::Other;
        QByteArray text;  // the line as in the file, without its line break
        QString name;     // case-folded section or key name
        QByteArray value; // key lines only
    };

    static Line parseLine(const QByteArray &text);
    static Line keyLine(const QByteArray &name, const QString &value);
    qsizetype findSection(const QString &section) const;
    qsizetype findKey(const QString &section, const QString &key) const;

    std::vector<Line> m_lines;
    QByteArray m_lineBreak = "\n";
    bool m_utf8Bom = false;
};
