#pragma once

#include <QString>
#include <QStringList>

// Each logger's output folder below its base folder: its description, else its link and
// model. No two loggers of found.ini share a folder (nor so the last-unload files in it):
// where a logger's folder would meet the folder of a logger listed before it, its own
// also carries its key's digits.
namespace modLoggerDir {

// The base folder of a logger's output: its save folder, else AppPath & "UnloadAll/";
// ends in "/".
QString BaseFolder(const QString& outputDir);

// The slot's output folder below the base, ending in "/".
QString LoggerFolder(int slot, const QString& base);
// The slot's folder on the FTP server, below the site folder, as its levels: by the same
// rule ("com" and the port for a serial or dial-up logger), with every logger's files in
// the one site folder (so loggers whose save folders differ are told apart there too).
QStringList RemoteFolders(int slot);

}  // namespace modLoggerDir
