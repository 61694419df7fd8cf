// Prints what the shell's hot paths cost: a configuration read as the idle-time enable
// rules do it (a stat of Config.ini and a lookup), a write, a catalogue lookup, and the
// load of a large catalogue.
#include "app/config_store.h"
#include "app/mo_catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace
{

// Runs f with the loop index as its argument and returns the mean time per call in microseconds.
// For example, 100000 calls taking 25 000 000 ns give 25e6 / 1000 / 100000 = 0.25 us. The call
// count must be above zero.
template <typename F> double microsecondsPerCall(int calls, F &&f)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        f(i);
    return double(timer.nsecsElapsed()) / 1000.0 / calls;
}

// Writes a PO source with a header entry (an empty msgid carrying the UTF-8 charset) and one
// numbered msgid/msgstr pair per entry. It compiles the source with the external msgfmt tool and
// returns the compiled file's bytes.
QByteArray largeCatalogue(const QTemporaryDir &dir, int entries)
{
    QFile po(dir.filePath("big.po"));
    po.open(QIODevice::WriteOnly);
    po.write("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n");
    for (int i = 0; i < entries; ++i)
        po.write(QStringLiteral("msgid \"Message number %1 of the program\"\nmsgstr "
                                "\"Meldung Nummer %1 des Programms\"\n")
                     .arg(i)
                     .toUtf8());
    po.close();
    // Both file names are fixed, so each call overwrites the catalogue of the call before.
    QProcess::execute("msgfmt", {"-o", dir.filePath("big.mo"), po.fileName()});
    QFile mo(dir.filePath("big.mo"));
    mo.open(QIODevice::ReadOnly);
    return mo.readAll();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ConfigStore store(dir.filePath("Config.ini"));
    // Twenty further keys mean each lookup searches a file of more than one entry.
    for (int i = 0; i < 20; ++i)
        store.writeString(QStringLiteral("Key%1").arg(i), QStringLiteral("value %1").arg(i));
    store.writeBool("Flash_Explicit", true);

    // Being volatile, the sink keeps the compiler from dropping the timed calls, whose results are
    // otherwise unused.
    volatile bool sink = false;
    std::printf(
        "config readBool (unchanged file): %.2f us\n",
        microsecondsPerCall(100000, [&](int) { sink = store.readBool("Flash_Explicit", false); }));
    std::printf(
        "config writeString (atomic replace, synced to disk): %.1f us\n",
        microsecondsPerCall(500, [&](int i) { store.writeString("Counter", QString::number(i)); }));
    // Every write through store changes the file, so each read through this second copy must
    // notice the change and reload; the loop times the write and the reload together.
    ConfigStore other(dir.filePath("Config.ini"));
    std::printf("config write by one copy, then read by another (reload): %.1f us\n",
                microsecondsPerCall(500, [&](int i) {
                    store.writeString("Counter", QString::number(i));
                    sink = other.readBool("Flash_Explicit", false);
                }));

    for (const int entries : {300, 100000}) {
        const QByteArray bytes = largeCatalogue(dir, entries);
        QElapsedTimer timer;
        timer.start();
        const auto catalogue = MoCatalogue::fromBytes(bytes);
        // Converts nanoseconds to milliseconds for the load alone, before any lookup.
        const double loadMs = double(timer.nsecsElapsed()) / 1e6;
        // The middle entry, e.g. "Message number 50000 of the program" for 100000 entries, which
        // matches a msgid that largeCatalogue wrote.
        const QByteArray id =
            QStringLiteral("Message number %1 of the program").arg(entries / 2).toUtf8();
        const double lookupUs =
            microsecondsPerCall(100000, [&](int) { sink = catalogue->lookup(id).isEmpty(); });
        std::printf("catalogue of %d entries (%lld bytes): load %.2f ms, lookup %.3f us\n", entries,
                    qint64(bytes.size()), loadMs, lookupUs);
    }
    return 0;
}
