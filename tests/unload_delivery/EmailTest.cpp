// The e-mail of a logger's unloaded data: the unload utility's reading of the logger's
// e-mail list (on lists the control panel's own writer made, and on hand-made ones), the
// choice of the addresses that get a message, and one connection per address to a real
// mail server.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QProcess>

#include "platform/TextFile.h"
#include "tests/peers/PeerProcess.h"
#include "tests/peers/SmtpPeer.h"
#include "tests/unload_delivery/DeliveryTest.h"
#include "unload/delivery/modSMTP.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modVeloMinerSettings.h"

namespace vms = modVeloMinerSettings;

namespace {

// Adds three helpers to the delivery fixture: writing a list with the control panel's external
// writer, listing the parsed entries, and pointing the SMTP options at a test mail peer.
class EmailTest : public deliverytest::DeliveryTest {
protected:
    // The control panel's writer makes the list of the key for a logger of that model.
    void WriteWithControlPanel(const QString& key, const QString& model, const QStringList& items) {
        QProcess writer;
        // The writer's path is fixed at build time. Its arguments are the install folder, the key
        // and the model, then items of the form "Dn=description" or "An=address", where n is a
        // schedule number and 0 stands for all schedules.
        writer.start(QStringLiteral(EMAILLIST_WRITER_PATH), QStringList{home.appPath(), key, model} + items);
        ASSERT_TRUE(writer.waitForFinished(10000));
        // On a non-zero exit, the writer's standard error is shown with the failure.
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }
    // Entries 1 to 240 up to the last filled one, as "address:schedules".
    static QStringList Entries() {
        QStringList entries;
        // Every slot from 1 to kMaxEmailEntries is checked and empty ones are skipped, so the
        // result keeps slot order.
        for (int k = 1; k <= modSMTP::kMaxEmailEntries; ++k) {
            const auto& e = modSMTP::EmailEntries[k];
            if (!e.isEmpty()) entries << e.address + QLatin1Char(':') + e.schedules;
        }
        return entries;
    }
    // Sets LOGIN authentication with the peer's own user and password, and a 10-second SMTP
    // timeout.
    void UseMailServer(const peers::SmtpPeer& smtp) {
        modOptions::SMTPServerName = smtp.host();
        modOptions::SMTPPort = QString::number(smtp.port());
        modOptions::SMTPServerRequiresAuthentication = true;
        modOptions::SMTPAuthenticationType = QStringLiteral("LOGIN");
        modOptions::SMTPUserName = smtp.options().user;
        modOptions::SMTPPassword = smtp.options().password;
        modOptions::SMTPSender = QStringLiteral("kohaul@site.test");
        modOptions::SMTPTimeout = 10;
    }
};

}  // namespace

// Writes a list with the control panel's writer for a job-based VX422 and checks that the unload
// utility reads back the same descriptions and addresses.
TEST_F(EmailTest, TheUnloadUtilityReadsTheListsTheControlPanelWrites) {
    // A job-based logger: descriptions (one with characters outside ASCII and the
    // separators in its text), addresses under "0", A, C, K and X, one of them twice.
    WriteWithControlPanel(QStringLiteral("::7"), QStringLiteral("VX422"),
                          {QStringLiteral("D0=Everything"), QStringLiteral("D1=Temperatür; inlet: east"),
                           QStringLiteral("D12=Extremes"), QStringLiteral("A0=all@site.test"),
                           QStringLiteral("A1=ops@site.test"), QStringLiteral("A1=a_2@site.test"),
                           QStringLiteral("A3=ops@site.test"), QStringLiteral("A11=k@site.test"),
                           QStringLiteral("A12=x@site.test")});
    vms::Model[1] = QStringLiteral("VX422");
    // Key "::7" names emaillist7.ini in the install folder; the same digits-to-file rule is
    // checked for "::8" below.
    modSMTP::LoadEmailList(QStringLiteral("::7"));
    modSMTP::Descriptions descriptions;
    descriptions[0] = QStringLiteral("Everything");
    descriptions[1] = QStringLiteral("Temperatür; inlet: east");
    descriptions[12] = QStringLiteral("Extremes");
    // Descriptions are compared as a whole table, so the text holding ';' and ':' must come back
    // unchanged at index 1, and all other indices must stay empty.
    EXPECT_EQ(modSMTP::ScheduleDescriptions, descriptions);
    // Number n maps to the nth letter of "ABCDEFGHIJKX": A1 gives A, A3 gives C, A11 gives K and
    // A12 gives X, while A0 stays "0". ops, given under 1 and 3, becomes the single entry "AC".
    EXPECT_EQ(Entries(), (QStringList{QStringLiteral("all@site.test:0"), QStringLiteral("ops@site.test:AC"),
                                      QStringLiteral("a_2@site.test:A"), QStringLiteral("k@site.test:K"),
                                      QStringLiteral("x@site.test:X")}));

    // An older logger's X is its index 5 on both sides.
    WriteWithControlPanel(
        QStringLiteral("::8"), QStringLiteral("VX722"),
        {QStringLiteral("D5=Daily"), QStringLiteral("A5=x@site.test"), QStringLiteral("A4=d@site.test")});
    // For VX722, the series "ABCDX" makes A4 map to D and A5 map to X. The expected order lists d
    // before x, although the items gave x first.
    vms::Model[1] = QStringLiteral("VX722");
    modSMTP::LoadEmailList(QStringLiteral("::8"));
    descriptions.fill(QString());
    descriptions[5] = QStringLiteral("Daily");
    EXPECT_EQ(modSMTP::ScheduleDescriptions, descriptions) << "nothing of the list read before";
    EXPECT_EQ(Entries(), (QStringList{QStringLiteral("d@site.test:D"), QStringLiteral("x@site.test:X")}));

    // Both sides name the file by the key's digits; any other key names no file.
    EXPECT_EQ(modSMTP::EmailListFile(QStringLiteral("::8")), home.file(QStringLiteral("emaillist8.ini")));
    // Keys are rejected when they have no digits, have a path after the digits, lack the "::"
    // prefix, or hold a space. Such a key names no file and, once loaded, leaves no entries.
    for (const QString& key :
         {QStringLiteral("::"), QStringLiteral("::8/../x"), QStringLiteral("8"), QStringLiteral(":: 8")}) {
        EXPECT_EQ(modSMTP::EmailListFile(key), QString()) << key.toStdString();
        modSMTP::LoadEmailList(key);
        EXPECT_TRUE(Entries().isEmpty());
    }
}

// A list that stands there and cannot be read (a pipe, never waited on) is said, naming it
// and why, as an error of the delivery: its addresses get nothing. A missing list is no news.
TEST_F(EmailTest, AListThatIsRefusedIsSaidAndGetsNoMail) {
    // No list file exists yet, and no box is expected for that.
    vms::Model[1] = QStringLiteral("VX422");
    modSMTP::LoadEmailList(QStringLiteral("::7"));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('\n').toStdString();

    const QString path = home.file(QStringLiteral("emaillist7.ini"));
    // A named pipe with no writer stands at the list's path. The expected reason text is whatever
    // platform::NotRegularReason() returns.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    modSMTP::LoadEmailList(QStringLiteral("::7"));
    EXPECT_TRUE(Entries().isEmpty());
    const QString said = QStringLiteral("The E-mail List ") + path + QStringLiteral(" could not be Read (") +
                         platform::NotRegularReason() + QStringLiteral(") : no E-mail was Sent");
    // The box text ends with a period and five spaces, while the log only has to contain the
    // sentence itself.
    EXPECT_EQ(BoxTexts(), QStringList{said + QStringLiteral(".     ")});
    EXPECT_TRUE(Log().contains(said)) << Log().toStdString();
}

TEST_F(EmailTest, TheUnloadUtilitysReadingRules) {
    struct Case {
        const char* what;
        QByteArray file;
        QString model;
        QStringList entries;
        std::map<int, QString> descriptions;
    };
    // 241 address lines for schedule A, one more than the 240 entry slots.
    QByteArray many;
    for (int i = 1; i <= 241; ++i)
        many += "A:u" + QByteArray::number(i) + "@site.test\r\n";
    // In the cases below, an empty first line stops reading, and so does a description with no
    // text, though what came before is kept. Repeated letters for one address are appended, giving
    // "ACC", and addresses differing in case stay apart. An address must have a character before
    // '@'. Lines with a lower-case key, two letters, no ':' or ';', or a ';' inside the address
    // are skipped. Lower-case "q" is taken as a schedule letter. X maps to 12 for VX422, while for
    // VX722 the file's E is index 5.
    const std::vector<Case> cases = {
        {"a short first line ends the reading",
         "\r\nA;Temps\r\nA:a@site.test\r\n",
         QStringLiteral("VX422"),
         {},
         {}},
        {"so does a description without text",
         "0;All\r\nA;\r\nA:a@site.test\r\n",
         QStringLiteral("VX422"),
         {},
         {{0, QStringLiteral("All")}}},
        {"one entry per address, case counts",
         "A:a@site.test\nC:a@site.test\nA:A@site.test\nC:a@site.test\n",
         QStringLiteral("VX422"),
         {QStringLiteral("a@site.test:ACC"), QStringLiteral("A@site.test:A")},
         {}},
        {"the at sign needs a character before it",
         "A:@site.test\r\nB:b@site.test\r\n",
         QStringLiteral("VX422"),
         {QStringLiteral("b@site.test:B")},
         {}},
        {"malformed lines are skipped",
         "a;lower\r\nA:x;y@site.test\r\nAA;two\r\nA-a@site.test\r\nq:q@site.test\r\nX;Extremes\r\n",
         QStringLiteral("VX422"),
         {QStringLiteral("q@site.test:q")},
         {{12, QStringLiteral("Extremes")}}},
        {"X of the older series",
         "X;Extremes\r\nE;Old\r\n",
         QStringLiteral("VX722"),
         {},
         {{5, QStringLiteral("Old")}}},
        {"the 241st address line is ignored", many, QStringLiteral("VX722"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file and reloads it under key "::3", so the cases also
        // check that nothing from the previous load survives.
        home.writeFile(QStringLiteral("emaillist3.ini"), c.file);
        vms::Model[1] = c.model;
        modSMTP::LoadEmailList(QStringLiteral("::3"));
        // The long list is checked only by its count and its last entry: the reader stops at slot
        // 240, so u240 is last.
        if (c.file == many) {
            const QStringList entries = Entries();
            ASSERT_EQ(entries.size(), 240);
            EXPECT_EQ(entries.last(), QStringLiteral("u240@site.test:A"));
            continue;
        }
        EXPECT_EQ(Entries(), c.entries);
        // Indices missing from the case's map stay empty strings in the expected table.
        modSMTP::Descriptions descriptions;
        for (const auto& [index, text] : c.descriptions)
            descriptions[index] = text;
        EXPECT_EQ(modSMTP::ScheduleDescriptions, descriptions);
    }
    QFile::remove(home.file(QStringLiteral("emaillist3.ini")));
    // With the file gone, loading clears the entries left by the last case.
    modSMTP::LoadEmailList(QStringLiteral("::3"));
    EXPECT_TRUE(Entries().isEmpty()) << "no list, no address";
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("emaillist3.ini"))))
        << "the unload utility only reads";
}

// EntryDue takes an entry's schedule letters, the logger's series and the no-data table, whose
// position k belongs to the kth letter of the series.
TEST_F(EmailTest, AnAddressIsDueWhenItsSchedulesDeliveredData) {
    modRunState::NoDataTable noData;
    noData.fill(true);
    const QString job = QStringLiteral("ABCDEFGHIJKX");
    const QString older = QStringLiteral("ABCDX");
    // "0" is due only when some schedule of the series has data; here every flag is true.
    EXPECT_FALSE(modSMTP::EntryDue(QStringLiteral("0"), job, noData));
    // Position 11 is the twelfth letter of "ABCDEFGHIJKX", which is X.
    noData[11] = false;  // X of the job-based series
    EXPECT_TRUE(modSMTP::EntryDue(QStringLiteral("0"), job, noData));
    EXPECT_TRUE(modSMTP::EntryDue(QStringLiteral("AX"), job, noData));
    EXPECT_FALSE(modSMTP::EntryDue(QStringLiteral("x"), job, noData)) << "exact case";
    // The older series has only five letters, so position 11 is outside it and "0" finds no data.
    EXPECT_FALSE(modSMTP::EntryDue(QStringLiteral("0"), older, noData)) << "index 11 is no schedule there";
    // Position 4 is X in "ABCDX" but E in "ABCDEFGHIJKX", so one flag serves both checks that
    // follow.
    noData[4] = false;  // X of the older series, E of the job-based one
    EXPECT_TRUE(modSMTP::EntryDue(QStringLiteral("X"), older, noData));
    EXPECT_TRUE(modSMTP::EntryDue(QStringLiteral("E"), job, noData));
    EXPECT_FALSE(modSMTP::EntryDue(QStringLiteral("E"), older, noData)) << "no E in the older series";
    // Neither 'q' nor ',' is a letter of the series, so nothing is due.
    EXPECT_FALSE(modSMTP::EntryDue(QStringLiteral("q,"), job, noData));
}

// Runs the whole e-mail step against a real SMTP peer, then repeats it with a wrong password and
// with a zero connection timeout.
TEST_F(EmailTest, EachDueAddressGetsItsOwnConnectionAndMessage) {
    peers::SmtpPeer smtp;
    ASSERT_TRUE(smtp.started()) << smtp.error().toStdString();
    UseMailServer(smtp);
    modOptions::SiteID = QStringLiteral("North");
    // An older logger: A and X delivered data, C was selected and brought none, B is not
    // selected.
    UseLogger(QStringLiteral("::4"), QStringLiteral("VX722"), QStringLiteral("Tank 1"),
              QStringLiteral("Tank 1/"));
    const QByteArray fileA = "Date,Time,Temp (degC),\r\n05/01/2026,10:00:00,21.5\r\n.5\r\n";
    const QByteArray fileX = "Date,Time,Max,\r\n05/01/2026,23:59:59,30\r\n";
    UseSchedule(0, QStringLiteral("05012026100000A.csv"), fileA);
    // C is selected but has no data file and keeps its no-data flag.
    UseSchedule(2, QStringLiteral("05012026100000C.csv"), QByteArray(), false);
    UseSchedule(4, QStringLiteral("05012026100000X.csv"), fileX);
    // all asks for every schedule, ops for A and C, flows for C only, and levels for B. A and X
    // have data, C has none and B is not selected. So only all and ops are due, and flows and
    // levels get nothing.
    WriteWithControlPanel(QStringLiteral("::4"), QStringLiteral("VX722"),
                          {QStringLiteral("D1=Temps"), QStringLiteral("D3=Flows"),
                           QStringLiteral("D5=Extremes"), QStringLiteral("A0=all@site.test"),
                           QStringLiteral("A1=ops@site.test"), QStringLiteral("A3=ops@site.test"),
                           QStringLiteral("A3=flows@site.test"), QStringLiteral("A2=levels@site.test")});

    // SocketIndex counts the connections opened, so its growth gives the number of SMTP sessions.
    const int socketsBefore = modEthernet::SocketIndex;
    modSMTP::EmailUnloadedData(1);

    const auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 2u) << BoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(modEthernet::SocketIndex, socketsBefore + 2) << "one connection per due address";
    EXPECT_EQ(mails[0].rcptTos, QStringList{QStringLiteral("all@site.test")});
    EXPECT_EQ(mails[1].rcptTos, QStringList{QStringLiteral("ops@site.test")});
    const QStringList all = QString::fromLatin1(mails[0].content).split(QStringLiteral("\r\n"));
    const QStringList ops = QString::fromLatin1(mails[1].content).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(all[2].startsWith(QStringLiteral("Subject: veloMiner Unload from North @ ")))
        << all[2].toStdString();
    // ops received only schedule A, and its subject carries A's description "Temps". all received
    // A and X, and its subject names no description.
    EXPECT_TRUE(ops[2].startsWith(QStringLiteral("Subject: veloMiner Unload from North : Temps @ ")))
        << ops[2].toStdString();
    // Each sent schedule gets a tab-separated body line with the model, the schedule letter, the
    // file name and the description.
    EXPECT_TRUE(all.contains(QStringLiteral("\tVX722 Schedule A\t05012026100000A.csv : Temps")));
    EXPECT_TRUE(all.contains(QStringLiteral("\tVX722 Schedule X\t05012026100000X.csv : Extremes")));
    EXPECT_TRUE(ops.contains(QStringLiteral("\tVX722 Schedule A\t05012026100000A.csv : Temps")));
    // The attachment header for X is absent from ops's message, because X is not among ops's
    // letters.
    EXPECT_FALSE(ops.contains(QStringLiteral("\tname=05012026100000X.csv"))) << "ops did not ask for X";
    EXPECT_FALSE(QString::fromLatin1(mails[1].content).contains(QStringLiteral("05012026100000C.csv")));
    // The logger's description from UseLogger appears in the body.
    EXPECT_TRUE(ops.contains(QStringLiteral("veloMiner      : Tank 1")));

    // The attachments are the data files.
    EXPECT_EQ(mails[0].attachments(),
              (std::map<QString, QByteArray>{{QStringLiteral("05012026100000A.csv"), fileA},
                                             {QStringLiteral("05012026100000X.csv"), fileX}}));
    EXPECT_EQ(mails[1].attachments(),
              (std::map<QString, QByteArray>{{QStringLiteral("05012026100000A.csv"), fileA}}));

    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(QLatin1Char('|')).toStdString();
    // One "Email Sent" line per due address; flows never appears in the log, since it was never
    // due.
    EXPECT_EQ(Log().count(QStringLiteral("Email Sent")), 2);
    EXPECT_TRUE(Log().contains(QStringLiteral("Sending Email to all@site.test ...")));
    EXPECT_FALSE(Log().contains(QStringLiteral("flows@site.test")));
    EXPECT_FALSE(Log().contains(smtp.options().password));

    // A refused login is reported for each address and the next one still follows.
    boxes.clear();
    // The options' password is changed so the peer refuses the login; the wrong value must not
    // appear in the log.
    modOptions::SMTPPassword = QStringLiteral("Wrong-Mail-7");
    modSMTP::EmailUnloadedData(1);
    // Each due address gets its own refusal box, so a failure does not stop the loop. The peer
    // still holds only the two earlier messages.
    EXPECT_EQ(BoxTexts(), QStringList(2, QStringLiteral("Account Name or Password is Incorrect.     ")));
    EXPECT_EQ(smtp.messages().size(), 2u);
    EXPECT_FALSE(Log().contains(QStringLiteral("Wrong-Mail-7")));

    // With a connection time-out of 0 each due address gets the warning and no connection.
    boxes.clear();
    // This is the slot's connection timeout, not SMTPTimeout. With it at 0, the warning is shown
    // per due address.
    vms::ConnectionTimeout[1] = 0;
    modSMTP::EmailUnloadedData(1);
    EXPECT_EQ(BoxTexts(), QStringList(2, QStringLiteral("Warning : SMTP Timeout is Zero.     ")));
    // The count grows by 4 in all: 2 sessions in the first run, 2 in the refused-login run and
    // none in the zero-timeout run.
    EXPECT_EQ(modEthernet::SocketIndex, socketsBefore + 4);
    // None of these runs asked the program to end.
    EXPECT_TRUE(ends.empty());
}
