#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "tests/common/TestEnv.h"

namespace D = platform::Dialogs;

struct ScaleGuard {
    double old = platform::TimeScale();
    ~ScaleGuard() { platform::SetTimeScale(old); }
};

namespace {

// Shows a box by `show`; once it is up, `look` sees it, then the box is closed. The box is
// logged and held open, as for a test that plays the user: offscreen, with no one to
// answer, it would not be shown.
void LookAtShownBox(const std::function<void()>& show, const std::function<void(QDialog&)>& look) {
    const QTemporaryDir folder;
    qputenv("KOHAUL_DIALOG_LOG", QFile::encodeName(folder.filePath(QStringLiteral("dialogs.log"))));
    qputenv("KOHAUL_DIALOG_HOLD", "1");
    const auto unset = qScopeGuard([] {
        qunsetenv("KOHAUL_DIALOG_LOG");
        qunsetenv("KOHAUL_DIALOG_HOLD");
    });
    QObject scope;
    std::function<void()> wait = [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, &scope, wait);
            return;
        }
        look(*box);
        box->reject();
    };
    QTimer::singleShot(0, &scope, wait);
    show();
}

}  // namespace

TEST(Clock, ScaledTimeoutsKeepAFloorButZeroStaysZero) {
    ScaleGuard guard;
    platform::SetTimeScale(0.01);
    struct Case {
        double in, out;
    } cases[] = {{0, 0}, {-5, -5}, {10, 10}, {40, 40}, {1000, 250}, {5000, 250}, {20000, 250}, {40000, 400}};
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(platform::ScaledTimeoutMs(c.in), c.out) << c.in;
    EXPECT_DOUBLE_EQ(platform::ScaledPauseMs(1000), 10);
    platform::SetTimeScale(1);
    EXPECT_DOUBLE_EQ(platform::ScaledTimeoutMs(5000), 5000);
}

// The programs run in the user's locale (Qt sets it at start-up); the scale the tests, the demo
// and try pass is written with a point all the same. In German the C library reads "0,05" and
// stops at the point of "0.05".
TEST(Clock, TimeScaleIsReadWithAPointInEveryLocale) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the locale de_DE.UTF-8 is missing: scripts/setup-deps makes it";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    struct Case {
        const char* text;
        double scale;
    } cases[] = {{"0.05", 0.05}, {"4", 4},    {"2.5e-2", 0.025}, {"0,05", 1}, {"0", 1}, {"-0.5", 1},
                 {"0.05s", 1},   {" 0.5", 1}, {"inf", 1},        {"nan", 1},  {"", 1},  {nullptr, 1}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(platform::TimeScaleFromText(c.text), c.scale) << (c.text ? c.text : "(unset)");
    std::setlocale(LC_ALL, old.c_str());
}

TEST(Clock, PumpingRunsQueuedEventsAndWaitsTheTime) {
    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    platform::Stopwatch watch;
    platform::PumpForMs(40);
    EXPECT_TRUE(fired);
    EXPECT_GE(watch.elapsedMs(), 40);
}

TEST(Dialogs, ResponderRecordsBoxesAndAnswersFromItsQueue) {
    D::ScriptedResponder responder;
    responder.queueButton(D::vbNo);
    EXPECT_EQ(D::MsgBox(QStringLiteral("Delete?"), D::vbYesNo + D::vbQuestion, QStringLiteral("T")), D::vbNo);
    // Queue empty: the default button answers.
    EXPECT_EQ(D::MsgBox(QStringLiteral("Sure?"), D::vbYesNo + D::vbDefaultButton2), D::vbNo);
    EXPECT_EQ(D::MsgBox(QStringLiteral("Sure?"), D::vbYesNoCancel), D::vbYes);
    responder.queueText(QStringLiteral("secret"));
    EXPECT_EQ(D::PasswordBox(QStringLiteral("Password?"), QStringLiteral(" KoHaul")).value(),
              QStringLiteral("secret"));
    EXPECT_FALSE(D::PasswordBox(QStringLiteral("Password?"), QStringLiteral(" KoHaul")).has_value());
    EXPECT_EQ(D::InputBox(QStringLiteral("Name"), QStringLiteral("T"), QStringLiteral("abc")),
              QStringLiteral("abc"));

    ASSERT_EQ(responder.boxes().size(), 6u);
    const auto& first = responder.boxes()[0];
    EXPECT_EQ(first.title, QStringLiteral("T"));
    EXPECT_EQ(first.text, QStringLiteral("Delete?"));
    EXPECT_EQ(first.iconName(), QStringLiteral("question"));
    EXPECT_EQ(first.buttonNames(), QStringLiteral("Yes/No"));
    // A box without a title of its own gets the program's.
    D::SetDefaultTitle(QStringLiteral("kohaulop"));
    D::MsgBox(QStringLiteral("x"));
    EXPECT_EQ(responder.boxes().back().title, QStringLiteral("kohaulop"));
}

TEST(Dialogs, LogModeWritesEachBoxAndAnswersItsDefault) {
    testenv::TempHome home;
    const QString log = home.root() + QStringLiteral("/boxes.log");
    qputenv("KOHAUL_DIALOG_LOG", log.toLocal8Bit());
    const int answer = D::MsgBox(QStringLiteral("Port busy.\r\nTry again"), D::vbOKCancel + D::vbCritical,
                                 QStringLiteral(" veloMiner KoHaul"));
    const auto password = D::PasswordBox(QStringLiteral("Enter it"), QStringLiteral(" KoHaul"));
    qunsetenv("KOHAUL_DIALOG_LOG");
    EXPECT_EQ(answer, D::vbOK);
    EXPECT_FALSE(password.has_value());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("MsgBox| veloMiner KoHaul|Port busy.\\nTry again|OK/Cancel|critical\n"
                             "PasswordBox| KoHaul|Enter it\n"));
}

// Text in a box may come from a logger (a channel name): a user sees it as it stands, never
// read as markup that turns it into a heading or a link.
TEST(Dialogs, EveryShownBoxTakesItsTextAsPlainText) {
    const QString text = QStringLiteral("<h1>Channel 4</h1><a href=\"http://x.test\">link</a>");
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"message box", [&] { D::MsgBox(text, D::vbOKOnly, QStringLiteral("T")); }},
        {"input box", [&] { D::InputBox(text, QStringLiteral("T"), QString()); }},
        {"password box", [&] { (void)D::PasswordBox(text, QStringLiteral("T")); }},
    };
    for (const auto& [name, show] : boxes) {
        SCOPED_TRACE(name);
        std::vector<Qt::TextFormat> formats;
        // The format of the label that shows the text.
        LookAtShownBox(show, [&](QDialog& box) {
            for (const QLabel* label : box.findChildren<QLabel*>())
                if (label->text() == text) formats.push_back(label->textFormat());
        });
        EXPECT_EQ(formats, std::vector<Qt::TextFormat>{Qt::PlainText});
    }
}

// A long prompt (the locked logger's password prompt is four lines of it) wraps: the box
// stays within the screen's width instead of running off it.
TEST(Dialogs, ALongPromptWrapsWithinTheScreen) {
    const QString prompt = QString(QStringLiteral("A veloMiner may have a password enabled. ")).repeated(8);
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"input box", [&] { D::InputBox(prompt, QStringLiteral("T"), QString()); }},
        {"password box", [&] { (void)D::PasswordBox(prompt, QStringLiteral("T")); }},
    };
    for (const auto& [name, show] : boxes) {
        SCOPED_TRACE(name);
        int width = 0;
        int screenWidth = 0;
        LookAtShownBox(show, [&](QDialog& box) {
            width = box.frameGeometry().width();
            screenWidth = box.screen()->availableGeometry().width();
        });
        EXPECT_GT(width, 0);
        EXPECT_LE(width, screenWidth);
    }
}

// With no one to answer (offscreen, and no test standing in for the user), no box is shown:
// its default answers it, the program's log gets it with that answer, and one that reports a
// fault goes to standard error as well.
TEST(Dialogs, WithNoOneToAnswerTheDefaultAnswersAndTheLogSaysSo) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("KOHAUL_DIALOG_LOG"));
    ASSERT_TRUE(D::Unattended());
    QStringList logged;
    D::SetUnattendedLog([&logged](const QString& line) { logged << line; });
    const auto clear = qScopeGuard([] { D::SetUnattendedLog(nullptr); });
    const QString answered = QStringLiteral(", its default: no one was there to answer)");
    const struct {
        int flags;
        int answer;
        QString line;
        bool fault;
    } cases[] = {
        {D::vbYesNo | D::vbQuestion | D::vbDefaultButton2, D::vbNo,
         QStringLiteral("Port 3 : go on? (answered No") + answered, false},
        {D::vbRetryCancel | D::vbExclamation, D::vbRetry,
         QStringLiteral("Port 3 : go on? (answered Retry") + answered, true},
        {D::vbOKOnly | D::vbCritical, D::vbOK, QStringLiteral("Port 3 : go on?"), true},
        {D::vbOKOnly | D::vbInformation, D::vbOK, QStringLiteral("Port 3 : go on?"), false},
    };
    const QString program = QCoreApplication::applicationName() + QStringLiteral(": ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        logged.clear();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(D::MsgBox(QStringLiteral("Port 3 :\r\ngo on?     "), c.flags, QStringLiteral("T")),
                  c.answer);
        EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStderr()),
                  c.fault ? program + c.line + QLatin1Char('\n') : QString());
        EXPECT_EQ(logged, QStringList{c.line});
    }
    logged.clear();
    EXPECT_EQ(D::InputBox(QStringLiteral("Name"), QStringLiteral("T"), QStringLiteral("Weir")),
              QStringLiteral("Weir"));
    EXPECT_EQ(D::PasswordBox(QStringLiteral("Password"), QStringLiteral("T")), std::nullopt);
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Name (answered \"Weir\"") + answered,
                                   QStringLiteral("Password (answered Cancel") + answered}));
}

TEST(EndProgram, RunsClosersThenTheHandler) {
    std::vector<QString> order;
    platform::ClearEndClosers();
    platform::OnEndProgram([&] { order.push_back(QStringLiteral("file")); });
    platform::OnEndProgram([&] { order.push_back(QStringLiteral("port")); });
    int ended = -1;
    platform::SetEndHandler([&](int code) { ended = code; });
    platform::EndProgram(3);
    platform::SetEndHandler(nullptr);
    platform::ClearEndClosers();
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("port"), QStringLiteral("file")}));
}
