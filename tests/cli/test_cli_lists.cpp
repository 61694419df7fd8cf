// The list commands of tkmobil-cli against simulated receivers: get, put, copy and the
// backups, with the exact bytes each receiver received.
#include "cli_fixture.h"
#include "cli_samples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using cli_samples::backups;
using cli_samples::bytes;
using cli_samples::jsonOf;
using cli_samples::sampleRecords;
using tksim::DeviceSimulator;
using tksim::Fault;

// --- Lists ----------------------------------------------------------------------------

TEST_F(CliTest, ListGetThenPut_LeavesTheReceiverByteForByteAsItWas)
{
    // sampleRecords() holds three records, as the "Write the 3 transmitters" question in the
    // backup test shows.
    DeviceSimulator &sim = device(deRX8);
    sim.setRecords(sampleRecords());
    const QString file = m_dir.path() + "/list.json";
    // With -o the list goes to a file; the receiver gets only the identification and the list read
    // *r.
    const CliResult get = run({"list", "get", "-o", file, "--port", port()});
    ASSERT_EQ(get.exitCode, 0) << get;
    EXPECT_EQ(received(sim), "*D*V*r");
    // Cleared so that the put's bytes are checked on their own.
    sim.clearReceived();

    const CliResult put = run({"list", "put", file, "--yes", "--port", port()});
    ASSERT_EQ(put.exitCode, 0) << put;
    EXPECT_EQ(sim.records(), sampleRecords());
    // Put first reads the current list for the backup, then sends *s with the count 3 and the
    // record size 33, then every record as stored; the read-back test's 33 + 10 offset points at
    // the second record's name.
    QByteArray expected = "*D*V*r*s" + bytes({3, 33});
    for (const QByteArray &record : sampleRecords())
        expected += record;
    EXPECT_EQ(received(sim), expected + "*r"); // read back
    // The one backup holds the list that was read before the write.
    EXPECT_EQ(backups(documents()).size(), 1);
    EXPECT_TRUE(put.err.contains("previous list is saved in")) << put;
}

TEST_F(CliTest, ListGetToStandardOutput_IsTheListFile)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setRecords(sampleRecords());
    // Without -o the list file goes to standard output.
    const CliResult r = run({"list", "get", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.startsWith("{\"SuperviserID\":\"\",\"UserID\":\"\",\"Info\":")) << r;
    // Windows-1252, as every list file.
    EXPECT_TRUE(r.out.contains("{\"Name\":\"K\xFC"
                               "che\",\"ID\":\"A0B1C2D3E4:F506:0708:09\"}"))
        << r;
}

TEST_F(CliTest, ListPutDryRun_ShowsTheChangesAndWritesNothing)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setRecords(sampleRecords());
    const QString file = m_dir.path() + "/new.json";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Against the sample list the dry run reports Garage added, the Küche entry removed and Hall
    // renamed; the third entry gives no line.
    out.write(R"({"Transmitters":[{"Name":"Hallway","ID":"0102030405:0607:0809:0a"},)"
              R"({"Name":"Garage","ID":"1111111111:1111:1111:11"},)"
              R"({"Name":"Fifteen chars!!","ID":"0909090909:0909:0909:09"}]})");
    out.close();
    const CliResult r = run({"list", "put", file, "--dry-run", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    // The dry run prints UTF-8 (\xC3\xBC), unlike the list file's Windows-1252 byte, with + for
    // added, - for removed and ~ for renamed IDs.
    EXPECT_EQ(r.out, "+ 1111111111:1111:1111:11  Garage\n"
                     "- A0B1C2D3E4:F506:0708:09  K\xC3\xBC"
                     "che\n"
                     "~ 0102030405:0607:0809:0a  Hall -> Hallway\n");
    // Only the read used for comparing: no *s and no backup.
    EXPECT_EQ(received(sim), "*D*V*r");
    EXPECT_TRUE(backups(documents()).isEmpty());
}

// Each case is a file's content and a text that stderr must contain.
struct BadFileCase {
    const char *name;
    QByteArray content;
    const char *message;
};

class CliBadFileTest : public CliTest, public ::testing::WithParamInterface<BadFileCase>
{
};

TEST_P(CliBadFileTest, BadListFile_ExitFourAndNothingSent)
{
    DeviceSimulator &sim = device(deRX8);
    const QString file = m_dir.path() + "/bad.json";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(GetParam().content);
    out.close();
    const CliResult r = run({"list", "put", file, "--yes", "--port", port()});
    EXPECT_EQ(r.exitCode, 4) << r;
    EXPECT_TRUE(r.err.contains(GetParam().message)) << r;
    // Nothing at all is sent: the file is checked before the receiver is even identified.
    EXPECT_TRUE(received(sim).isEmpty());
}

// Builds count entries that all share one name and ID; 255 of them get as far as the write in the
// unplug test, so duplicate IDs are not refused by the file checks.
QByteArray manyEntries(int count)
{
    QByteArray text = R"({"Transmitters":[)";
    for (int i = 0; i < count; ++i)
        text += QByteArray(i ? "," : "") + R"({"Name":"T","ID":"0000000000:0000:0000:00"})";
    return text + "]}";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliBadFileTest,
    ::testing::Values(
        BadFileCase{"NotJson", "{\"Transmitters\":[", "is not valid JSON"},
        BadFileCase{"BadId", R"({"Transmitters":[{"Name":"Hall","ID":"zz"}]})",
                    "not a valid transmitter ID"},
        BadFileCase{"Unmappable",
                    R"({"Transmitters":[{"Name":"Hall \u4e2d","ID":"0000000000:0000:0000:00"}]})",
                    "a character that a receiver cannot store"},
        BadFileCase{"TooMany", manyEntries(256), "at most 255 transmitters"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CliTest, MissingListFile_ExitFourAndNothingSent)
{
    DeviceSimulator &sim = device(deRX8);
    const CliResult r =
        run({"list", "put", m_dir.path() + "/none.json", "--yes", "--port", port()});
    // The file does not exist: exit 4 and no bytes to the receiver.
    EXPECT_EQ(r.exitCode, 4) << r;
    EXPECT_TRUE(received(sim).isEmpty());
}

TEST_F(CliTest, UnpluggedDuringListWrite_ExitOneNamingTheBackup)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setRecords(sampleRecords());
    // The fault is set on the receiver's *s command.
    sim.setFault('s', {Fault::Unplugged, 40});
    const QString file = m_dir.path() + "/full.json";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // 255 entries, the most a list may hold, make the longest write.
    out.write(manyEntries(255));
    out.close();
    const CliResult r = run({"list", "put", file, "--yes", "--port", port()});
    // Exit 1 for a failure during the write; the backup taken before it is named so the old list
    // can be put back.
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains("failed while the list was being written")) << r;
    EXPECT_TRUE(r.err.contains("previous list is saved in")) << r;
    ASSERT_EQ(backups(documents()).size(), 1);
    // The read for the backup and the write command both went out before the failure.
    EXPECT_TRUE(received(sim).startsWith("*D*V*r*s"));
}

TEST_F(CliTest, ListCopy_BacksUpTheDestinationThenWritesTheSourceList)
{
    // port(0) and port(1) are the two receivers in the order device() created them.
    DeviceSimulator &source = device(deRX8);
    DeviceSimulator &destination = device(deRX8);
    source.setRecords(sampleRecords());
    // The destination starts with two generated transmitters, named Transmitter 1 and Transmitter
    // 2.
    destination.setTransmitterCount(2);
    const CliResult r = run({"list", "copy", "--port", port(0), "--to", port(1), "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r;
    // The source is only read.
    EXPECT_EQ(received(source), "*D*V*r");
    EXPECT_EQ(destination.records(), sampleRecords());
    EXPECT_TRUE(received(destination).startsWith("*D*V*r*s"));
    // Only the destination is backed up, and its backup holds its former list.
    const QStringList saved = backups(documents());
    ASSERT_EQ(saved.size(), 1);
    QFile backup(documents() + "TransmitterLists/Backups/" + saved.first());
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_TRUE(backup.readAll().contains("\"Name\":\"Transmitter 2\""));
}

// One rule decides whether a receiver takes a list: from firmware 1.27 within 1.x.
struct FirmwareRuleCase {
    const char *name;
    QByteArray versionLine;
    bool takesList;
};

class CliListRuleTest : public CliTest, public ::testing::WithParamInterface<FirmwareRuleCase>
{
};

TEST_P(CliListRuleTest, ListPut_WritesOnlyWhereTheFirmwareTakesIt)
{
    DeviceSimulator &sim = device(deRX8);
    // The low byte of the version line is the minor version in hex: 011A is 1.26, 011B is 1.27,
    // 0128 is 1.40, and 0205 is 2.05, outside 1.x.
    sim.setVersionLine(GetParam().versionLine);
    sim.setRecords(sampleRecords());
    const QString file = m_dir.path() + "/list.json";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"Transmitters":[{"Name":"Gate","ID":"0000000000:0000:0000:07"}]})");
    out.close();
    const CliResult r = run({"list", "put", file, "--yes", "--port", port()});
    if (GetParam().takesList) {
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(received(sim).startsWith("*D*V*r*s")) << r;
        EXPECT_EQ(sim.records().size(), 1);
    } else {
        EXPECT_EQ(r.exitCode, 4) << r;
        EXPECT_TRUE(r.err.contains("from firmware 1.27 on")) << r;
        // Refused right after identification, with no read and no backup.
        EXPECT_EQ(received(sim), "*D*V");
        EXPECT_TRUE(backups(documents()).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, CliListRuleTest,
                         ::testing::Values(FirmwareRuleCase{"V1_26", "011A", false},
                                           FirmwareRuleCase{"V1_27", "011B", true},
                                           FirmwareRuleCase{"V1_40", "0128", true},
                                           FirmwareRuleCase{"V2_05", "0205", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CliTest, ListCopyToOldFirmware_RefusedBeforeTheDestinationGetsAList)
{
    DeviceSimulator &source = device(deRX8);
    DeviceSimulator &destination = device(deRX8);
    source.setRecords(sampleRecords());
    // 011A gives 1.26, below 1.27.
    destination.setVersionLine("011A");
    const CliResult r = run({"list", "copy", "--port", port(0), "--to", port(1), "--yes"});
    EXPECT_EQ(r.exitCode, 4) << r;
    // The destination never got a read or an *s, and no backup was taken.
    EXPECT_EQ(received(destination), "*D*V");
    EXPECT_TRUE(backups(documents()).isEmpty());
}

// A receiver may hold a 16-character name: its backup restores, with a warning, and the
// receiver then holds the 15-character cut.
TEST_F(CliTest, BackupWithSixteenCharacterName_RestoresWithAWarning)
{
    DeviceSimulator &sim = device(deRX8);
    QList<QByteArray> records = sampleRecords();
    // Two extra records whose sixteen-character names agree in their first fifteen; makeRecord
    // takes a ten-byte ID and the name.
    records << DeviceSimulator::makeRecord(bytes({7, 7, 7, 7, 7, 7, 7, 7, 7, 7}),
                                           "Sixteen chars!!A")
            << DeviceSimulator::makeRecord(bytes({8, 8, 8, 8, 8, 8, 8, 8, 8, 8}),
                                           "Sixteen chars!!B");
    sim.setRecords(records);
    const QString file = m_dir.path() + "/backup.json";
    // The get keeps the names whole in the file.
    ASSERT_EQ(run({"list", "get", "-o", file, "--port", port()}).exitCode, 0);

    const CliResult r = run({"list", "put", file, "--yes", "--json", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    const QJsonObject doc = jsonOf(r.out);
    EXPECT_TRUE(doc.value("verified").toBool()) << r;
    const QJsonArray warnings = doc.value("warnings").toArray();
    // Three warnings: one for each cut name and one for the two names that become equal on the
    // receiver.
    ASSERT_EQ(warnings.size(), 3) << r;
    EXPECT_TRUE(warnings.at(0).toString().contains("transmitter 4 \"Sixteen chars!!A\"")) << r;
    EXPECT_EQ(warnings.at(2).toString(),
              "Transmitters 4, 5 have the same name \"Sixteen chars!!\" on the receiver.");
    // In each 33-byte record the name field starts at byte 10 and spans 16 bytes; after the cut
    // its last byte is NUL.
    EXPECT_EQ(sim.records().at(3).mid(10, 16), QByteArray("Sixteen chars!!\0", 16));

    // Without --json the same warnings go to stderr with a warning: prefix.
    const CliResult plain = run({"list", "put", file, "--yes", "--port", port()});
    ASSERT_EQ(plain.exitCode, 0) << plain;
    EXPECT_TRUE(plain.err.contains("warning: The name of transmitter 4")) << plain;
}

TEST_F(CliTest, ReceiverStoringWrongly_IsCaughtByTheReadBack)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setRecords(sampleRecords());
    const QString file = m_dir.path() + "/list.json";
    ASSERT_EQ(run({"list", "get", "-o", file, "--port", port()}).exitCode, 0);
    sim.setFault('s', {Fault::StoresWrongly, 33 + 10}); // the second name's first byte

    // Exit 5 marks a read-back mismatch; the message names transmitter 2, what was sent, and the
    // backup.
    const CliResult r = run({"list", "put", file, "--yes", "--port", port()});
    EXPECT_EQ(r.exitCode, 5) << r;
    EXPECT_TRUE(r.err.contains("does not hold the list that was written")) << r;
    EXPECT_TRUE(r.err.contains("Transmitter 2: sent")) << r;
    EXPECT_TRUE(r.err.contains("previous list is saved in")) << r;
    EXPECT_EQ(backups(documents()).size(), 1);

    // The fault is still set, so the JSON run fails the same way and lists exactly one difference.
    const CliResult json = run({"list", "put", file, "--yes", "--json", "--port", port()});
    EXPECT_EQ(json.exitCode, 5) << json;
    const QJsonArray differences = jsonOf(json.out).value("differences").toArray();
    ASSERT_EQ(differences.size(), 1) << json;
    EXPECT_EQ(differences.at(0).toObject().value("transmitter").toInt(), 2);
    EXPECT_FALSE(jsonOf(json.out).value("backup").toString().isEmpty()) << json;
}

// A backup goes into another receiver than its own only after a question that says so.
TEST_F(CliTest, BackupIntoAnotherReceiver_AsksFirstNamingBoth)
{
    // Two receivers told apart only by their identification text.
    DeviceSimulator &own = device(deRX8);
    DeviceSimulator &other = device(deRX8);
    own.setIdentification("Tarvesk Mobil RX8 House");
    other.setIdentification("Tarvesk Mobil RX8 Garage");
    own.setRecords(sampleRecords());
    const QString file = m_dir.path() + "/house.json";
    // The backup file carries the identification of port(0).
    ASSERT_EQ(run({"list", "get", "-o", file, "--port", port(0)}).exitCode, 0);
    own.clearReceived();

    // On a terminal the question is printed on stdout; answering n declines with exit 4.
    const CliResult declined = runOnTerminal({"list", "put", file, "--port", port(1)}, "n\n");
    EXPECT_EQ(declined.exitCode, 4) << declined;
    EXPECT_TRUE(declined.out.contains("is the backup of another receiver (Tarvesk Mobil RX8 "
                                      "House, firmware 1.34)"))
        << declined;
    EXPECT_TRUE(declined.out.contains("(Tarvesk Mobil RX8 Garage, firmware 1.34)")) << declined;
    // The other receiver was only identified.
    EXPECT_EQ(received(other), "*D*V");

    // Into its own receiver the usual question is asked, naming the count, without the
    // other-receiver warning.
    const CliResult again = runOnTerminal({"list", "put", file, "--port", port(0)}, "n\n");
    EXPECT_EQ(again.exitCode, 4) << again;
    EXPECT_TRUE(again.out.contains("Write the 3 transmitters of")) << again;
    EXPECT_FALSE(again.out.contains("another receiver")) << again;
}

// Backups tell receivers apart and are listed newest first, filtered.
TEST_F(CliTest, ListBackups_NewestFirstWithTheirReceiverAndFilter)
{
    DeviceSimulator &first = device(deRX8);
    DeviceSimulator &second = device(deRX8);
    first.setRecords(sampleRecords());
    second.setTransmitterCount(2);
    // 0128 makes the second receiver report firmware 1.40, which tells the two backups apart in
    // the listing.
    second.setVersionLine("0128");
    const QString file = m_dir.path() + "/list.json";
    ASSERT_EQ(run({"list", "get", "-o", file, "--port", port(0)}).exitCode, 0);
    ASSERT_EQ(run({"list", "put", file, "--yes", "--port", port(0)}).exitCode, 0);
    QThread::msleep(1100); // backups are named to the second
    // Each put backs up its receiver first: the first backup is the sample list, the second the
    // two generated transmitters.
    ASSERT_EQ(run({"list", "put", file, "--yes", "--port", port(1)}).exitCode, 0);

    const CliResult r = run({"list", "backups", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r;
    const QJsonArray listed = jsonOf(r.out).value("backups").toArray();
    ASSERT_EQ(listed.size(), 2) << r;
    // Newest first means the port(1) backup taken after the sleep.
    const QJsonObject newest = listed.at(0).toObject();
    EXPECT_EQ(newest.value("firmware").toString(), "1.40");
    EXPECT_EQ(newest.value("serialPort").toString(), port(1));
    EXPECT_EQ(newest.value("transmitters").toInt(), 2);
    EXPECT_EQ(newest.value("firstNames").toArray().at(0).toString(), "Transmitter 1");
    EXPECT_EQ(listed.at(1).toObject().value("firstNames").toArray().at(1).toString(),
              QString::fromUtf8("Küche"));

    // The filter keeps only backups naming Transmitter 2, so the sample list with Hall is left
    // out.
    const CliResult filtered = run({"list", "backups", "Transmitter 2"});
    ASSERT_EQ(filtered.exitCode, 0) << filtered;
    EXPECT_TRUE(filtered.out.contains("2 transmitters: Transmitter 1, Transmitter 2")) << filtered;
    EXPECT_FALSE(filtered.out.contains("Hall")) << filtered;
}
