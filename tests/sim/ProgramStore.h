#pragma once

#include <QByteArray>
#include <QList>

#include "tests/sim/Scenario.h"

// What a logger holds of programs: the program in its memory, the program on its memory
// card, and the data an earlier program stored. A program arrives line by line after
// "13SV"; lines with ";" in front go to the card. Empty lines are never seen (the logger
// skips them), so program lines are counted among the non-empty ones.
namespace sim {

class LoggerSim;

class ProgramStore {
public:
    explicit ProgramStore(const Scenario& scenario)
        : memoryData(scenario.storedData), cardData(scenario.cardData), cardPresent(scenario.cardPresent) {}

    bool memoryData;
    bool cardData;
    bool cardPresent;
    QList<QByteArray> memoryProgram;  // the lines of the memory's program, in order
    QList<QByteArray> cardProgram;    // the lines of the card's program, without ";"
    bool cardProgramRunning = false;
    int dataErasures = 0;  // "CLEAR CDATA" commands obeyed

    // From "13SV" on, lines are program lines until "RUNPROG" or a lone "END".
    void startReceiving();
    bool receiving() const { return receiving_; }
    // Takes a program line while a program is being received; false for any other line.
    bool takeLine(LoggerSim& logger, const QByteArray& line);

private:
    bool receiving_ = false;
    bool memoryFresh_ = false;  // the next memory line starts a new program
    int linesTaken_ = 0;
};

}  // namespace sim
