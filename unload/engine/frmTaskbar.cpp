#include "unload/engine/frmTaskbar.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>

#include "library/modCommand.h"
#include "library/modSocketEvents.h"
#include "platform/Clock.h"
#include "platform/ComPortMap.h"
#include "platform/EndProgram.h"
#include "platform/ProgramLauncher.h"
#include "platform/UserSetting.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modRunState.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

namespace vms = modVeloMinerSettings;

const QString kCrLf = QStringLiteral("\r\n");
// The longest line held while its end has not come (a logger line is far shorter).
constexpr qsizetype kLongestLine = 1 << 20;
// The progress caption changes at most this often: a stream of a million records must
// not spend its time redrawing the caption.
constexpr double kCaptionEveryMs = 100;

// What the lines of the chunk being handled added to the data file; it counts once the
// files are flushed (modReceive's counts only ever name lines that are on disk).
struct PendingLines {
    qint64 lines = 0;
    qint64 records = 0;
    QStringList recent;
};
PendingLines gPending;
platform::Stopwatch gCaptionWatch;
quint64 gCaptionTransfer = 0;  // the transfer whose caption was last shown

// An output file of the schedule failed: nothing more is written in this transfer.
void Fail(const QFile* file) {
    if (modReceive::WriteFailed) return;
    modReceive::WriteFailed = true;
    const QString error = file ? file->errorString() : QStringLiteral("The file is not open");
    modReceive::WriteError = error + QStringLiteral(" when writing to ") + modScheduleFiles::LoggerDir;
}

// The chunk's lines to disk, then counted.
void FlushWrittenLines() {
    using namespace modReceive;
    const int l = vms::CurrentVeloMiner;
    const int i = modRunState::CurrentSchedule;
    PendingLines pending;
    std::swap(pending, gPending);
    if (WriteFailed || !modScheduleFiles::ScheduleFilesOpen) return;
    for (QFile* file : {modScheduleFiles::DataFile(l, i), modScheduleFiles::HtmlDataFile(l, i),
                        modScheduleFiles::MdbTempFile()}) {
        if (file && file->isOpen() && !file->flush()) {
            Fail(file);
            return;
        }
    }
    LinesWritten += pending.lines;
    RecordsWritten += pending.records;
    RecentRecords += pending.recent;
    while (RecentRecords.size() > kRecentRecords)
        RecentRecords.removeFirst();
}

// The first caption of a transfer and the one at the bar's end are always shown.
bool CaptionDue(const QProgressBar& bar) {
    if (gCaptionTransfer == modReceive::TransferNumber && gCaptionWatch.elapsedMs() < kCaptionEveryMs &&
        bar.value() < bar.maximum())
        return false;
    gCaptionTransfer = modReceive::TransferNumber;
    gCaptionWatch.restart();
    return true;
}

// A number as plain decimal text: no exponent, no fraction when it has none.
QString PlainNumber(double value) {
    if (value == static_cast<double>(static_cast<qint64>(value)))
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'f', 6).remove(QRegularExpression(QStringLiteral("0+$")));
}

}  // namespace

frmTaskbar::frmTaskbar() {
    setObjectName(QStringLiteral("frmTaskbar"));
    MSComm1.setObjectName(QStringLiteral("MSComm1"));
    Winsock1.setObjectName(QStringLiteral("Winsock1"));
    txtCharacterWindow.onChange = [this] { txtCharacterWindow_Change(); };
    connect(&MSComm1, &platform::MSComm::OnComm, this, &frmTaskbar::MSComm1_OnComm);
    connect(&Winsock1, &platform::WinsockArray::DataArrival, this, &frmTaskbar::Winsock1_DataArrival);
    connect(&Winsock1, &platform::WinsockArray::Connected, this, &frmTaskbar::Winsock1_Connect);
    connect(&Winsock1, &platform::WinsockArray::Closed, this, &frmTaskbar::Winsock1_Close);
    connect(&Winsock1, &platform::WinsockArray::Error, this, &frmTaskbar::Winsock1_Error);
}

frmTaskbar::~frmTaskbar() {
    txtCharacterWindow.onChange = nullptr;
    Winsock1.disconnect(this);
    MSComm1.disconnect(this);
}

void frmTaskbar::Form_Load() {
    modMessages::AppTitle = QStringLiteral("veloMiner KoHaul");

    // The install folder is kept per user under a key made from the folder we were
    // started in; without it the control panel has not been set up here yet.
    const QString startFolder = QDir::currentPath();
    const QString installFolder = platform::GetSetting(platform::SettingKeyForFolder(startFolder));
    if (installFolder.isEmpty()) {
        platform::Launch launch;
        launch.program = platform::ProgramBesideUs(QStringLiteral("kohaulop"));
        launch.workingFolder = startFolder;
        launch.style = platform::WindowStyle::MinimizedWithFocus;
        platform::StartProgram(launch);
        platform::EndProgram(0);
        return;
    }
    modAppPath::AppPath =
        installFolder.endsWith(QLatin1Char('/')) ? installFolder : installFolder + QLatin1Char('/');
    platform::SetComPortMapFolder(modAppPath::AppPath);

    if (!modOptions::ReadAllOptions()) return;
    const QString options = QStringLiteral("Options");
    for (const char* key :
         {"ShowKoHaulOnStartup", "RunKoHaulOnStartup", "HideKoHaulAfterUnload", "ExitAfterUnload"})
        if (!modOptions::ReadOption(options, QLatin1String(key))) return;
    modOptions::ReadSmartIni(QStringLiteral("Smart"), QStringLiteral("SmartTop"));
    modOptions::ReadSmartIni(QStringLiteral("Smart"), QStringLiteral("SmartLeft"));
    if (modOptions::Language.isEmpty()) modOptions::Language = QStringLiteral("English");
    modLanguage::LanguageInUse = modOptions::UseLangFile;
    if (modLanguage::LanguageInUse) modLanguage::LoadLanguageFile();
    modEthernet::SocketIndex = 0;
    modRS232::RThresholdValue = 1;

    if (modOptions::ShowKoHaulOnStartup) {
        frmSmart& window = frmSmart::Load();
        window.show();
        window.setWindowTitle(QStringLiteral(" veloMiner KoHaul 2.37"));
        modReply::Delay(800);
        window.setWindowTitle(QStringLiteral(" veloMiner KoHaul"));
    }
    modReply::Delay(800);
    // The press runs the whole run before the start-up goes on; a window not shown is
    // loaded for it all the same and still gets every status text.
    if (modOptions::RunKoHaulOnStartup || modFoundIni::CommandLineRun) frmSmart::Load().cmdUnload_Click();
}

void frmTaskbar::MSComm1_OnComm() {
    // Only received characters matter here; the carrier is read where it is needed.
    if (MSComm1.CommEvent() == platform::MSComm::comEvReceive) ReadComPort();
}

void frmTaskbar::ReadComPort() {
    // No second receive event while the input is drained.
    MSComm1.setRThreshold(0);
    while (MSComm1.InBufferCount() >= 1)
        ProcessReceivedData(QStringLiteral("ComPort"));
    MSComm1.setRThreshold(modRS232::RThresholdValue);
}

void frmTaskbar::ProcessReceivedData(const QString& source) {
    using namespace modReceive;
    if (source == QLatin1String("ComPort")) {
        RxChunk = MSComm1.Input();
    } else if (source == QLatin1String("Ethernet")) {
        RxChunk = SocketRxData;
    }
    ProgressChunk = RxChunk;
    txtCharacterWindow.append(RxChunk);
    const int slot = vms::CurrentVeloMiner;
    if (!modRunState::Receiving || slot < 1 || slot > vms::kSlots) return;

    const QString& model = vms::Model[static_cast<size_t>(slot)];
    const bool jobBased = model.contains(QLatin1String("VX4"));
    if (!jobBased) {
        ShowUnloadProgress(RxChunk);
        if (RxChunk.contains(QLatin1Char('&'))) {
            EndOfDataVX722 = true;
            RxChunk.remove(QLatin1Char('&'));
        }
    }
    // A model that holds "VX4" without beginning with it writes no lines.
    const bool writesLines = !jobBased || model.startsWith(QLatin1String("VX4"));
    const QString& chunk = RxChunk;
    qsizetype from = 0;
    while (from < chunk.size()) {
        const qsizetype cr = chunk.indexOf(QLatin1Char('\r'), from);
        const qsizetype end = cr < 0 ? chunk.size() : cr;
        // A bare LF never ends a line and never goes into one.
        QStringView piece = QStringView(chunk).sliced(from, end - from);
        for (qsizetype lf = piece.indexOf(u'\n'); lf >= 0; lf = piece.indexOf(u'\n')) {
            RxLine += piece.first(lf);
            piece = piece.sliced(lf + 1);
        }
        RxLine += piece;
        if (cr < 0) {
            // A logger that never ends its line must not grow the memory without bound:
            // what has come is written as a line of its own.
            if (RxLine.size() > kLongestLine) {
                if (writesLines) WriteUnloadLine(RxLine + kCrLf);
                RxLine.clear();
            }
            break;
        }
        if (!jobBased) {
            if (RxLine.endsWith(QLatin1String(",3::")))
                EndOfDataVX722 = true;
            else if (!IsNoDataReply(RxLine))
                WriteUnloadLine(RxLine + kCrLf);
        } else if (writesLines) {
            if (RxLine.contains(QLatin1String(",ABCDEF01;")))
                EndOfDataVX4 = true;
            else
                WriteUnloadLine(RxLine + kCrLf);
        }
        RxLine.clear();
        from = cr + 1;
    }
    FlushWrittenLines();
}

void frmTaskbar::WriteUnloadLine(const QString& line) {
    using namespace modReceive;
    namespace files = modScheduleFiles;
    // After a failure nothing more is written for the schedule, and it is reported once.
    if (WriteFailed) return;
    const int l = vms::CurrentVeloMiner;
    const int i = modRunState::CurrentSchedule;
    if (l < 1 || l > vms::kSlots || i < 0 || i >= vms::kRow) return;
    const auto ls = static_cast<size_t>(l);
    const auto is = static_cast<size_t>(i);
    const bool jobBased = vms::Model[ls].contains(QLatin1String("VX4"));

    if (!files::ScheduleFilesOpen) {
        // The openers report a failure through the transfer, after its wait: nothing here
        // may show a box or pump events.
        files::ReportOpenErrors = false;
        files::OpenErrorText.clear();
        if (vms::CsvOutput[ls][is] == 0) {
            files::WriteReplayHeader(l, i);
        } else if (!jobBased) {
            files::WriteCsvHeader(l, i, false);
        } else if (!files::OpenScheduleFiles(l, i)) {
            modUnloadState::StopRequested = true;
        }
        files::ReportOpenErrors = true;
        if (!files::ScheduleFilesOpen) {
            WriteFailed = true;
            WriteError = files::OpenErrorText;
            return;
        }
    }

    const QByteArray bytes = line.toUtf8();
    auto write = [&bytes](QFile* file) {
        if (file && file->write(bytes) == bytes.size()) return true;
        Fail(file);
        return false;
    };
    if (vms::ScheduleSelected[ls][is] == 1) {
        if (!write(files::DataFile(l, i))) return;
        gPending.lines += 1;
        QString text = line;
        text.chop(kCrLf.size());
        if (IsRecord(text, jobBased)) {
            gPending.records += 1;
            gPending.recent.append(text);
            if (gPending.recent.size() > kRecentRecords) gPending.recent.removeFirst();
        }
    }
    if (vms::HtmlOutput[ls][is] == 1 && !write(files::HtmlDataFile(l, i))) return;
    if (vms::MdbOutput[ls] == QLatin1String("1") && !jobBased && modOptions::SaveToOneFile &&
        !write(files::MdbTempFile()))
        return;
    if (jobBased) ShowUnloadProgress(line);
}

void frmTaskbar::ShowUnloadProgress(const QString& text) {
    using namespace modReceive;
    const int l = vms::CurrentVeloMiner;
    const int i = modRunState::CurrentSchedule;
    if (l < 1 || l > vms::kSlots || i < 0 || i >= vms::kRow) return;
    const auto ls = static_cast<size_t>(l);
    RxCountdown = vms::ConnectionTimeout[ls];
    if (!frmSmart::isLoaded()) return;
    frmSmart& smart = frmSmart::instance();
    QProgressBar& bar = smart.pbStatus;
    const bool language = modLanguage::LanguageInUse;

    if (!vms::Model[ls].contains(QLatin1String("VX4"))) {
        if (!CountDataPoints || bar.maximum() < ProgressValue) return;
        const bool replay = vms::CsvOutput[ls][static_cast<size_t>(i)] == 0;
        modRunState::DataPointsReceived += static_cast<double>(ProgressChunk.count(QLatin1Char(',')));
        if (replay)
            modRunState::DataPointsReceived -=
                3.0 * static_cast<double>(ProgressChunk.count(QLatin1Char('\r')));
        ProgressValue = modRunState::DataPointsReceived;
        if (bar.maximum() >= ProgressValue) bar.setValue(static_cast<int>(ProgressValue));
        if (modMessages::SmartVisible && CaptionDue(bar)) {
            smart.setWindowTitle(ProgressPrefix + QStringLiteral(" : ") + QString::number(bar.value()) +
                                 QStringLiteral(" of ") + PlainNumber(modRunState::DataAmount) +
                                 (language ? QLatin1Char(' ') + modLanguage::GetLangText(902)
                                           : QStringLiteral(" data points")));
        }
        return;
    }
    if (!text.contains(QLatin1Char('\r'))) return;
    if (bar.maximum() > bar.value()) bar.setValue(bar.value() + 1);
    if (CaptionDue(bar)) {
        smart.setWindowTitle(
            ProgressPrefix + QStringLiteral(" : ") + QString::number(bar.value()) + QStringLiteral(" of ") +
            PlainNumber(modRunState::ScheduleRecords[ls][static_cast<size_t>(i)]) +
            (language ? QLatin1Char(' ') + modLanguage::GetLangText(903) : QStringLiteral(" records")));
    }
}

void frmTaskbar::txtCharacterWindow_Change() {
    if (txtCharacterWindow.Length() > kReplyBufferLimit) txtCharacterWindow.setText(QString());
}

void frmTaskbar::Winsock1_DataArrival(int index, qint64 /*bytesTotal*/) {
    modSocketEvents::Winsock1_DataArrival(Winsock1, index, modReceive::SocketRxData,
                                          [this](const QString& src) { ProcessReceivedData(src); });
}

void frmTaskbar::Winsock1_Connect(int index) {
    if (Winsock1(index).State() == platform::Winsock::sckConnected) {
        modReceive::TcpConnected = true;
    } else {
        modCommand::ConnectionType = QStringLiteral("None");
        modReceive::TcpConnected = false;
    }
}

void frmTaskbar::Winsock1_Close(int /*index*/) {
    // While a logger is being handled a peer's close changes nothing: later sends go
    // nowhere and the waits run out.
    if (modUnloadState::LinkOpen) return;
    modCommand::ConnectionType = QStringLiteral("None");
    modReceive::TcpConnected = false;
}

void frmTaskbar::Winsock1_Error(int /*index*/, int /*number*/, const QString& /*description*/) {
    // A failed connect shows as the connect wait running out; a dropped peer as missing data.
}
