#pragma once

#include <QString>
#include <optional>
#include <vector>

// The specification sheet of a logger model: the hardware lines that its model text and,
// for the older series, its series give, in English or as the value texts that follow
// the language table's label words; and which model picture belongs to a model.
namespace modModelSheet {

// The twelve hardware lines, in the order the sheet clears them.
enum class Line {
    AnalogChannels,
    DigitalChannels,
    Display,
    Ethernet,
    FirmwareMedia,
    FTP,
    Memory,
    MemoryCard,
    Processor,
    RS232,
    SamplesPerSec,
    USB,
};
constexpr int kLines = 12;

// The language entry of the firmware line's label word.
constexpr int kFirmwareVersionEntry = 804;

// One line to write: entry 0 means the text is the whole caption; otherwise the caption
// is that language entry's text followed by the text, in the entry's font.
struct SheetLine {
    Line line;
    int entry;
    QString text;
};

struct Sheet {
    std::vector<SheetLine> lines;      // in the order they are written
    std::optional<bool> flashEnabled;  // set by the series lines only; else the buttons keep their state
};

// The model text the sheet classifies: a short model text of the older series completed
// with " Series " and the series digit (ending in the blank when no digit is known).
QString SheetModel(const QString& model, const QString& seriesText);
// The model text kept for the logger's record: completed only when the series is known,
// so that no record ends its model in a blank.
QString StoredModel(const QString& model, const QString& seriesText);

// The lines of the sheet for a model text as SheetModel gives it.
Sheet ModelSheet(const QString& sheetModel, bool languageMode);

// The number of the model picture (1 to 14) that a logger's model text shows; 0 = none.
constexpr int kPictures = 14;
int PictureNumber(const QString& model);

}  // namespace modModelSheet
