#include "app/config_store.h"

#include "app/app_log.h"
#include "app/ini_file.h"
#include "app/tk_error.h"
#include "app/translate.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <optional>
#include <sys/stat.h>

namespace
{

const QString kDefaultSection = QStringLiteral("Application");
// Far above any real Config.ini; keeps a stray huge file from being read into memory.
constexpr qint64 kMaxConfigBytes = qint64{4} * 1024 * 1024;

// What tells us the file changed. Time stamps alone have a granularity that can hide two
// writes in a row, and an atomic replace by another copy always brings a new inode.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

} // namespace

std::optional<bool> parseConfigBool(const QString &text)
{
    const QString word = text.trimmed().toUpper();
    if (word == u"TRUE" || word == u"YES" || word == u"Y")
        return true;
    if (word == u"FALSE" || word == u"NO" || word == u"N")
        return false;
    if (word.isEmpty())
        return false;
    bool ok = false;
    const qlonglong number = word.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number != 0;
}

struct ConfigStore::Impl {
    QString path;
    IniFile ini;
    FileStamp loaded;
    bool loadedOnce = false;
    std::uint64_t revision = 0;
    // Set when the file exists but could not be read: writing would destroy it.
    bool unreadable = false;

    void refresh()
    {
        const FileStamp now = stampOf(path);
        if (loadedOnce && now == loaded)
            return;
        loadedOnce = true;
        loaded = now;
        ++revision;
        unreadable = false;
        if (!now.exists) {
            ini = {};
            return;
        }
        try {
            ini = IniFile::load(path, kMaxConfigBytes);
        } catch (const TkError &e) {
            qCWarning(lcApp) << "configuration not read:" << e.message();
            ini = {};
            unreadable = true;
        }
    }

    void save()
    {
        const QString shown = QDir::toNativeSeparators(path);
        if (unreadable)
            throw TkError(tk::tr("The settings file %1 cannot be read, so it is not overwritten.")
                              .arg(shown));
        const QFileInfo info(path);
        QSaveFile file(path);
        if (!QDir().mkpath(info.absolutePath()) || !file.open(QIODevice::WriteOnly))
            throw TkError(tk::tr("The settings cannot be saved to %1.").arg(shown));
        file.write(ini.toBytes());
        if (!file.commit())
            throw TkError(tk::tr("The settings cannot be saved to %1.").arg(shown));
        loaded = stampOf(path);
        ++revision;
    }
};

QString ConfigStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/TKMobil Rarevavuzuve/Config.ini");
}

ConfigStore::ConfigStore(QString filePath) : m_impl(new Impl{std::move(filePath), {}, {}}) {}

ConfigStore::~ConfigStore()
{
    delete m_impl;
}

QString ConfigStore::filePath() const
{
    return m_impl->path;
}

QString ConfigStore::readString(const QString &key, const QString &defaultValue) const
{
    return readString(kDefaultSection, key, defaultValue);
}

QString ConfigStore::readString(const QString &section, const QString &key,
                                const QString &defaultValue) const
{
    m_impl->refresh();
    if (!m_impl->ini.contains(section, key))
        return defaultValue;
    return m_impl->ini.value(section, key);
}

bool ConfigStore::readBool(const QString &key, bool defaultValue) const
{
    return readBool(kDefaultSection, key, defaultValue);
}

bool ConfigStore::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    m_impl->refresh();
    if (!m_impl->ini.contains(section, key))
        return defaultValue;
    // Text that is neither a word nor a number has no sound meaning: keep the default.
    return parseConfigBool(m_impl->ini.value(section, key)).value_or(defaultValue);
}

int ConfigStore::readInt(const QString &section, const QString &key, int defaultValue) const
{
    m_impl->refresh();
    bool ok = false;
    const int number = m_impl->ini.value(section, key).trimmed().toInt(&ok, 10);
    return ok ? number : defaultValue;
}

std::uint64_t ConfigStore::revision() const
{
    m_impl->refresh();
    return m_impl->revision;
}

void ConfigStore::writeString(const QString &key, const QString &value)
{
    writeString(kDefaultSection, key, value);
}

void ConfigStore::writeString(const QString &section, const QString &key, const QString &value)
{
    writeValues(section, {{key, value}});
}

void ConfigStore::writeBool(const QString &key, bool value)
{
    writeBool(kDefaultSection, key, value);
}

void ConfigStore::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void ConfigStore::writeInt(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void ConfigStore::writeValues(const QString &section, const QList<QPair<QString, QString>> &values)
{
    // Start from what is on disk now, so another copy's writes are kept.
    m_impl->refresh();
    IniFile edited = m_impl->ini;
    for (const auto &[key, value] : values)
        edited.setValue(section, key, value);
    std::swap(m_impl->ini, edited);
    try {
        m_impl->save();
    } catch (...) {
        // The store mirrors the disk: a write that failed did not happen.
        std::swap(m_impl->ini, edited);
        throw;
    }
}
