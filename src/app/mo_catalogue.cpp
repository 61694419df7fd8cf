#include "app/mo_catalogue.h"

#include "app/app_log.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>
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

    // The string described by the (length, offset) pair at descriptor; it must lie inside
    // the file and be followed by its NUL.
    std::optional<QByteArray> string(quint64 descriptor) const
    {
        const auto length = word(descriptor);
        const auto offset = word(descriptor + 4);
        if (!length || !offset)
            return std::nullopt;
        // 64-bit sums: 32-bit values cannot overflow them.
        const quint64 end = quint64(*offset) + *length;
        if (end >= quint64(m_bytes.size()) || m_bytes.at(qsizetype(end)) != '\0')
            return std::nullopt;
        return QByteArray(m_bytes.constData() + *offset, qsizetype(*length));
    }

private:
    const QByteArray &m_bytes;
    bool m_bigEndian = false;
};

// First form of a plural entry: the text up to the first NUL inside it.
QByteArray firstForm(const QByteArray &text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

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
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcApp) << "no catalogue" << filePath;
        return nullptr;
    }
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        qCWarning(lcApp) << "catalogue too large:" << filePath;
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

    std::vector<std::pair<QByteArray, QByteArray>> entries;
    entries.reserve(*count);
    for (quint64 i = 0; i < *count; ++i) {
        auto id = reader.string(*originals + i * 8);
        auto text = reader.string(*translations + i * 8);
        if (!id || !text)
            return nullptr;
        entries.emplace_back(firstForm(*id), firstForm(*text));
    }

    QByteArray charset = "UTF-8";
    for (const auto &[id, text] : entries) {
        if (id.isEmpty() && !charsetOf(text).isEmpty())
            charset = charsetOf(text);
    }
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return nullptr;

    auto catalogue = std::make_shared<MoCatalogue>();
    for (const auto &[id, text] : entries) {
        // The header has the empty id; an empty translation means "not translated".
        if (id.isEmpty() || text.isEmpty() || catalogue->m_translations.contains(id))
            continue;
        catalogue->m_translations.insert(id, decoder.decode(text));
    }
    return catalogue;
}

QString MoCatalogue::lookup(const QByteArray &msgid) const
{
    return m_translations.value(msgid);
}
