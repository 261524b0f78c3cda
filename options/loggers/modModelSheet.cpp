#include "options/loggers/modModelSheet.h"

#include <algorithm>
#include <array>

#include "library/Series.h"

namespace modModelSheet {

namespace {

constexpr qsizetype kModelKeyLength = 5;
constexpr qsizetype kSeriesKeyLength = 8;
constexpr qsizetype kCompleteModelLength = 7;
constexpr int kFirstLineEntry = 87;  // analogue channels; the lines after it follow in order

// A row of texts for consecutive lines; nullptr = the line is not written.
template <size_t N>
struct Row {
    const char* key;
    std::array<const char*, N> texts;
};
using ModelRow = Row<4>;   // from the analogue channels to Ethernet
using JobRow = Row<12>;    // every line
using SeriesRow = Row<7>;  // from the firmware medium to the sample rate

constexpr Line kFirstSeriesLine = Line::FirmwareMedia;

// The older series' model lines, in the order their keys are tested. The first three
// keys end in a blank: a completed "VX72 Series 1" matches "VX72 ", never "VX722".
constexpr std::array<ModelRow, 9> kEnglishModels{{
    {"VX72 ", {"Analog Channels : 15", "Digital Channels : 9", "Display: No ", "Ethernet : No"}},
    {"VX73 ", {"Analog Channels : 3", "Digital Channels : 9", "Display: No ", "Ethernet : No"}},
    {"VX76 ", {"Analog Channels : None", "Digital Channels : 8", "Display: No ", "Ethernet : No"}},
    {"VX722", {"Analog Channels : 30", "Digital Channels : 8", "Display: No ", "Ethernet : No"}},
    {"VX727", {"Analog Channels : 30", "Digital Channels : 8", "Display: No ", "Ethernet : No"}},
    {"VX737", {"Analog Channels : 30", "Digital Channels : 8", "Display: No ", "Ethernet : No"}},
    {"VX922", {"Analog Channels : 30", "Digital Channels : 8", "Display: Yes ", "Ethernet : No"}},
    {"VX927", {"Analog Channels : 30", "Digital Channels : 8", "Display: Yes ", "Ethernet : No"}},
    {"VX937", {"Analog Channels : 30", "Digital Channels : 8", "Display: Yes ", "Ethernet : No"}},
}};

// The value texts after the label words; the display value of "VX72 " and "VX73 "
// begins with a blank, the others do not.
constexpr std::array<ModelRow, 9> kLanguageModels{{
    {"VX72 ", {" : 15", " : 9", " : No ", " : No"}},
    {"VX73 ", {" : 3", " : 9", " : No ", " : No"}},
    {"VX76 ", {" : None", " : 8", ": No ", " : No"}},
    {"VX722", {" : 30", " : 8", ": No ", " : No"}},
    {"VX727", {" : 30", " : 8", ": No ", " : No"}},
    {"VX737", {" : 30", " : 8", ": No ", " : No"}},
    {"VX922", {" : 30", " : 8", ": Yes ", " : No"}},
    {"VX927", {" : 30", " : 8", ": Yes ", " : No"}},
    {"VX937", {" : 30", " : 8", ": Yes ", " : No"}},
}};

// The job-based series, tested after the older series. "VX42" matches only a model text
// that is exactly "VX42".
constexpr std::array<JobRow, 4> kEnglishJobModels{{
    {"VX42",
     {"Analog Channels : 12", "Digital Channels : 8", "Display: Yes ", "Ethernet : 10BaseT 10 Mbps",
      "Firmware Media = Flash", "FTP Server : Yes", "Int. Memory : 64 MB FLASH", "Ext. Memory : USB FLASH",
      "CPU : MPC850 50MHz", "RS232 : 115200 baud max", "Sample Rate : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX43",
     {"Analog Channels : 4", "Digital Channels : 4", "Display: No ", "Ethernet : 10BaseT 10 Mbps",
      "Firmware Media = Flash", "FTP Server : Yes", "Int. Memory : 64 MB FLASH", "Ext. Memory : USB FLASH",
      "CPU : MPC850 50MHz", "RS232 : 115200 baud max", "Sample Rate : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX47",
     {"Analog Channels : 16", "Digital Channels : 8", "Display: Yes ", "Ethernet : 10BaseT 10 Mbps",
      "Firmware Media = Flash", "FTP Server : Yes", "Int. Memory : 64 MB FLASH", "Ext. Memory : USB FLASH",
      "CPU : MPC850 50MHz", "RS232 : 115200 baud max", "Sample Rate : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX422",
     {"Analog Channels : 36", "Digital Channels : 16", "Display: No ", "Ethernet : 10BaseT 10 Mbps",
      "Firmware Media = Flash", "FTP Server : Yes", "Int. Memory : 2 MB RAM", "Ext. Memory: PCMCIA FLASH",
      "CPU : MPC850 50MHz", "RS232 : 115200 baud max", "Sample Rate : 100 kHz max", nullptr}},
}};

// The language table has no word for the USB line: it is written whole, in English, as
// the serial line is in both modes. "VX43" and "VX47" take the values of their English
// lines.
constexpr std::array<JobRow, 4> kLanguageJobModels{{
    {"VX42",
     {" : 12", " : 8", ": Yes ", " : 10BaseT 10 Mbps", " = Flash", " : Yes", " : 2 MB", " : FLASH",
      " : MPC850 50MHz", " : 115200 baud max", " : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX422",
     {" : 36", " : 16", ": No ", " : 10BaseT 10 Mbps", " = Flash", " : Yes", " : 2 MB", " : FLASH",
      " : MPC850 50MHz", " : 115200 baud max", " : 100 kHz max", nullptr}},
    {"VX43",
     {" : 4", " : 4", ": No ", " : 10BaseT 10 Mbps", " = Flash", " : Yes", " : 64 MB FLASH", " : USB FLASH",
      " : MPC850 50MHz", " : 115200 baud max", " : 290 Hz max", "USB Comms : 12 MBs"}},
    {"VX47",
     {" : 16", " : 8", ": Yes ", " : 10BaseT 10 Mbps", " = Flash", " : Yes", " : 64 MB FLASH", " : USB FLASH",
      " : MPC850 50MHz", " : 115200 baud max", " : 290 Hz max", "USB Comms : 12 MBs"}},
}};

// Series 3 loggers hold their program in flash memory: only they get the flash buttons.
struct SeriesLines {
    SeriesRow row;
    bool flash;
};

constexpr std::array<SeriesLines, 3> kEnglishSeries{{
    {{"Series 1",
      {"Firmware Media = EEPROM", "FTP Server : No", "Int. Memory : 13650 data points",
       "Memory Card : SRAM 2 MB max", "CPU : Z180 20MHz", "RS232 : 9600 baud max",
       "Sample Rate : 75 Hz max"}},
     false},
    {{"Series 2",
      {"Firmware Media = EEPROM", "FTP Server : No", "Int. Memory : 13650 data points",
       "Memory Card : SRAM 2 MB max", "CPU : Z180 20MHz", "RS232 : 9600 baud max",
       "Sample Rate : 75 Hz max"}},
     false},
    {{"Series 3",
      {"Firmware Media = Flash", "FTP Server : No", "Int. Memory : 166500 data points",
       "Memory Card : SRAM 4 MB max", "CPU : Z180 20MHz", "RS232 : 9600 baud max",
       "Sample Rate : 75 Hz max"}},
     true},
}};

constexpr std::array<SeriesLines, 3> kLanguageSeries{{
    {{"Series 1",
      {" = EEPROM", " : No", " : 13650 data points", " : SRAM 2 MB max", " : Z180 20MHz", " : 9600 baud max",
       " : 75 Hz max"}},
     false},
    {{"Series 2",
      {" = EEPROM", " : No", " : 13650 data points", " : SRAM 2 MB max", " : Z180 20MHz", " : 9600 baud max",
       " : 75 Hz max"}},
     false},
    {{"Series 3",
      {" = Flash", " : No", " : 166500 data points", " : SRAM 4 MB max", " : Z180 20MHz", " : 9600 baud max",
       " : 75 Hz max"}},
     true},
}};

int LangEntry(Line line) {
    return line == Line::USB ? 0 : kFirstLineEntry + static_cast<int>(line);
}

template <size_t N>
void AddLines(Sheet& sheet, Line first, const Row<N>& row, bool languageMode) {
    for (size_t i = 0; i < N; ++i) {
        if (!row.texts[i]) continue;
        const auto line = static_cast<Line>(static_cast<size_t>(first) + i);
        sheet.lines.push_back({line, languageMode ? LangEntry(line) : 0, QLatin1String(row.texts[i])});
    }
}

// The first row whose key equals the model key, case included.
template <class Rows>
auto FindRow(const Rows& rows, const QString& key) -> decltype(&rows[0]) {
    for (const auto& row : rows)
        if (key == QLatin1String(row.key)) return &row;
    return nullptr;
}

template <class Rows>
auto FindSeries(const Rows& rows, const QString& key) -> decltype(&rows[0]) {
    for (const auto& series : rows)
        if (key == QLatin1String(series.row.key)) return &series;
    return nullptr;
}

}  // namespace

QString SheetModel(const QString& model, const QString& seriesText) {
    if (model.size() < kCompleteModelLength && !series::IsJobSeries(model))
        return model + QStringLiteral(" Series ") + seriesText;
    return model;
}

QString StoredModel(const QString& model, const QString& seriesText) {
    return seriesText.isEmpty() ? model : SheetModel(model, seriesText);
}

Sheet ModelSheet(const QString& sheetModel, bool languageMode) {
    Sheet sheet;
    const QString modelKey = sheetModel.left(kModelKeyLength);
    const QString seriesKey = sheetModel.right(kSeriesKeyLength);

    if (const ModelRow* row = FindRow(languageMode ? kLanguageModels : kEnglishModels, modelKey))
        AddLines(sheet, Line::AnalogChannels, *row, languageMode);
    else if (const JobRow* job = FindRow(languageMode ? kLanguageJobModels : kEnglishJobModels, modelKey))
        AddLines(sheet, Line::AnalogChannels, *job, languageMode);

    if (const SeriesLines* found = FindSeries(languageMode ? kLanguageSeries : kEnglishSeries, seriesKey)) {
        AddLines(sheet, kFirstSeriesLine, found->row, languageMode);
        sheet.flashEnabled = found->flash;
    }
    return sheet;
}

int PictureNumber(const QString& model) {
    // Older models stored with their series have a blank after four characters.
    static const std::array<QString, 3> kFourLetterKeys{QStringLiteral("VX72 "), QStringLiteral("VX73 "),
                                                        QStringLiteral("VX76 ")};
    const QString first5 = model.left(kModelKeyLength);
    const bool fourLetters = model.size() == 4 || std::find(kFourLetterKeys.begin(), kFourLetterKeys.end(),
                                                            first5) != kFourLetterKeys.end();
    const QString key = fourLetters ? model.left(4) : first5;

    struct Picture {
        const char* key;
        int number;
    };
    static constexpr std::array<Picture, kPictures> kPictureKeys{{
        {"VX72", 1},
        {"VX722", 2},
        {"VX727", 3},
        {"VX737", 4},
        {"VX922", 5},
        {"VX927", 6},
        {"VX937", 7},
        {"VX422", 8},
        {"VX73", 9},
        {"Unkno", 10},
        {"VX76", 11},
        {"VX42", 12},
        {"VX43", 13},
        {"VX47", 14},
    }};
    for (const Picture& picture : kPictureKeys)
        if (key == QLatin1String(picture.key)) return picture.number;
    return 0;
}

}  // namespace modModelSheet
