// The per-user configuration file Config.ini. Every write reaches the disk at once
// (atomically); before a read the file is reloaded when its time stamp changed, so two
// running copies see each other's writes. A key given without a section belongs to the
// section "Application". A write that cannot reach the disk throws TkError; a file that
// cannot be read gives the defaults, and is then never overwritten.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <optional>

// A truth value as Config.ini writes it: "TRUE", "YES", "Y" / "FALSE", "NO", "N" in any
// case, empty as false, otherwise a decimal integer (non-zero is true); empty when it is
// none of these.
std::optional<bool> parseConfigBool(const QString &text);

class ConfigStore
{
public:
    // Config.ini under the user's configuration folder, "TKMobil Rarevavuzuve/Config.ini".
    static QString defaultPath();

    explicit ConfigStore(QString filePath = defaultPath());
    ~ConfigStore();
    ConfigStore(const ConfigStore &) = delete;
    ConfigStore &operator=(const ConfigStore &) = delete;

    QString filePath() const;

    QString readString(const QString &key, const QString &defaultValue = {}) const;
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // "TRUE", "YES", "Y" / "FALSE", "NO", "N" in any case, otherwise a decimal integer
    // (non-zero is true); a missing key gives the default.
    bool readBool(const QString &key, bool defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    int readInt(const QString &section, const QString &key, int defaultValue) const;
    // Changes whenever what the store holds may have changed: after a reload of a file that
    // changed on disk and after each write. Never 0. Like every read, it first looks at the
    // file, so a caller may keep a value it derived until the revision moves.
    std::uint64_t revision() const;

    void writeString(const QString &key, const QString &value);
    void writeString(const QString &section, const QString &key, const QString &value);
    // Written as "TRUE" or "FALSE".
    void writeBool(const QString &key, bool value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeInt(const QString &section, const QString &key, int value);
    // Several keys of one section in a single write, so the file never holds half of them.
    void writeValues(const QString &section, const QList<QPair<QString, QString>> &values);

private:
    struct Impl;
    Impl *m_impl;
};
