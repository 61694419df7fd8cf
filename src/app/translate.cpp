#include "app/translate.h"

namespace tk
{
namespace
{
// The catalogue is process-wide like gettext's bound domain; the language menu swaps it.
std::shared_ptr<const Catalogue> &current()
{
    static std::shared_ptr<const Catalogue> catalogue;
    return catalogue;
}
} // namespace

void setCatalogue(std::shared_ptr<const Catalogue> catalogue)
{
    current() = std::move(catalogue);
}

std::shared_ptr<const Catalogue> catalogue()
{
    return current();
}

QString tr(const QString &english)
{
    if (english.isEmpty() || !current())
        return english;
    const QString translated = current()->lookup(english.toUtf8());
    return translated.isNull() ? english : translated;
}

QString tr(const char *english)
{
    return tr(QString::fromUtf8(english));
}

} // namespace tk
