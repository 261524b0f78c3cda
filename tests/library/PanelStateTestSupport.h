#pragma once

// The control panel as a fresh program has it: the link closed, no window but the
// taskbar, every module's state at its start value, no COM port map. The gtest fixtures
// and the fuzz targets start each case from here.
namespace linktest {

void ResetProgram();

}  // namespace linktest
