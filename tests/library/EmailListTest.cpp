/*
 * Tests one logger's e-mail list file. LoadEmailList reads "letter;description" and
 * "letter:address" lines from the file into ScheduleDescriptions, EmailAddr and KeptAddresses, and
 * SaveEmailList writes them back. Every test starts from a reset program with logger slot 3
 * holding key ::7 and model VX422, and that key's list is emaillist7.ini. The cases cover reading
 * in any order, how letters land on schedule indexes by model series, skipping malformed lines,
 * the 19 shown addresses, missing and unreadable files, and keeping every written value to one
 * line.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>

#include "library/modAppPath.h"
#include "library/modEmailList.h"
#include "library/modVeloMinerSettings.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"
#include "tests/common/TestEnv.h"
#include "tests/library/LinkTestSupport.h"

namespace mv = modVeloMinerSettings;
using modEmailList::EmailAddr;
using modEmailList::ScheduleDescriptions;

namespace {

constexpr int kSlot = 3;

// A logger in slot 3 with key ::7, whose list editor is open.
class EmailListTest : public ::testing::Test {
protected:
    void SetUp() override {
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        UseModel(QStringLiteral("VX422"));
        mv::LoggerKey[kSlot] = QStringLiteral("::7");
        mv::CurrentVeloMiner = kSlot;
        // CurrentVeloMiner and ListOwner both point at the slot, so the save writes this logger's
        // list under its key.
        modEmailList::ListOwner = kSlot;
    }
    void UseModel(const QString& model) { mv::Model[kSlot] = model; }
    void WriteList(const QByteArray& bytes) { home.writeFile(QStringLiteral("emaillist7.ini"), bytes); }
    QByteArray ListFile() const { return home.readFile(QStringLiteral("emaillist7.ini")); }
    // The addresses of one schedule index, slots 1 to 20, without the empty tail.
    QStringList Addresses(int index) const {
        QStringList list;
        for (int k = 1; k <= 20; ++k)
            list << EmailAddr[kSlot][index][k];
        while (!list.isEmpty() && list.constLast().isEmpty())
            list.removeLast();
        return list;
    }

    testenv::TempHome home;
};

}  // namespace

// For this series the letters map 0 to index 0, A to 1, J to 10, K to 11 and X to 12.
TEST_F(EmailListTest, ReadsAnyOrderAndWritesItBackInScheduleOrder) {
    WriteList(
        "K:k1@site.org\r\nJ:j1@site.org\r\nX;Stat\xc3\xbcs: daily; all\r\n0:all@site.org\r\nK:k2@site.org\r\n"
        "0;Everything\r\nJ:j2@site.org\r\nA;Temps\r\nX:x@site.org\n");
    // The text after the first ';' is the whole description, further ';' and ':' included, and the
    // last line may end in a bare "\n".
    modEmailList::LoadEmailList(QStringLiteral("::7"));
    EXPECT_EQ(ScheduleDescriptions[0], QStringLiteral("Everything"));
    EXPECT_EQ(ScheduleDescriptions[1], QStringLiteral("Temps"));
    EXPECT_EQ(ScheduleDescriptions[12], QStringLiteral("Statüs: daily; all"));
    EXPECT_EQ(Addresses(0), QStringList{QStringLiteral("all@site.org")});
    EXPECT_EQ(Addresses(10), (QStringList{QStringLiteral("j1@site.org"), QStringLiteral("j2@site.org")}));
    EXPECT_EQ(Addresses(11), (QStringList{QStringLiteral("k1@site.org"), QStringLiteral("k2@site.org")}));
    EXPECT_EQ(Addresses(12), QStringList{QStringLiteral("x@site.org")});

    EXPECT_TRUE(modEmailList::SaveEmailList());
    // Descriptions come first, then addresses, each group in schedule order, and every line ends
    // in CRLF.
    const QByteArray written =
        "0;Everything\r\nA;Temps\r\nX;Stat\xc3\xbcs: daily; all\r\n0:all@site.org\r\nJ:j1@site.org\r\n"
        "J:j2@site.org\r\nK:k1@site.org\r\nK:k2@site.org\r\nX:x@site.org\r\n";
    EXPECT_EQ(ListFile(), written);
    // A letter's position here is its index: '0' at 0, 'A' at 1, 'K' at 11, 'X' at 12.
    EXPECT_EQ(modEmailList::EmailScheduleLetters, QStringLiteral("0ABCDEFGHIJKX"));

    // What was written reads back to the same tables, and writes the same bytes again.
    modEmailList::LoadEmailList(QStringLiteral("::7"));
    EXPECT_EQ(Addresses(11), (QStringList{QStringLiteral("k1@site.org"), QStringLiteral("k2@site.org")}));
    EXPECT_TRUE(modEmailList::SaveEmailList());
    EXPECT_EQ(ListFile(), written);
}

TEST_F(EmailListTest, TheScheduleCharactersLandByTheLoggersSeries) {
    const QByteArray file = "E:e@site.org\r\nF:f@site.org\r\nX:x@site.org\r\nK;Ten\r\nE;Old E\r\n";
    struct Case {
        const char* model;
        int xIndex;
        QStringList xAddresses;
        QByteArray written;
    };
    // For VX722 both "E" lines and the "X" line land on index 5 and are written back as "X", so
    // "E;Old E" becomes "X;Old E".
    const std::vector<Case> cases = {
        // The older series: "E" shares index 5 with its "X"; "F" to "K", which its editor does
        // not show, are written back as they were.
        {"VX722",
         5,
         {QStringLiteral("e@site.org"), QStringLiteral("x@site.org")},
         "X;Old E\r\nK;Ten\r\nX:e@site.org\r\nX:x@site.org\r\nF:f@site.org\r\n"},
        {"VX422",
         12,
         {QStringLiteral("x@site.org")},
         "E;Old E\r\nK;Ten\r\nE:e@site.org\r\nF:f@site.org\r\nX:x@site.org\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        UseModel(QString::fromLatin1(c.model));
        WriteList(file);
        modEmailList::LoadEmailList(QStringLiteral("::7"));
        EXPECT_EQ(Addresses(c.xIndex), c.xAddresses);
        // F lands on index 6 and K's description on index 11 in both series.
        EXPECT_EQ(Addresses(6), QStringList{QStringLiteral("f@site.org")});
        EXPECT_EQ(ScheduleDescriptions[11], QStringLiteral("Ten"));
        EXPECT_TRUE(modEmailList::SaveEmailList());
        EXPECT_EQ(ListFile(), c.written);
    }
}

TEST_F(EmailListTest, BrokenLinesAreSkippedAndReadingGoesOn) {
    // Skipped lines: a lower-case letter, a '=' separator, a letter alone, a blank line, Q, a line
    // with no separator, and a leading separator. "B;" gives an empty description, and "B:" gives
    // an empty first address.
    WriteList(
        "a;lower case\r\nA=other separator\r\nA\r\n\r\nQ:q@site.org\r\nB;\r\nB:\r\nB:b@site.org\r\n"
        "no separator at all\r\n;A:\r\nC:c@site.org\r\n");
    modEmailList::LoadEmailList(QStringLiteral("::7"));
    EXPECT_EQ(ScheduleDescriptions[1], QString());
    EXPECT_EQ(ScheduleDescriptions[2], QString());
    // An empty address still takes its slot; the write closes the gap.
    EXPECT_EQ(Addresses(2), (QStringList{QString(), QStringLiteral("b@site.org")}));
    EXPECT_EQ(Addresses(3), QStringList{QStringLiteral("c@site.org")});
    EXPECT_TRUE(modEmailList::SaveEmailList());
    // The empty description and the empty address are not written.
    EXPECT_EQ(ListFile(), QByteArray("B:b@site.org\r\nC:c@site.org\r\n"));
}

TEST_F(EmailListTest, NineteenAddressesAreShownTheOthersKeptAndRepeatsStay) {
    QByteArray file;
    for (int k = 1; k <= 22; ++k)
        file += QStringLiteral("D:r%1@site.org\r\n").arg(k == 2 ? 1 : k).toLatin1();
    WriteList(file);
    modEmailList::LoadEmailList(QStringLiteral("::7"));
    const QStringList held = Addresses(4);
    // The first 19 lines fill slots 1 to 19; slot 20 stays empty, and the last three go to
    // KeptAddresses[4].
    ASSERT_EQ(held.size(), 19);
    EXPECT_EQ(held[0], QStringLiteral("r1@site.org"));
    EXPECT_EQ(held[1], QStringLiteral("r1@site.org"));
    EXPECT_EQ(held[18], QStringLiteral("r19@site.org"));
    EXPECT_EQ(modEmailList::KeptAddresses[4],
              (QStringList{QStringLiteral("r20@site.org"), QStringLiteral("r21@site.org"),
                           QStringLiteral("r22@site.org")}));

    EXPECT_TRUE(modEmailList::SaveEmailList());
    // Shown and kept addresses are written back together, so the file comes out byte for byte as
    // it went in.
    EXPECT_EQ(ListFile(), file) << "every address written back, in its order";
}

TEST_F(EmailListTest, MissingFileIsCreatedEmptyAndReadingEmptiesEveryLogger) {
    // Leftovers in another slot and in a description show that loading clears every logger's
    // tables, not just slot 3's.
    EmailAddr[kSlot + 1][1][1] = QStringLiteral("left@over.org");
    ScheduleDescriptions[4] = QStringLiteral("left over");
    modEmailList::LoadEmailList(QStringLiteral("::7"));
    // The missing list is created, and it is left empty.
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("emaillist7.ini"))));
    EXPECT_EQ(ListFile(), QByteArray());
    EXPECT_EQ(EmailAddr[kSlot + 1][1][1], QString());
    EXPECT_EQ(ScheduleDescriptions[4], QString());

    // An empty list writes an empty file.
    WriteList("A:a@site.org\r\n");
    modEmailList::LoadEmailList(QStringLiteral("::7"));
    // With its only address cleared the list is empty, and the save writes zero bytes rather than
    // a bare CRLF.
    EmailAddr[kSlot][1][1].clear();
    EXPECT_TRUE(modEmailList::SaveEmailList());
    EXPECT_EQ(ListFile(), QByteArray());
}

TEST_F(EmailListTest, AValueIsOneLineAndOnlyAPlainKeyNamesAFile) {
    modEmailList::LoadEmailList(QStringLiteral("::7"));
    ScheduleDescriptions[0] = QStringLiteral("Line one\r\nA:injected@evil.org");
    EmailAddr[kSlot][1][1] = QStringLiteral("a@site.org\n");
    EXPECT_TRUE(modEmailList::SaveEmailList());
    // CR and LF are dropped from each value, so the description stays on one line and the address
    // loses its trailing "\n".
    EXPECT_EQ(ListFile(), QByteArray("0;Line oneA:injected@evil.org\r\nA:a@site.org\r\n"));

    mv::LoggerKey[kSlot] = QStringLiteral("::7/../../x");
    ScheduleDescriptions[0] = QStringLiteral("changed");
    platform::Dialogs::ScriptedResponder responder;
    // The key now holds path characters, so no file is written, the earlier bytes remain, and a
    // single box names the key.
    EXPECT_FALSE(modEmailList::SaveEmailList()) << "a key that names no file is no save";
    EXPECT_EQ(ListFile(), QByteArray("0;Line oneA:injected@evil.org\r\nA:a@site.org\r\n"));
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_TRUE(responder.boxes()[0].text.contains(QStringLiteral("\"::7/../../x\" names no list file")))
        << responder.boxes()[0].text.toStdString();
}

// A list that stands there and cannot be read (a pipe, never waited on) is said in a box that
// names it and why; the editor then shows no addresses. A missing one is made, empty.
TEST_F(EmailListTest, AListThatIsRefusedIsSaidInABox) {
    // The responder is in place before loading, so the box the load shows is recorded.
    platform::Dialogs::ScriptedResponder boxes;
    const QString path = home.file(QStringLiteral("emaillist7.ini"));
    // A named pipe stands at the list's path, which is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    modEmailList::LoadEmailList(QStringLiteral("::7"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(QStringLiteral("The e-mail list ") + path +
                                                 QStringLiteral(" could not be read (") +
                                                 platform::NotRegularReason() + QLatin1Char(')')))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(Addresses(0).isEmpty());

    boxes.clear();
    // Once the pipe is gone the load shows no box and makes an empty file.
    QFile::remove(path);
    modEmailList::LoadEmailList(QStringLiteral("::7"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(ListFile(), QByteArray());
    EXPECT_TRUE(QFile::exists(path));
}
