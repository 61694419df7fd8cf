#include "app/mo_catalogue.h"

#include "app/app_log.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <optional>
#include <vector>

namespace
{

constexpr quint32 kMagic = 0x950412de;
constexpr qsizetype kHeaderBytes = 28;

class MoReader
{
public:
    explicit MoReader(const QByteArray &bytes) : m_bytes(bytes) {}

    // Reads the 32-bit word at offset in the file's byte order; none past the end.
    std::optional<quint32> word(quint64 offset) const
    {
        if (offset + 4 > quint64(m_bytes.size()))
            return std::nullopt;
        const uchar *p = reinterpret_cast<const uchar *>(m_bytes.constData()) + offset;
        return m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }

    bool readMagic()
    {
        if (m_bytes.size() < kHeaderBytes)
            return false;
        const uchar *p = reinterpret_cast<const uchar *>(m_bytes.constData());
        if (qFromLittleEndian<quint32>(p) == kMagic)
            m_bigEndian = false;
        else if (qFromBigEndian<quint32>(p) == kMagic)
            m_bigEndian = true;
        else
            return false;
        return true;
    }

    // Where the string described by the (length, offset) pair at descriptor lies; it must
    // lie inside the file and be followed by its NUL. Plural entries end at their first
    // form (the text up to the first NUL inside it).
    std::optional<std::pair<quint32, quint32>> string(quint64 descriptor) const
    {
        const auto length = word(descriptor);
        const auto offset = word(descriptor + 4);
        if (!length || !offset)
            return std::nullopt;
        // 64-bit sums: 32-bit values cannot overflow them.
        const quint64 end = quint64(*offset) + *length;
        if (end >= quint64(m_bytes.size()) || m_bytes.at(qsizetype(end)) != '\0')
            return std::nullopt;
        const char *text = m_bytes.constData() + *offset;
        const auto first = quint32(qstrnlen(text, *length));
        return std::make_pair(*offset, first);
    }

private:
    const QByteArray &m_bytes;
    bool m_bigEndian = false;
};

QByteArray charsetOf(const QByteArray &header)
{
    for (const QByteArray &line : header.split('\n')) {
        if (!line.toLower().startsWith("content-type:"))
            continue;
        const qsizetype at = line.toLower().indexOf("charset=");
        if (at >= 0)
            return line.mid(at + 8).trimmed();
    }
    return {};
}

} // namespace

std::shared_ptr<const MoCatalogue> MoCatalogue::load(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCDebug(lcApp) << "no catalogue" << filePath;
        return nullptr;
    }
    const qint64 size = file.size();
    if (size > kMaxFileBytes) {
        qCWarning(lcApp) << "catalogue too large:" << filePath;
        return nullptr;
    }
    // Read at its size into a buffer of that size, which the catalogue keeps; a file that
    // is shorter than it says is no catalogue.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (file.read(bytes.data(), size) != size) {
        qCWarning(lcApp) << "catalogue unreadable:" << filePath;
        return nullptr;
    }
    auto catalogue = fromBytes(bytes);
    if (!catalogue)
        qCWarning(lcApp) << "not a valid catalogue:" << filePath;
    return catalogue;
}

std::shared_ptr<const MoCatalogue> MoCatalogue::fromBytes(const QByteArray &bytes)
{
    MoReader reader(bytes);
    if (!reader.readMagic())
        return nullptr;
    const auto revision = reader.word(4);
    const auto count = reader.word(8);
    const auto originals = reader.word(12);
    const auto translations = reader.word(16);
    // Only the major revision changes the layout; minor 1 adds tables we do not need.
    if (!revision || (*revision >> 16) != 0 || !count || !originals || !translations)
        return nullptr;
    // Both tables must fit before any entry is read, so a huge count fails at once.
    const quint64 tableBytes = quint64(*count) * 8;
    if (*originals + tableBytes > quint64(bytes.size()) ||
        *translations + tableBytes > quint64(bytes.size()))
        return nullptr;

    auto catalogue = std::make_shared<MoCatalogue>();
    catalogue->m_bytes = bytes;
    catalogue->m_charset = "UTF-8";
    std::vector<Entry> &entries = catalogue->m_entries;
    entries.reserve(*count);
    for (quint64 i = 0; i < *count; ++i) {
        const auto id = reader.string(*originals + i * 8);
        const auto text = reader.string(*translations + i * 8);
        if (!id || !text)
            return nullptr;
        const Entry entry{id->first, id->second, text->first, text->second};
        if (entry.idLength == 0) {
            // The header has the empty id.
            const QByteArray charset =
                charsetOf(QByteArray(bytes.constData() + entry.textOffset, entry.textLength));
            if (!charset.isEmpty())
                catalogue->m_charset = charset;
        } else if (entry.textLength > 0) {
            // An empty translation means "not translated".
            entries.push_back(entry);
        }
    }
    if (!QStringDecoder(catalogue->m_charset.constData()).isValid())
        return nullptr;

    // By id; of entries with the same id the first in the file counts.
    const auto byId = [&catalogue](const Entry &a, const Entry &b) {
        return catalogue->id(a) < catalogue->id(b);
    };
    std::stable_sort(entries.begin(), entries.end(), byId);
    const auto sameId = [&catalogue](const Entry &a, const Entry &b) {
        return catalogue->id(a) == catalogue->id(b);
    };
    entries.erase(std::unique(entries.begin(), entries.end(), sameId), entries.end());
    return catalogue;
}

QByteArrayView MoCatalogue::id(const Entry &entry) const
{
    return {m_bytes.constData() + entry.idOffset, qsizetype(entry.idLength)};
}

QString MoCatalogue::lookup(const QByteArray &msgid) const
{
    const auto found = std::lower_bound(
        m_entries.begin(), m_entries.end(), QByteArrayView(msgid),
        [this](const Entry &entry, QByteArrayView wanted) { return id(entry) < wanted; });
    if (found == m_entries.end() || id(*found) != QByteArrayView(msgid))
        return {};
    const char *text = m_bytes.constData() + found->textOffset;
    const auto length = qsizetype(found->textLength);
    if (m_charset.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(text, length);
    QStringDecoder decoder(m_charset.constData(), QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(text, length));
}
