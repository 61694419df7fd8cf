// GNU gettext MO catalogues (as msgfmt writes them): checked whole at load, then kept as
// the file's bytes with an index of its entries sorted by id. A translation is decoded
// when it is looked up, so loading costs no more than the check and the sort.
//
// The reader trusts nothing in the file: both byte orders are accepted, every offset and
// length is checked against the file's size, every string must end in its NUL, and a file
// larger than kMaxFileBytes is not read. A file that fails any check is no catalogue at
// all, so the program stays English rather than showing half a translation.
//
// Plural entries translate by their first form; entries with a context (id "ctx\x04text")
// are kept under that joined id. The header entry gives the character set of the
// translations (UTF-8 when it names none).
#pragma once

#include "app/translate.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class MoCatalogue : public tk::Catalogue
{
public:
    static constexpr qint64 kMaxFileBytes = qint64{16} * 1024 * 1024;

    // nullptr when the file is missing, unreadable, too large or malformed.
    static std::shared_ptr<const MoCatalogue> load(const QString &filePath);
    static std::shared_ptr<const MoCatalogue> fromBytes(const QByteArray &bytes);

    QString lookup(const QByteArray &msgid) const override;
    qsizetype size() const { return qsizetype(m_entries.size()); }

private:
    // Where an entry's id and (first form of its) translation lie in the file.
    struct Entry {
        quint32 idOffset;
        quint32 idLength;
        quint32 textOffset;
        quint32 textLength;
    };

    QByteArrayView id(const Entry &entry) const;

    QByteArray m_bytes;
    QByteArray m_charset;
    std::vector<Entry> m_entries; // one per id, sorted by id
};
