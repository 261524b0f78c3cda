#include "unload/engine/modReceive.h"

namespace modReceive {

QString SocketRxData;
QString RxChunk;
bool TcpConnected = false;

QString ProgressChunk;
QString RxLine;
bool EndOfDataVX4 = false;
bool EndOfDataVX722 = false;
int RxCountdown = 0;
bool CountDataPoints = false;
double ProgressValue = 0;
QString ProgressPrefix;
bool CaptionShown = false;
platform::Stopwatch CaptionWatch;
qint64 BarSteps = 0;

qint64 LinesWritten = 0;
qint64 RecordsWritten = 0;
QString LatestRecord;
std::optional<RecordTime> LatestTime;

bool PastAnnounced = false;
bool DroppingLongLine = false;
qint64 LongLineDropped = 0;

bool WriteFailed = false;
QString WriteError;

ChunkLines Chunk;

void StartTransfer() {
    CaptionShown = false;
    BarSteps = 0;
    ProgressChunk.clear();
    RxLine.clear();
    EndOfDataVX4 = false;
    EndOfDataVX722 = false;
    LinesWritten = 0;
    RecordsWritten = 0;
    LatestRecord.clear();
    LatestTime.reset();
    PastAnnounced = false;
    DroppingLongLine = false;
    LongLineDropped = 0;
    WriteFailed = false;
    WriteError.clear();
}

void Reset() {
    SocketRxData.clear();
    RxChunk.clear();
    TcpConnected = false;
    StartTransfer();
    RxCountdown = 0;
    CountDataPoints = false;
    ProgressValue = 0;
    ProgressPrefix.clear();
    CaptionWatch.restart();
    Chunk = ChunkLines{};
}

bool IsRecord(QStringView line, bool jobBased) {
    if (jobBased) return line.startsWith(QLatin1String("D,")) && !IsScheduleLine(line);
    return !line.trimmed().isEmpty() && !IsNoDataReply(line);
}

bool IsScheduleLine(QStringView line) {
    int commas = 0;
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (line[k] == u',' && ++commas == 6) return line.sliced(k + 1).startsWith(QLatin1String("4;"));
    }
    return false;
}

bool IsNoDataReply(QStringView line) {
    const QStringView text = line.trimmed();
    return text.compare(QLatin1String("No Data Found"), Qt::CaseInsensitive) == 0 ||
           text.compare(QLatin1String("Data Memory Empty"), Qt::CaseInsensitive) == 0;
}

}  // namespace modReceive
