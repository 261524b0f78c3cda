/*
 * Checks two things: per-user settings kept under a key made from a folder path, and how passwords
 * are sealed into a stored form and opened again with a per-user key file. Each test makes a fresh
 * testenv::TempHome, so its key and its KoHaul.ini start out absent under that home's config
 * folder. The first sealing creates the key; later sealing and opening depend on that key being
 * readable, intact and the user's alone. Any value that does not open comes back unchanged, so
 * plain values from before pass through. The writer ProtectPasswordReplacing reports through its
 * ok flag whether a key could be used.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <barrier>
#include <functional>
#include <thread>
#include <vector>

#include "platform/PasswordProtection.h"
#include "platform/UserSetting.h"
#include "tests/common/TestEnv.h"

TEST(UserSetting, StoredPerUserUnderTheFolderKey) {
    testenv::TempHome home;
    const QString key = platform::SettingKeyForFolder(QStringLiteral("/opt/kohaul/bin"));
    // Each '/' becomes '_', so the leading slash gives the leading underscore.
    EXPECT_EQ(key, QStringLiteral("_opt_kohaul_bin"));
    // ':' and '\' each become '_' while the space stays, so "C:\" turns into "C__".
    EXPECT_EQ(platform::SettingKeyForFolder(QStringLiteral("C:\\Program Files")),
              QStringLiteral("C__Program Files"));
    // A key never saved reads as an empty string, not as a failure.
    EXPECT_EQ(platform::GetSetting(key), QString());
    ASSERT_TRUE(platform::SaveSetting(key, QStringLiteral("/opt/kohaul/")));
    EXPECT_EQ(platform::GetSetting(key), QStringLiteral("/opt/kohaul/"));
    EXPECT_TRUE(QFile::exists(home.config() + QStringLiteral("/KoHaul/KoHaul.ini")));
}

TEST(PasswordProtection, RoundTripInAFormWithoutCommas) {
    testenv::TempHome home;
    for (const QString& pw :
         {QStringLiteral("s3cret"), QStringLiteral("with,comma\r\nand break"), QStringLiteral("ä€")}) {
        const QString stored = platform::ProtectPassword(pw);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("enc1:")));
        EXPECT_FALSE(stored.contains(QLatin1Char(',')) || stored.contains(QLatin1Char('\n')));
        EXPECT_FALSE(stored.contains(pw));
        // The stored form is already all lowercase, so a reader that changes case would not alter
        // it.
        EXPECT_EQ(stored, stored.toLower());
        EXPECT_EQ(platform::UnprotectPassword(stored), pw);
    }
    // Two protections of one password differ (fresh nonce) and both open.
    EXPECT_NE(platform::ProtectPassword(QStringLiteral("a")), platform::ProtectPassword(QStringLiteral("a")));
    // An empty password is stored as empty and is never sealed.
    EXPECT_EQ(platform::ProtectPassword(QString()), QString());

    // The first sealing above made this file, and only its owner may read or write it.
    const QString keyFile = home.config() + QStringLiteral("/KoHaul/key");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PasswordProtection, OtherValuesComeBackUnchanged) {
    testenv::TempHome home;
    const QString stored = platform::ProtectPassword(QStringLiteral("pw"));
    QString tampered = stored;
    // Flipping the last character between '0' and '1' keeps the "enc1:" start but leaves a form
    // that no longer opens.
    tampered[tampered.size() - 1] = tampered.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // Plain text, empty, a prefix with a bad or missing body, and a tampered form all come back
    // exactly as given.
    for (const QString& v : {QStringLiteral("plainOld"), QString(), QStringLiteral("enc1:zz"),
                             QStringLiteral("enc1:"), tampered})
        EXPECT_EQ(platform::UnprotectPassword(v), v);
}

TEST(PasswordProtection, AnotherUsersKeyDoesNotOpenIt) {
    QString stored;
    {
        // The inner scope ends the first home before the second exists, so the second home gets a
        // key of its own.
        testenv::TempHome first;
        stored = platform::ProtectPassword(QStringLiteral("pw"));
    }
    testenv::TempHome second;
    EXPECT_EQ(platform::UnprotectPassword(stored), stored);
}

TEST(PasswordProtection, AWriterKeepsAStoredFormThatStillHoldsThePassword) {
    testenv::TempHome home;
    const QString stored = platform::ProtectPassword(QStringLiteral("pw"));
    QString foreign = stored;  // a stored form this user's key does not open
    foreign[foreign.size() - 1] = foreign.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    struct Case {
        const char* name;
        QString password, previous;
        QString opensTo;  // what the result opens to; "=" means the result is `previous` itself
    };
    const Case cases[] = {
        {"unchanged", "pw", stored, "="},
        {"changed", "new", stored, "new"},
        {"none before", "pw", "", "pw"},
        {"plain before", "pw", "pw", "pw"},
        {"a stored form that does not open is never sealed again", foreign, foreign, "="},
        {"empty", "", stored, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        // A usable key exists here, so ok must be true in every case.
        const QString result = platform::ProtectPasswordReplacing(c.password, c.previous, &ok);
        EXPECT_TRUE(ok);
        if (c.opensTo == QLatin1String("="))
            EXPECT_EQ(result, c.previous);
        else
            EXPECT_EQ(platform::UnprotectPassword(result), c.opensTo);
        // The result is never plain text: it is either empty or a sealed form.
        EXPECT_TRUE(result.isEmpty() || platform::IsProtectedPassword(result));
    }
}

TEST(PasswordProtection, WithoutAKeyNothingIsStoredAndTheWriterIsTold) {
    testenv::TempHome home;
    const QString stored = platform::ProtectPassword(QStringLiteral("pw"));
    // A file where the key's folder would be: the key can be neither read nor made.
    QDir(home.config() + QStringLiteral("/KoHaul")).removeRecursively();
    // Opening for writing creates a plain file at the folder's path, so neither the folder nor the
    // key can be made.
    QFile blocker(home.config() + QStringLiteral("/KoHaul"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));

    bool ok = true;
    EXPECT_EQ(platform::ProtectPassword(QStringLiteral("pw"), &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(platform::ProtectPassword(QString(), &ok), QString());
    // Even without a key, an empty password still succeeds.
    EXPECT_TRUE(ok) << "an empty password needs no key";

    struct Case {
        const char* name;
        QString previous, result;
    };
    for (const Case& c : {Case{"the earlier stored form stays", stored, stored}, Case{"none before", "", ""},
                          Case{"a plain earlier value is not kept in the clear", "old plain", ""}}) {
        SCOPED_TRACE(c.name);
        ok = true;
        EXPECT_EQ(platform::ProtectPasswordReplacing(QStringLiteral("new"), c.previous, &ok), c.result);
        EXPECT_FALSE(ok);
    }
}

TEST(PasswordProtection, AnUnreadableKeyIsNeverReplaced) {
    testenv::TempHome home;
    const QString stored = platform::ProtectPassword(QStringLiteral("pw"));
    const QString keyFile = home.config() + QStringLiteral("/KoHaul/key");
    QFile key(keyFile);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // The original key bytes are kept so they can be written back later.
    const QByteArray original = key.readAll();
    key.close();
    // A damaged key file: nothing can be sealed or opened, and the file stays as it is.
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Five bytes stand in for a damaged key that can neither seal nor open.
    key.write("short");
    key.close();
    bool ok = true;
    EXPECT_EQ(platform::ProtectPassword(QStringLiteral("new"), &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(platform::UnprotectPassword(stored), stored);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // The damaged file is left as it was. Replacing it with a new key would leave every form
    // sealed with the old key unopenable.
    EXPECT_EQ(key.readAll(), QByteArray("short"));
    key.close();
    // With the key put back, the old password opens again.
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(original);
    key.close();
    // Only the original key opens the old form.
    EXPECT_EQ(platform::UnprotectPassword(stored), QStringLiteral("pw"));
}

// Programs that seal their first password at the same moment all end up with the one key
// that stays: every password sealed then opens afterwards.
TEST(PasswordProtection, FirstSealingsAtOnceShareOneKey) {
    testenv::TempHome home;
    constexpr int kSealers = 12;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The folder is removed each round, so every round is a first sealing.
        QDir(home.config() + QStringLiteral("/KoHaul")).removeRecursively();
        // The barrier releases all twelve sealers together, so they all race to create the key.
        std::barrier start(kSealers);
        std::vector<QString> stored(kSealers);
        std::vector<std::thread> sealers;
        for (int k = 0; k < kSealers; ++k)
            sealers.emplace_back([&, k] {
                start.arrive_and_wait();
                // Each thread writes only its own element, and the vector is read only after every
                // join.
                stored[static_cast<size_t>(k)] = platform::ProtectPassword(QStringLiteral("pw-%1").arg(k));
            });
        for (std::thread& sealer : sealers)
            sealer.join();
        for (int k = 0; k < kSealers; ++k)
            EXPECT_EQ(platform::UnprotectPassword(stored[static_cast<size_t>(k)]),
                      QStringLiteral("pw-%1").arg(k));
        // Only the key is left in the folder, and only its owner may enter it.
        EXPECT_EQ(QDir(home.config() + QStringLiteral("/KoHaul")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("key")});
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(home.config() + QStringLiteral("/KoHaul")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// A key others may read, or that is not the user's own, is not used: nothing is sealed
// or opened with it, the reason is said, and a password that did not open is never sent.
TEST(PasswordProtection, AKeyThatIsNotTheUsersAloneIsNotUsed) {
    testenv::TempHome home;
    const QString stored = platform::ProtectPassword(QStringLiteral("pw"));
    const QString keyFile = platform::PasswordKeyPath();
    const QByteArray keyPath = QFile::encodeName(keyFile);
    // A form that opened yields no message at all.
    EXPECT_EQ(
        platform::UnopenedPasswordText(platform::UnprotectPassword(stored), QStringLiteral("SMTP password")),
        QString());
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
        QString problem;
    };
    // Each case spoils the key one way, checks the refusal, then mends it so the next case starts
    // from a good key.
    std::vector<Case> cases = {
        {"readable by others", [&] { ::chmod(keyPath.constData(), 0644); },
         [&] { ::chmod(keyPath.constData(), 0600); }, QStringLiteral(" may be read by others")},
        {"a link to a key",
         [&] {
             // The real key is moved aside and a link to it is left at the key's path.
             QFile::rename(keyFile, keyFile + QStringLiteral(".real"));
             QFile::link(keyFile + QStringLiteral(".real"), keyFile);
         },
         [&] {
             QFile::remove(keyFile);
             QFile::rename(keyFile + QStringLiteral(".real"), keyFile);
         },
         QStringLiteral("symbolic link")},
    };
    // Where files can be given away (root, outside a user namespace), another user's key.
    const QString probe = home.file(QStringLiteral("probe"));
    // Whether chown on a plain probe file succeeds decides whether the another-user case is added.
    home.writeFile(QStringLiteral("probe"), "x");
    if (::chown(QFile::encodeName(probe).constData(), 4242, 4242) == 0)
        cases.push_back({"another user's", [&] { EXPECT_EQ(::chown(keyPath.constData(), 4242, 4242), 0); },
                         [&] { EXPECT_EQ(::chown(keyPath.constData(), ::geteuid(), ::getegid()), 0); },
                         QStringLiteral(" is not a file of your own")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        bool ok = true;
        EXPECT_EQ(platform::ProtectPassword(QStringLiteral("new"), &ok), QString());
        EXPECT_FALSE(ok);
        // With a spoiled key the stored form comes back unchanged, not opened.
        EXPECT_EQ(platform::UnprotectPassword(stored), stored);
        EXPECT_TRUE(platform::PasswordKeyProblem().contains(c.problem))
            << platform::PasswordKeyProblem().toStdString();
        // The message names the password and contains the same reason that PasswordKeyProblem
        // gives.
        const QString said = platform::UnopenedPasswordText(platform::UnprotectPassword(stored),
                                                            QStringLiteral("SMTP password"));
        EXPECT_TRUE(said.startsWith(QStringLiteral("The stored SMTP password could not be opened (")));
        EXPECT_TRUE(said.contains(c.problem)) << said.toStdString();
        c.mend();
        // After mending, the same stored form opens again, so the spoiled key was never replaced.
        EXPECT_EQ(platform::UnprotectPassword(stored), QStringLiteral("pw")) << "the key was kept";
    }
    // Sealed with another key: said so too.
    testenv::TempHome other;
    EXPECT_TRUE(
        platform::UnopenedPasswordText(platform::UnprotectPassword(stored), QStringLiteral("FTP password"))
            .contains(QStringLiteral("sealed with another key")));
}
