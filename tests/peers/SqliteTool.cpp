#include "tests/peers/SqliteTool.h"

#include <QProcess>

namespace peers {

QString Sqlite3(const QString& path, const QString& command) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, command});
    if (!p.waitForFinished(10000)) return QStringLiteral("<sqlite3 did not finish>");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

}  // namespace peers
