#pragma once

#include <QString>

// What the run asks of the delivery after each logger: the database, the FTP upload and
// the e-mails of the data it unloaded. Until the delivery is wired in, each step only
// reports what it would do (status line and log) and changes nothing.
namespace modDelivery {

// The logger's database at that path; nothing while the current logger found no data.
void CreateMdbDatabase(const QString& path);
// The rows of one schedule of the logger into its table. Sets modMDB::MdbRestart when
// the database had to be made again, so the run adds the logger's schedules once more.
void AddCsvToMdb(int slot, int schedule);
// The files of the current logger's schedules that delivered data, to the FTP server.
// True when everything reached the server.
bool SendUnloadToFTP();
// The unloaded data to the recipients of the logger's e-mail list.
void EmailUnloadedData(int slot);

}  // namespace modDelivery
