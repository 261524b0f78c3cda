#include "library/modCommand.h"

namespace modCommand {

links::Connection ConnectionType = links::Connection::None;

void Reset() {
    ConnectionType = links::Connection::None;
}

void SendCommand(const QString& line) {
    if (ConnectionType == links::Connection::ComPort) {
        modRS232::ComPortSend(line);
    } else if (ConnectionType == links::Connection::Ethernet) {
        modEthernet::SendEthernet(line);
    }
}

QString GetField(const QString& record, int n, QString& delimiters) {
    if (delimiters.isEmpty()) delimiters = QStringLiteral(",");
    if (record.isEmpty() || record.size() > 10000 || n < 1 || n > 500) return QString();
    int piece = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= record.size(); ++i) {
        if (i == record.size() || delimiters.contains(record.at(i))) {
            if (piece == n) return record.mid(start, i - start);
            ++piece;
            start = i + 1;
        }
    }
    return QString();
}

QString GetField(const QString& record, int n, const QString& delimiters) {
    QString copy = delimiters;
    return GetField(record, n, copy);
}

}  // namespace modCommand
