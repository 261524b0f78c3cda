/*
 * Sends a command through modCommand and polls the taskbar's character window until the expected
 * markers arrive. The outcome is kept in LastResult and LastReply, which later callers read;
 * GetJobList is one of them and turns the DIRJOBS reply into JobNames. SendTest clears the window
 * before sending, so text left from an earlier exchange can never match. Reset puts all three
 * variables back to their starting values.
 */
#include "unload/support/modReply.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modReply {

links::Result LastResult = links::Result::None;
QString LastReply;
tables::Table<QString, kJobs + 1> JobNames;

void Reset() {
    LastResult = links::Result::None;
    LastReply.clear();
    JobNames.fill(QString());
}

namespace vms = modVeloMinerSettings;

double NowWithFraction() {
    // Date and time from one reading, so a reading at midnight cannot be a day off.
    const QDateTime now = QDateTime::currentDateTime();
    // Days are counted from 1899-12-30 and the time of day is added as a fraction: 1899-12-31 at
    // 12:00 gives 1 + 0.5 = 1.5.
    const qint64 days = QDate(1899, 12, 30).daysTo(now.date());
    return static_cast<double>(days) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

void Delay(double ms) {
    platform::PumpForMs(platform::ScaledPauseMs(ms));
}

bool SendTest(const QString& command, const QString& passMarker, int passCount, const QString& endMarker,
              int endCount, double timeoutSeconds) {
    // With an end count of 0 the loop would stop at once and the wait would count as passed
    // without any reply.
    if (endMarker.isEmpty() || endCount == 0) {
        modMessages::AssertFailure(QStringLiteral("SendTest : End Conditions Not Defined"));
        return false;
    }
    // No pass marker means no pass hits are needed, so end markers are searched from the start of
    // the buffer and the reply starts at 0.
    if (passMarker.isEmpty()) passCount = 0;
    auto& taskbar = frmTaskbar::instance();
    // This check comes before the window is cleared, so a dropped carrier leaves the buffer and
    // the logger untouched.
    if (modUnloadState::ModemConnected && !taskbar.MSComm1.CDHolding()) return false;

    taskbar.txtCharacterWindow.clear();
    modCommand::SendCommand(command);
    if (timeoutSeconds == 0) {
        if (vms::CurrentConnectionTimeout() < 1) {
            modMessages::AssertFailure(QStringLiteral("Connection Timeout is Zero"));
            return false;
        }
        timeoutSeconds = vms::CurrentConnectionTimeout();
    }

    // The wait is measured on a monotonic clock: neither midnight nor a clock change
    // stretches or cuts it.
    const platform::Stopwatch watch;
    // For example, a timeout of 5 s becomes 5055 ms before platform scaling.
    const double limitMs = platform::ScaledTimeoutMs((timeoutSeconds + 0.055) * 1000.0);
    qsizetype searchFrom = 0;
    qsizetype replyStart = 0;
    qsizetype firstEnd = -1;
    int passHits = 0;
    int endHits = 0;
    // Starting as true means the first cycle never sleeps.
    bool hitLastCycle = true;
    quint64 searchedRevision = 0;
    do {
        if (endHits >= endCount) break;
        // Sleep only when the last search found nothing and nothing new has arrived.
        const bool unchanged = !hitLastCycle && taskbar.txtCharacterWindow.Revision() == searchedRevision;
        const double left = limitMs - watch.elapsedMs();
        // A sleep lasts at most 10 ms and never runs past the limit; otherwise events are only
        // pumped.
        platform::PumpEvents(unchanged ? std::clamp(static_cast<int>(left), 0, 10) : 0);
        const QString& buffer = taskbar.txtCharacterWindow.Text();
        searchedRevision = taskbar.txtCharacterWindow.Revision();
        hitLastCycle = false;
        // At most one hit is counted per cycle, and all pass markers must be found before end
        // markers are looked for.
        if (passHits < passCount) {
            const qsizetype k = buffer.indexOf(passMarker, searchFrom);
            if (k >= 0) {
                ++passHits;
                searchFrom = replyStart = k + passMarker.size();
                hitLastCycle = true;
            }
        } else {
            const qsizetype k = buffer.indexOf(endMarker, searchFrom);
            if (k >= 0) {
                ++endHits;
                searchFrom = k + endMarker.size();
                if (firstEnd < 0) firstEnd = k;
                hitLastCycle = true;
            }
        }
    } while (watch.elapsedMs() < limitMs);

    if (endHits >= endCount) {
        LastResult = links::Result::Pass;
        // For example, with "J,a,b\r\n", pass marker "J," and end marker "\r\n": replyStart is 2,
        // firstEnd is 5, and the reply is "a,b".
        LastReply = taskbar.txtCharacterWindow.Text().mid(replyStart, firstEnd - replyStart);
        return true;
    }
    LastResult = links::Result::Fail;
    LastReply.clear();
    return false;
}

bool GetJobList() {
    if (!SendTest(QStringLiteral("DIRJOBS"), QStringLiteral("J,"), 1, QStringLiteral("\r\n"), 1, 0)) {
        modMessages::ShowMessage(QStringLiteral("Connection Failed"), modLanguage::GetLangText(999),
                                 QString(), modLanguage::GetLangText(929), modMessages::kCritical);
        return false;
    }
    // The names are the second ";"-separated field of the reply, with quotes and spaces stripped
    // before they are split on ",".
    QString names = modCommand::GetField(LastReply, 2, QStringLiteral(";"));
    names.remove(QLatin1Char('"'));
    names.remove(QLatin1Char(' '));
    if (names.isEmpty()) return false;
    // Stops at the first empty field and never goes past entry 1000.
    for (int n = 1; n <= kJobs; ++n) {
        const QString name = modCommand::GetField(names, n, QStringLiteral(","));
        if (name.isEmpty()) break;
        JobNames[n] = name;
    }
    return true;
}

}  // namespace modReply
