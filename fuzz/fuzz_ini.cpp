// The INI reader behind Config.ini, the version file and the firmware information files:
// read, look up, edit and write back arbitrary bytes.
#include "app/config_store.h"
#include "app/ini_file.h"
#include "app/tk_error.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    IniFile ini = IniFile::fromBytes(bytes);
    const QString section = QStringLiteral("Application");
    const QString key = QStringLiteral("Language");
    parseConfigBool(ini.value(section, key));
    ini.profileString(QStringLiteral("info"), QStringLiteral("FileStamp"));
    ini.value(QStringLiteral("eeprom"), QStringLiteral("MinFirmware"), 8);
    // An edit must read back as written, whatever the rest of the file holds.
    const QString written = QString::fromUtf8(bytes.left(16)).simplified();
    try {
        ini.setValue(section, key, written);
    } catch (const TkError &) {
        return 0; // a value that would break the line structure is refused
    }
    if (IniFile::fromBytes(ini.toBytes()).value(section, key) != written)
        __builtin_trap();
    return 0;
}
