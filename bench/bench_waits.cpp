// CPU cost of the waits: a 5-second pause and a 5-second reply wait that fails must
// leave the core free (under 5 % of it), since every dialogue spends most of its time
// in them.
#include <sys/resource.h>

#include <QApplication>
#include <cstdio>

#include "library/frmTaskbar.h"
#include "library/modReply.h"
#include "platform/Clock.h"

namespace {
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <class F>
double CpuShare(const char* name, F run) {
    const double cpu0 = CpuSeconds();
    platform::Stopwatch wall;
    run();
    const double cpu = CpuSeconds() - cpu0;
    const double share = cpu / (wall.elapsedMs() / 1000.0);
    std::printf("%-32s wall %6.2f s  cpu %6.3f s  %5.2f %% of a core\n", name, wall.elapsedMs() / 1000.0, cpu,
                share * 100);
    return share;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::SetTimeScale(1);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    frmTaskbar::instance().txtCharacterWindow.setText(QString(60000, QLatin1Char('x')));

    const double delay = CpuShare("Delay", [&] { modReply::Delay(seconds * 1000); });
    const double wait = CpuShare("WaitForReply (fails)", [&] {
        modReply::WaitForReply(QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, seconds * 1000, false);
    });
    const bool ok = delay < 0.05 && wait < 0.05;
    std::printf("target: each under 5 %% of a core: %s\n", ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
