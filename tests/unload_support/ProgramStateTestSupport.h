#pragma once

// Every state module of kohaul and the windows it works through back to their first
// values: the gtest fixtures and the fuzz targets start each case from here.
namespace unloadtest {

void ResetProgramState();

}  // namespace unloadtest
