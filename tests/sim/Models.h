#pragma once

#include <QString>
#include <QStringList>

// The logger models the simulator can play and what identifies each of them.
namespace sim {

enum class Family {
    JobBased,  // VX42, VX43, VX47, VX422: data in jobs, banner identification
    Older,     // VX72 ... VX937: identification by a code such as ":526,5"
};

struct ModelInfo {
    const char* name;  // "VX422"
    Family family;
    // Job-based: the banner of the test reply, with its trailing blank, and the 1-based
    // position of the serial number in the text that follows "Serial Number".
    const char* banner;
    int serialPosition;
    // Older series: the code of the base logger before the comma, and the series
    // digit used when the scenario names no code of its own.
    const char* baseCode;
    char defaultSeriesDigit;
    // Firmware version a fresh logger of this model reports.
    const char* defaultFirmware;
};

// The model of that name (letter case ignored), or nullptr.
const ModelInfo* FindModel(const QString& name);
QStringList KnownModels();

}  // namespace sim
