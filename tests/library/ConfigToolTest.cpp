// kohaul-config, run as its executable: the passwords of an install folder come from the
// standard input or a file of the user's own, never from a command line that every user
// of the computer can read.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QProcess>

#include "platform/PasswordProtection.h"
#include "platform/TextFile.h"
#include "tests/common/TestEnv.h"

namespace {

struct Outcome {
    int exitCode = -1;
    QString output;
    QString errors;
};

Outcome RunConfig(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess config;
    config.start(QStringLiteral(KOHAUL_CONFIG_PATH), arguments);
    EXPECT_TRUE(config.waitForStarted(10000));
    config.write(input);
    config.closeWriteChannel();
    EXPECT_TRUE(config.waitForFinished(30000));
    return {config.exitCode(), QString::fromUtf8(config.readAllStandardOutput()),
            QString::fromUtf8(config.readAllStandardError())};
}

// The value of the key in the options.ini of the folder.
QString OptionValue(const QString& folder, const QString& key) {
    for (const QString& line :
         platform::ReadTextLines(folder + QStringLiteral("/options.ini")).value_or(QStringList()))
        if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    return QString();
}

TEST(ConfigTool, PasswordsComeFromTheStandardInputOrAFileOnlyTheUserMayRead) {
    testenv::TempHome home;
    const QString secret = home.file(QStringLiteral("ftp-secret"));
    home.writeFile(QStringLiteral("ftp-secret"), "Ftp-Pass 4\r\nnot this line\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    const QString install = home.root() + QStringLiteral("/install");

    const Outcome written = RunConfig({QStringLiteral("--install"), install, QStringLiteral("--option-stdin"),
                                       QStringLiteral("SMTPPassword"), QStringLiteral("--option-file"),
                                       QStringLiteral("FTPPassword=") + secret, QStringLiteral("--option"),
                                       QStringLiteral("SMTPUserName=mailer")},
                                      "Mail,Pass 13\n");
    ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
    for (const auto& [key, password] :
         {std::pair{QStringLiteral("SMTPPassword"), QStringLiteral("Mail,Pass 13")},
          std::pair{QStringLiteral("FTPPassword"), QStringLiteral("Ftp-Pass 4")}}) {
        SCOPED_TRACE(key.toStdString());
        const QString stored = OptionValue(install, key);
        EXPECT_TRUE(platform::IsProtectedPassword(stored)) << stored.toStdString();
        EXPECT_EQ(platform::UnprotectPassword(stored), password);
    }
    EXPECT_EQ(OptionValue(install, QStringLiteral("SMTPUserName")), QStringLiteral("mailer"));

    // A file others may read is refused, and nothing is written.
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0644), 0);
    const QString other = home.root() + QStringLiteral("/other");
    const Outcome refused = RunConfig({QStringLiteral("--install"), other, QStringLiteral("--option-file"),
                                       QStringLiteral("FTPPassword=") + secret});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.errors.contains(secret + QStringLiteral(" may be read by others")))
        << refused.errors.toStdString();
    EXPECT_FALSE(QFile::exists(other + QStringLiteral("/options.ini")));

    // A password on the command line is refused, with the ways that keep it out of sight;
    // nothing is written.
    for (const QString& key : {QStringLiteral("SMTPPassword"), QStringLiteral("ftppassword")}) {
        SCOPED_TRACE(key.toStdString());
        const Outcome shown = RunConfig({QStringLiteral("--install"), other, QStringLiteral("--option"),
                                         key + QStringLiteral("=Seen 4")});
        EXPECT_EQ(shown.exitCode, 2);
        EXPECT_TRUE(shown.errors.contains(key + QStringLiteral(" is not taken from the command line")))
            << shown.errors.toStdString();
        EXPECT_TRUE(shown.errors.contains(QStringLiteral("--option-stdin ") + key));
        EXPECT_TRUE(shown.errors.contains(QStringLiteral("--option-file ") + key + QStringLiteral("=FILE")));
        EXPECT_FALSE(QFile::exists(other + QStringLiteral("/options.ini")));
    }

    // No line on the standard input: said so.
    const Outcome empty = RunConfig({QStringLiteral("--install"), other, QStringLiteral("--option-stdin"),
                                     QStringLiteral("SMTPPassword")});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_TRUE(empty.errors.contains(QStringLiteral("no line on standard input for SMTPPassword")));

    // A key others may read seals nothing: said so, and a failure.
    ASSERT_EQ(::chmod(QFile::encodeName(platform::PasswordKeyPath()).constData(), 0644), 0);
    const Outcome unsealed = RunConfig({QStringLiteral("--install"), other, QStringLiteral("--option-stdin"),
                                        QStringLiteral("SMTPPassword")},
                                       "Mail,Pass 13\n");
    EXPECT_EQ(unsealed.exitCode, 2);
    EXPECT_TRUE(unsealed.errors.contains(QStringLiteral("may be read by others")))
        << unsealed.errors.toStdString();
    EXPECT_EQ(OptionValue(other, QStringLiteral("SMTPPassword")), QString()) << "never in the clear";

    // --help tells both ways.
    const Outcome help = RunConfig({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains(QStringLiteral("--option-stdin KEY")));
    EXPECT_TRUE(help.output.contains(QStringLiteral("--option-file KEY=FILE")));
}

}  // namespace
