#pragma once

#include <QString>
#include <QStringList>

// kohaul as the control panel finds it: beside kohaulop's own executable, else in the
// install folder.
namespace panel {

// The path of kohaul; empty when neither folder holds it.
QString FindKohaul();
// The critical box (under the program's own title) and the line on standard error that
// say kohaul was not found, naming where it was looked for.
void ReportKohaulMissing();
// Starts kohaul with the arguments as they are (never through a shell), in the install
// folder, without waiting for it. A kohaul not found, or one that cannot be started, is
// reported. Returns whether it was started.
bool StartKohaul(const QStringList& arguments);

}  // namespace panel
