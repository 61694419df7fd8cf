// Translation of user-facing texts. Message ids are the English texts exactly as the
// windows show them; a text without an entry, or every text while no catalogue is
// installed, stays English.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace tk
{

class Catalogue
{
public:
    virtual ~Catalogue() = default;
    // The translation of msgid (UTF-8), or a null QString when there is none.
    virtual QString lookup(const QByteArray &msgid) const = 0;
};

// Installs the catalogue of the current language (nullptr: English).
void setCatalogue(std::shared_ptr<const Catalogue> catalogue);
// The catalogue installed now (nullptr: English).
std::shared_ptr<const Catalogue> catalogue();

// The text in the user's language.
QString tr(const char *english);
QString tr(const QString &english);

} // namespace tk
