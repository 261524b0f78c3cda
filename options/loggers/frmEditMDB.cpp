// The database table names of a logger's schedules.
#include "options/loggers/frmVeloMiners.h"

void frmVeloMiners::cmdEditMDB_Click() {}
