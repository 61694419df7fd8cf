#include "app/ini_file.h"

#include "app/tk_error.h"
#include "app/translate.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace
{

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString folded(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

QString shownPath(const QString &filePath)
{
    return QDir::toNativeSeparators(filePath);
}

QString cut(QString text, qsizetype maxChars)
{
    if (maxChars < 0 || text.size() <= maxChars)
        return text;
    qsizetype n = maxChars;
    // Never leave half of a surrogate pair behind.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    text.truncate(n);
    return text;
}

void checkName(const QString &name)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('=')) ||
        name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')) ||
        name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
        throw TkError(tk::tr("\"%1\" cannot be used as a name in a settings file.").arg(name));
}

} // namespace

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile ini;
    QByteArray text = bytes;
    if (text.startsWith(kUtf8Bom)) {
        ini.m_utf8Bom = true;
        text.remove(0, kUtf8Bom.size());
    }
    if (text.contains("\r\n"))
        ini.m_lineBreak = "\r\n";
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty())
        return ini;
    for (const QByteArray &raw : text.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        ini.m_lines.push_back(parseLine(line));
    }
    return ini;
}

IniFile IniFile::load(const QString &filePath, qint64 maxBytes)
{
    QFile file(filePath);
    if (!file.exists())
        throw TkError(tk::tr("The file %1 does not exist.").arg(shownPath(filePath)));
    if (!file.open(QIODevice::ReadOnly))
        throw TkError(tk::tr("The file %1 cannot be read.").arg(shownPath(filePath)));
    // Read one byte more than allowed: the size on disk may change, or be unknown.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw TkError(tk::tr("The file %1 cannot be read.").arg(shownPath(filePath)));
    if (bytes.size() > maxBytes)
        throw TkError(tk::tr("The file %1 is too large.").arg(shownPath(filePath)));
    return fromBytes(bytes);
}

IniFile IniFile::loadIfPresent(const QString &filePath, qint64 maxBytes)
{
    if (!QFile::exists(filePath))
        return {};
    return load(filePath, maxBytes);
}

IniFile::Line IniFile::parseLine(const QByteArray &text)
{
    Line line;
    line.text = text;
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';'))
        return line;
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        line.kind = Kind::Section;
        line.name = folded(decode(trimmed.mid(1, close < 0 ? -1 : close - 1)));
        return line;
    }
    const qsizetype equals = trimmed.indexOf('=');
    if (equals <= 0)
        return line;
    line.kind = Kind::Key;
    line.name = folded(decode(trimmed.left(equals)));
    line.value = trimmed.mid(equals + 1).trimmed();
    return line;
}

IniFile::Line IniFile::keyLine(const QByteArray &name, const QString &value)
{
    return parseLine(name + '=' + value.toUtf8());
}

qsizetype IniFile::findSection(const QString &section) const
{
    const QString wanted = folded(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && m_lines[i].name == wanted)
            return qsizetype(i);
    }
    return -1;
}

qsizetype IniFile::findKey(const QString &section, const QString &key) const
{
    const qsizetype start = findSection(section);
    if (start < 0)
        return -1;
    const QString wanted = folded(key);
    for (size_t i = size_t(start) + 1; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section)
            break;
        if (m_lines[i].kind == Kind::Key && m_lines[i].name == wanted)
            return qsizetype(i);
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QByteArray IniFile::rawValue(const QString &section, const QString &key) const
{
    const qsizetype i = findKey(section, key);
    return i < 0 ? QByteArray() : m_lines[size_t(i)].value;
}

QString IniFile::value(const QString &section, const QString &key, qsizetype maxChars) const
{
    return cut(decode(rawValue(section, key)), maxChars);
}

QString IniFile::profileString(const QString &section, const QString &key) const
{
    QByteArray raw = rawValue(section, key);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.mid(1, raw.size() - 2);
    return cut(decode(raw), kProfileValueMax);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    checkName(section);
    checkName(key);
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw TkError(tk::tr("A value with a line break cannot be stored in a settings file."));

    const qsizetype existing = findKey(section, key);
    if (existing >= 0) {
        Line &line = m_lines[size_t(existing)];
        // Keep the key as the file spells it.
        const QByteArray name = line.text.left(line.text.indexOf('=')).trimmed();
        line = keyLine(name, value);
        return;
    }
    const qsizetype start = findSection(section);
    if (start < 0) {
        if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
            m_lines.push_back(parseLine({}));
        m_lines.push_back(parseLine('[' + section.trimmed().toUtf8() + ']'));
        m_lines.push_back(keyLine(key.trimmed().toUtf8(), value));
        return;
    }
    // After the last non-blank line of the section, so blank separators stay below it.
    size_t insertAt = size_t(start) + 1;
    for (size_t i = insertAt; i < m_lines.size() && m_lines[i].kind != Kind::Section; ++i) {
        if (!m_lines[i].text.trimmed().isEmpty())
            insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + qsizetype(insertAt), keyLine(key.trimmed().toUtf8(), value));
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes;
    if (m_utf8Bom)
        bytes += kUtf8Bom;
    for (const Line &line : m_lines)
        bytes += line.text + m_lineBreak;
    return bytes;
}

QString IniFile::decode(const QByteArray &bytes)
{
    // The file's byte-order mark is gone by now; one at the start of a value is part of it.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder ansi("windows-1252");
    if (ansi.isValid())
        return ansi.decode(bytes);
    return QString::fromLatin1(bytes);
}
