// The transfer of one schedule: the set-up line that puts the logger's output in the
// schedule's format, the unload command (from the last-unload time where the schedule
// asks only for new data), the wait while the receive path writes the stream into the
// schedule's files, and the closing: last-unload time, files closed, conversions, the
// desktop copy. What was received stays, however the transfer ends; one that ended
// before the logger's end mark (a stop, a cut or silent stream, a lost carrier) says so.
// The files and the last-unload time agree however the program ends: see modTransferNote
// for the order of the steps, and what the next unload does after a killed one.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/OutputFile.h"
#include "platform/TextFile.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modTransferNote.h"
#include "unload/support/modOptions.h"
#include "unload/support/modReply.h"

namespace {

using engine::ConnectionFailed;

// The characters of a text, as their codes: a QStringView's, or the bytes of a line read
// as they are (one character a byte).
const char16_t* Codes(QStringView text) {
    return text.utf16();
}
const uchar* Codes(QLatin1StringView text) {
    return reinterpret_cast<const uchar*>(text.data());
}

// The text matches the pattern character for character: a "9" in the pattern stands for
// any digit, every other character for itself. Checked on every record of a stream.
template <typename Text>
bool HasShape(Text text, std::string_view pattern) {
    if (text.size() != static_cast<qsizetype>(pattern.size())) return false;
    const auto* const c = Codes(text);
    for (size_t k = 0; k < pattern.size(); ++k) {
        const char16_t code = c[k];
        const bool fits =
            pattern[k] == '9' ? code >= u'0' && code <= u'9' : code == static_cast<char16_t>(pattern[k]);
        if (!fits) return false;
    }
    return true;
}

// Two digits at the 0-based position, read as a number from low to high.
template <typename Text>
bool InRange(Text text, qsizetype at, int low, int high) {
    const auto* const c = Codes(text);
    const int value = (c[at] - '0') * 10 + (c[at + 1] - '0');
    return value >= low && value <= high;
}

// yyyy/mm/dd,hh:mm:ss,0.ffffff
constexpr std::string_view kTime28Shape = "9999/99/99,99:99:99,9.999999";

// HasShape for that shape, with no branch on any place: every record of a stream is
// checked so.
template <size_t K, typename Code>
unsigned FitsTime28At(const Code* c) {
    const unsigned code = c[K];
    return static_cast<unsigned>(
        kTime28Shape[K] == '9' ? code - u'0' <= 9U : code == static_cast<unsigned char>(kTime28Shape[K]));
}

template <typename Code, size_t... K>
bool HasTime28Shape(const Code* c, std::index_sequence<K...>) {
    return (FitsTime28At<K>(c) & ...) != 0U;
}

template <typename Text>
bool IsTime28(Text text) {
    if (text.size() != static_cast<qsizetype>(kTime28Shape.size())) return false;
    if (!HasTime28Shape(Codes(text), std::make_index_sequence<kTime28Shape.size()>())) return false;
    return InRange(text, 5, 1, 12) && InRange(text, 8, 1, 31);
}

// How a transfer's wait ended.
enum class WaitEnd { EndOfData, Other, CarrierLost };

// Waits, a round of about a second at a time, until the end flag is set, the logger has
// sent nothing for its connection time-out (the receive path starts the count again on
// every line or chunk), a dial-up carrier is lost, the stream was cut at a line that is
// no record or the schedule's files cannot take the data.
WaitEnd WaitForEndOfData(int slot, const bool& endOfData) {
    const bool dialup = vms::VeloMinerLinkType[slot] == links::LinkType::Dialup;
    while (!endOfData && !rx::WriteFailed && !rx::StreamCut) {
        platform::PumpEvents(0);
        modReply::Delay(1000);
        if (--rx::RxCountdown <= 0) break;
        if (dialup && !frmTaskbar::instance().MSComm1.CDHolding()) {
            modMessages::ShowMessage(QStringLiteral("Modem Connection Lost"), GetLangText(106), QString(),
                                     QString(), modMessages::kStatusOnly);
            return WaitEnd::CarrierLost;
        }
    }
    // The end mark counts only with no line before it that cut the stream.
    return endOfData && !rx::StreamCut ? WaitEnd::EndOfData : WaitEnd::Other;
}

// A stream still coming past what the logger announced is told to stop, and what is on
// its way is let arrive in the reply buffer, a round of about a second at a time until a
// round brings nothing (at most the connection time-out): none of it may reach the files
// of the next schedule.
void StopStream(int slot) {
    modCommand::SendCommand(QStringLiteral("Q"));
    const auto& buffer = frmTaskbar::instance().txtCharacterWindow;
    for (int round = 0; round < std::max<int>(1, vms::ConnectionTimeout[slot]); ++round) {
        const quint64 seen = buffer.Revision();
        modReply::Delay(1000);
        if (buffer.Revision() == seen) break;
    }
}

// The unload command goes out with the receive path set to take the stream as data, and
// the wait runs; true when the end flag came.
bool Receive(int slot, const QString& command, const bool& endOfData) {
    frmTaskbar& taskbar = frmTaskbar::instance();
    taskbar.txtCharacterWindow.clear();
    rx::ProgressChunk.clear();
    rx::RxLine.clear();
    rx::UnloadCommand = command;
    run::Receiving = true;
    modCommand::SendCommand(command);
    const WaitEnd end = WaitForEndOfData(slot, endOfData);
    run::Receiving = false;
    // The record held back is whole unless a lost carrier ended the stream: the modem's own
    // line end may have closed a record cut short.
    if (end != WaitEnd::CarrierLost) taskbar.WriteHeldRecord();
    return end == WaitEnd::EndOfData;
}

// The note of the schedule's transfer in the logger's folder.
QString NoteName(const QString& letter) {
    return sf::TransferNoteName(letter);
}

const QString kHtmlData = QStringLiteral("html/htmldata");

// The names of the files a transfer of schedule index i, letter L, appends to, in the
// logger's folder: its data files (any stem), the HTML data file, the database work file and
// the raw stream.
bool IsScheduleFile(const QString& name, int i, const QString& letter) {
    if (name == kHtmlData + letter + QStringLiteral(".txt") || name == sf::kRawStreamName) return true;
    if (!platform::IsPlainFileName(name) || name.startsWith(QLatin1Char('.'))) return false;
    if (name == QStringLiteral("temp") + sf::TempSuffix[i]) return true;
    return name.endsWith(letter + QStringLiteral(".csv")) || name.endsWith(letter + QStringLiteral(".khp"));
}

// The logger as a note names it: its key and model.
QString LoggerOfNote(int l) {
    return vms::LoggerKey[l] + QLatin1Char(' ') + vms::Model[l];
}

// A copy of the data file, read in the logger's folder as the run holds it, never by its
// path again, and only while it is the file the run wrote, as long as written. Empty when it
// was written, else the reason.
QString CopyDataFile(const QString& dataPath, const QString& copy) {
    QFile in;
    if (QString reason = sf::OpenWrittenForReading(in, dataPath); !reason.isEmpty()) return reason;
    if (!in.isOpen()) return QString::fromLocal8Bit(std::strerror(ENOENT));
    platform::OutputReplacement out(copy);
    if (QString reason = out.open(); !reason.isEmpty()) return reason;
    constexpr qint64 kPiece = 64 * 1024;
    while (!in.atEnd()) {
        const QByteArray piece = in.read(kPiece);
        if (in.error() != QFileDevice::NoError) return in.errorString();
        if (!platform::WriteAll(out.device(), piece)) return out.device().errorString();
    }
    if (const QString change = sf::WrittenFileChange(dataPath, &in); !change.isEmpty())
        return sf::NotAsWrittenText(dataPath, change);
    return out.commit();
}

}  // namespace

void frmSmart::RecoverTransfer(int l, int i) {
    if (!engine::IsSlotSchedule(l, i) || !sf::LoggerFolder.isOpen()) return;
    const QString letter = ScheduleLetter(l, i);
    if (letter.isEmpty()) return;
    modTransferNote::Expected expected;
    expected.logger = LoggerOfNote(l);
    expected.letter = letter;
    expected.isFile = [&](const QString& name) { return IsScheduleFile(name, i, letter); };
    expected.isUlast = [&](const QString& name) { return IsUlastFileName(l, i, name); };
    const modTransferNote::Recovered recovered =
        modTransferNote::Recover(sf::LoggerFolder, NoteName(letter), expected);
    for (const QString& text : recovered.said)
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
    if (!recovered.reason.isEmpty()) {
        const QString text = QStringLiteral("The Files of Schedule ") + letter +
                             QStringLiteral(
                                 " hold Records of an Unload that was cut short and could not be "
                                 "Cleaned Up (") +
                             recovered.reason + QStringLiteral(") : nothing more is Unloaded into them");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
        UnwritableFolder = sf::LoggerDir;
    } else if (!recovered.forward.isEmpty()) {
        const QString text = QStringLiteral("Schedule ") + letter +
                             QStringLiteral(
                                 " : the Records of an Unload that was cut short that its Files hold count "
                                 "as Unloaded : the Last Unload Time is now ") +
                             recovered.forward;
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
    } else if (recovered.undone) {
        const QString text = QStringLiteral("Schedule ") + letter +
                             QStringLiteral(
                                 " : the Records of an Unload that was cut short were taken out of "
                                 "its Files and are Unloaded again");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
    }
}

bool frmSmart::UnloadSchedule(int l, int i) {
    if (StopRequested || !engine::IsSlotSchedule(l, i)) return false;
    const QString letter = sf::ScheduleLetters.mid(i, 1);
    const QString& dataPath = sf::DataFilePath[l][i];
    const bool jobBased = series::IsJobSeries(vms::Model[l]);
    const bool replay = vms::CsvOutput[l][i] == 0;
    const bool rawStream = series::WritesJobStream(vms::Model[l]) && vms::CsvOutput[l][i] == 1;

    rx::RxCountdown = vms::ConnectionTimeout[l];
    run::CurrentSchedule = i;
    run::ScheduleNoData[i] = true;
    CutTakenBack = false;

    QString english;
    QString language;
    const QString& description = vms::Description[l];
    if (!description.isEmpty()) {
        english = description + QStringLiteral(" : Schedule ") + letter;
        language = description + QStringLiteral(" : ") + letter;
    } else {
        const bool network = vms::IsNetworkAddress[l];
        const QString& port = vms::PortOrAddress[l];
        english = vms::Model[l] + (network ? QStringLiteral(" at ") : QStringLiteral(" on Com ")) + port +
                  QStringLiteral(" : ") + letter;
        language = vms::Model[l] + QLatin1Char(' ') + GetLangText(network ? 961 : 954) + QLatin1Char(' ') +
                   port + QStringLiteral(" : ") + letter;
    }
    modMessages::ShowMessage(english, language, QString(), QString(), modMessages::kStatusOnly);
    rx::ProgressPrefix = windowTitle();
    sf::ScheduleFilesOpen = false;
    rx::StartTransfer();
    // A transfer that brings no data removes only a file it made. A file that was there
    // before (one-file mode, an unload within the same second, anything else at that path)
    // is never deleted: a plain file goes back to the size it had, so a schedule line
    // without records leaves nothing behind. So do the HTML data file (rows a failed page
    // kept for the next one) and the database work file (rows that wait for the database).
    // All of it in the logger's folder as the unload opened it, by name.
    modTransferNote::Files files{sf::HeldLoggerFolder(), sf::LoggerDir, {}, {}, {}};
    if (vms::HtmlOutput[l][i] == 1) files.html = sf::HeldHtmlFolder();
    const QString dataName =
        dataPath.startsWith(sf::LoggerDir) ? dataPath.mid(sf::LoggerDir.size()) : QString();
    if (!dataName.isEmpty()) files.names << dataName;
    if (vms::HtmlOutput[l][i] == 1) files.work << kHtmlData + letter + QStringLiteral(".txt");
    if (sf::WritesMdbWorkFile(l, i)) {
        // A work file whose lines can never be stored goes first, not while the note keeps it.
        sf::DropUnusableMdbWorkFile(i);
        files.work << QStringLiteral("temp") + sf::TempSuffix[i];
    }
    if (rawStream) {
        // The stream is made new by this transfer: what stands at its name is never appended to.
        QStringList said;
        sf::SetAsideStrayRawStream(&said);
        for (const QString& text : said)
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
        files.work << sf::kRawStreamName;
    }
    files.names << files.work;
    if (const QString reason = modTransferNote::Mark(files); !reason.isEmpty()) {
        const QString text = QStringLiteral("The Output Folder cannot be Written : ") + reason;
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
        // Its data cannot be written: the logger keeps it, and is sent nothing that may clear it.
        AbandonLogger();
        return false;
    }
    UlastNotStored = false;
    // Just before the unload command: the note of what the transfer may append to.
    auto beginNote = [&] {
        QString ulast = UlastFilePath(l, i);
        if (ulast.startsWith(sf::LoggerDir)) ulast = ulast.mid(sf::LoggerDir.size());
        const QString reason = modTransferNote::Begin(NoteName(letter), LoggerOfNote(l), letter,
                                                      jobBased ? JobName : QString(), ulast);
        if (reason.isEmpty()) return true;
        const QString text = QStringLiteral("Cannot write ") + sf::LoggerDir + NoteName(letter) +
                             QStringLiteral(" (") + reason + QStringLiteral(") : Schedule ") + letter +
                             QStringLiteral(" is not Unloaded");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
        AbandonLogger();
        return false;
    };
    // A last-unload file that stands there but is not read would ask the logger for all its
    // data again: the schedule waits until the user puts it right.
    auto timeRead = [&](const UlastTime& since) {
        if (since.refused.isEmpty() || vms::UlastMode[l][i] == 0) return true;
        const QString text = QStringLiteral("The Last Unload Time cannot be Read from ") + since.path +
                             QStringLiteral(" (") + since.refused + QStringLiteral(") : Schedule ") + letter +
                             QStringLiteral(" is not Unloaded");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
        modTransferNote::Reset();
        AbandonLogger();
        return false;
    };

    bool transferred = false;
    bool ended = false;
    if (jobBased) {
        rx::EndOfDataVX4 = false;
        const double records = run::ScheduleRecords[l][i];
        if (!JobName.isEmpty() && records > 0) {
            pbStatus.setValue(0);
            pbStatus.setMaximum(engine::BarValue(records));
            if (!modReply::SendTest(QStringLiteral("/H/E/u/n/m/r/z STATUS1"), QStringLiteral("S,"), 1,
                                    QStringLiteral("\r\n"), 1, 0)) {
                ConnectionFailed();
                return false;
            }
            const UlastTime since = ReadUlastTime(l, i);
            if (!timeRead(since)) return false;
            QString command = QStringLiteral("U\"") + JobName + QLatin1Char('"') + letter;
            if (vms::UlastMode[l][i] != 0 && !since.time.isEmpty())
                command += QLatin1Char('[') + since.time + QLatin1Char(']');
            if (!beginNote()) return false;
            ended = Receive(l, command, rx::EndOfDataVX4);
            transferred = true;
        }
    } else {
        rx::EndOfDataVX722 = false;
        if (run::ScheduleRecords[l][2] > 0) {
            // The codes 58, 44 and 38 are ":", "," and "&".
            const bool setUp =
                replay
                    ? modReply::SendTest(QStringLiteral("/H P25=38 P25"), QStringLiteral("P,"), 1,
                                         QStringLiteral("\r\n"), 1, 0)
                    : modReply::SendTest(QStringLiteral("/h/D/T/e/u/n/m/r/z P39=0 P40=58 P22=44 P25=38 P25"),
                                         QStringLiteral("38"), 1, QStringLiteral("\r\n"), 1, 0);
            if (!setUp) {
                ConnectionFailed();
                return false;
            }
            rx::CountDataPoints = true;
            rx::ProgressValue = 0;
            const UlastTime since = ReadUlastTimeVX722(l, i);
            if (!timeRead(since)) return false;
            QString command = QStringLiteral("U") + letter;
            if (vms::UlastMode[l][i] != 0 && !since.time.isEmpty())
                command += QLatin1Char('(') + since.time + QLatin1Char(')');
            if (!beginNote()) return false;
            ended = Receive(l, command, rx::EndOfDataVX722);
            transferred = true;
        }
    }

    // The files cannot take what the logger still sends: it is told to stop at once.
    if (transferred && rx::WriteFailed) AbandonLogger();
    if (transferred && rx::StreamCut) {
        const QString cut = QStringLiteral(" : the Line \"") + rx::ShownLine(rx::CutLine) +
                            QStringLiteral("\" is no Record : the Data Received from it on is not Saved");
        modMessages::ShowMessage(english + cut, language + cut, QString(), QString(),
                                 modMessages::kStatusOnly);
    }
    if (transferred && !ended && !rx::WriteFailed &&
        (rx::PastAnnounced || rx::DroppingLongLine || rx::StreamCut)) {
        if (rx::PastAnnounced) {
            const QString more =
                QStringLiteral(" : More Data came than the veloMiner Announced : it was told to Stop");
            modMessages::ShowMessage(english + more, language + more, QString(), QString(),
                                     modMessages::kStatusOnly);
        }
        StopStream(l);
    }
    if (rx::DroppingLongLine || rx::LongLineDropped > 0) {
        const QString dropped = QStringLiteral(" : a Line of more than ") +
                                QString::number(rx::kLongestLine) +
                                QStringLiteral(" Characters without a Line End was not Saved");
        modMessages::ShowMessage(english + dropped, language + dropped, QString(), QString(),
                                 modMessages::kStatusOnly);
    }

    // Whether data came: the records that reached the data file, never the reply buffer.
    if (rx::RecordsWritten > 0) {
        run::NoDataFound = false;
        run::ScheduleNoData[i] = false;
    }

    // The replay file's data section is closed, unless every unload appends to one file:
    // before the time moves, as it is part of what the time covers.
    QFile* dataOut = sf::DataFile(l, i);
    if (replay && !modOptions::SaveToOneFile && dataOut && dataOut->isOpen()) {
        if (sf::AppendText(dataOut, QStringLiteral("</ALL_DATA>\r\n")))
            modTransferNote::Commit(NextUlastValue(l, i, rx::LatestRecord), {dataOut});
        else if (rx::WriteError.isEmpty())
            rx::WriteError = dataOut->errorString() + QStringLiteral(" when writing to ") + dataPath;
    }
    // A data file that could not be written whole is neither mailed nor uploaded. Where the
    // logger's data goes out so, its time does not move: the records go out of its files
    // again and come whole with the next unload.
    const bool cut = transferred && (rx::WriteFailed || !rx::WriteError.isEmpty());
    if (cut) run::DataFileCut[i] = true;
    CutTakenBack = cut && engine::DeliversData(l);
    if (CutTakenBack && rx::RecordsWritten > 0) {
        PendingUlastTime = PendingTime{};
        UlastNotStored = true;
        if (jobBased) pbStatus.setValue(0);
    } else if (transferred && jobBased) {
        SaveUlastTime(l, i);
        pbStatus.setValue(0);
    } else if (transferred && rx::RecordsWritten > 0) {
        SaveUlastTimeVX722(l, i);
    }
    sf::CloseScheduleFiles();
    sf::ScheduleFilesOpen = false;
    if (!rx::WriteError.isEmpty())
        modMessages::ShowMessage(rx::WriteError, rx::WriteError, QString(), QString(),
                                 modMessages::kCritical);
    // A file that failed stopped the stream, not the logger: that is said by its own message.
    if (transferred && !ended && !rx::WriteFailed) {
        TransferIncomplete = true;
        AnyTransferIncomplete = true;
        run::AnyLoggerIncomplete = true;
        const QString kept = QStringLiteral(" Incomplete : ") + QString::number(rx::RecordsWritten) +
                             QStringLiteral(" records received and kept");
        modMessages::ShowMessage(english + kept, language + kept, QString(), QString(),
                                 modMessages::kStatusOnly);
    }

    // Said for a schedule whose records of this unload are not kept for their delivery.
    const auto sayTakenBack = [&] {
        if (!CutTakenBack) return;
        const QString text = QStringLiteral("Schedule ") + letter +
                             QStringLiteral(
                                 " could not be Written whole : none of its Records of this Unload are Kept, "
                                 "they come with the next Unload, which Mails and Uploads them");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
    };
    if (run::ScheduleNoData[i]) {
        // One-file mode keeps the data file it made.
        QStringList said;
        modTransferNote::Restore(modOptions::SaveToOneFile ? dataName : QString(), &said);
        for (const QString& text : said)
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
        sayTakenBack();
        // The raw stream of a job-based CSV schedule, with nothing in it to convert, went with
        // the files the transfer made.
        modTransferNote::End();
        return false;
    }
    // Records that did not reach the CSV file stay in the logger: it is stopped and not
    // sent the after-unload command, which could clear them. A stream whose records go out
    // of the files again is not converted.
    if (jobBased && vms::CsvOutput[l][i] == 1 && !UlastNotStored && !ConvertToCsv(l, i)) AbandonLogger();
    if (UlastNotStored) {
        // Without a time that covers them the records would come a second time: they go
        // out of every file again (written once or not at all), and the logger keeps them.
        QStringList said;
        const QString reason = modTransferNote::Restore(QString(), &said);
        for (const QString& text : said)
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
        if (reason.isEmpty()) {
            sayTakenBack();
            modTransferNote::End();
        } else {
            const QString text = QStringLiteral("The Records of Schedule ") + letter +
                                 QStringLiteral(" could not be taken out of its Files again (") + reason +
                                 QStringLiteral(") : the next Unload does that first");
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
            modTransferNote::Reset();
        }
        run::ScheduleNoData[i] = true;
        AbandonLogger();
        return false;
    }
    modTransferNote::End();

    if (vms::HtmlOutput[l][i] == 1) ConvertToHtml(l, i);
    if (modOptions::SaveToDesktop) {
        GetDesktopFolder();
        if (!DesktopFolder.isEmpty()) {
            const QString copy = DesktopFolder + QLatin1Char('/') + QFileInfo(dataPath).fileName();
            // The copy takes the name whole, over an earlier copy.
            if (const QString reason = CopyDataFile(dataPath, copy); !reason.isEmpty())
                engine::FileNotWritten(QStringLiteral("The Copy on the Desktop could not be Written : ") +
                                       copy + QStringLiteral(" (") + reason + QLatin1Char(')'));
        }
    }
    return true;
}

bool frmSmart::IsValidTime28(QStringView text) {
    return IsTime28(text);
}

bool frmSmart::IsValidTime28(QLatin1StringView text) {
    return IsTime28(text);
}

bool frmSmart::IsValidTime19(QStringView text) const {
    const int l = vms::CurrentVeloMiner;
    const int i = run::CurrentSchedule;
    if (engine::IsSlotSchedule(l, i) && vms::CsvOutput[l][i] != 1) return true;
    // hh:mm:ss,dd/mm/yyyy, or hh:mm:ss,mm/dd/yyyy from a logger that writes the month first
    // (DateOrder "2").
    if (!HasShape(text, "99:99:99,99/99/9999")) return false;
    const bool monthFirst = DateOrder == QLatin1String("2");
    const qsizetype day = monthFirst ? 12 : 9;
    const qsizetype month = monthFirst ? 9 : 12;
    return InRange(text, day, 1, 31) && InRange(text, month, 1, 12);
}
