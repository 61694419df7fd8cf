// The support report: what it says at its top, each section once, and nothing else.
#include "app/tk_error.h"
#include "diag/support_report.h"
#include "diag_fixture.h"

#include <QDateTime>
#include <QRegularExpression>

namespace
{

class SupportReportTest : public ::testing::Test
{
protected:
    SupportReportTest()
    {
        m_fixture.makeFile(
            QStringLiteral("Config.ini"),
            "; written by the program\n[Settings]\nLanguage=de\n\nFlash_Explicit=NO\n");
        m_fixture.makeFile(QStringLiteral("Logs/Update_2026-12-01_10-00-00_RX8.log"),
                           "older update\n");
        m_fixture.makeFile(QStringLiteral("Logs/Update_2026-12-02_10-00-00_TX8.log"),
                           "newest update\n");
        QFile older(m_fixture.path(QStringLiteral("Logs/Update_2026-12-01_10-00-00_RX8.log")));
        older.open(QIODevice::ReadWrite);
        older.setFileTime(QDateTime::currentDateTime().addDays(-1),
                          QFileDevice::FileModificationTime);
        m_inputs.configPath = m_fixture.path(QStringLiteral("Config.ini"));
        m_inputs.dataFolders = {m_fixture.path(QStringLiteral("Logs")),
                                m_fixture.path(QStringLiteral("Missing"))};
        m_inputs.serialPorts = m_fixture.ports;
        m_inputs.flasher = m_fixture.flasher;
        m_inputs.connectionCheck = runConnectionCheck(m_fixture.facts(), QStringLiteral("ttyACM0"));
        m_inputs.traceLines = {QStringLiteral("12:00:00.000 >> D identify  2a 44  |*D|")};
        m_inputs.logsFolder = m_fixture.path(QStringLiteral("Logs"));
    }

    // The headings of the report's "== ... ==" lines.
    static QStringList headingsIn(const QString &text)
    {
        QStringList result;
        const QRegularExpression heading(QStringLiteral("^== (.*) ==$"),
                                         QRegularExpression::MultilineOption);
        for (const auto &match : heading.globalMatch(text))
            result.append(match.captured(1));
        return result;
    }

    DiagFixture m_fixture;
    SupportReportInputs m_inputs;
};

TEST_F(SupportReportTest, Report_HasEachSectionOnceInOrderAndNoOther)
{
    const QString text = supportReportText(m_inputs);
    EXPECT_EQ(headingsIn(text), supportReportSections());
    EXPECT_EQ(supportReportSections().size(), 7);
}

TEST_F(SupportReportTest, Top_SaysWhatTheFileHolds)
{
    const QString text = supportReportText(m_inputs);
    const QString top = text.left(text.indexOf(QLatin1String("\n== ")));
    EXPECT_TRUE(top.contains(QLatin1String("nothing else")));
    for (const QString &section : supportReportSections())
        EXPECT_TRUE(top.contains(QStringLiteral("- ") + section)) << section.toStdString();
}

TEST_F(SupportReportTest, Sections_HoldTheirFacts)
{
    const QString text = supportReportText(m_inputs);
    for (const char *fact :
         {"Qt: ", "dfu-programmer 0.7.2", "[Settings]", "Language=de", "Flash_Explicit=NO",
          "ttyACM0: USB\\VID_1F26&PID_8003", "[ok] The device answers", "|*D|", "newest update"})
        EXPECT_TRUE(text.contains(QLatin1String(fact))) << fact;
    EXPECT_FALSE(text.contains(QLatin1String("written by the program"))) << "comments stay out";
    EXPECT_FALSE(text.contains(QLatin1String("older update"))) << "only the last update's log";
    EXPECT_TRUE(
        text.contains(QStringLiteral("%1: writable").arg(m_fixture.path(QStringLiteral("Logs")))));
    EXPECT_TRUE(text.contains(
        QStringLiteral("%1: missing").arg(m_fixture.path(QStringLiteral("Missing")))));
}

TEST_F(SupportReportTest, Write_CreatesThePlainTextFile)
{
    const QString path = m_fixture.path(QStringLiteral("support.txt"));
    writeSupportReport(path, m_inputs);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(headingsIn(QString::fromUtf8(file.readAll())), supportReportSections());
}

TEST_F(SupportReportTest, UnwritablePlace_RaisesAClearError)
{
    const QString path = m_fixture.path(QStringLiteral("no/such/folder/support.txt"));
    try {
        writeSupportReport(path, m_inputs);
        FAIL() << "no error";
    } catch (const TkError &error) {
        EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
    }
}

} // namespace
