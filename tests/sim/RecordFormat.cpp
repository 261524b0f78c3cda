/*
 * Converts logger times between microseconds since 2000-01-01 and the text forms on the line,
 * parses those forms back, and builds job-based record lines. Conversions go through CivilTime,
 * using day counts from 1970 offset by the day number of 2000-01-01. Parsers check fixed separator
 * positions first, read each field with Digits, and pass through Checked, which refuses dates the
 * calendar lacks. Record lines are built in place: BeginJobRecord returns the line's start, and
 * EndJobRecord measures and checksums from there.
 */
#include "tests/sim/RecordFormat.h"

#include <QRegularExpression>
#include <array>

namespace sim {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
constexpr qint64 DaysFromCivil(qint64 y, int m, int d) {
    // Years are counted from March, so February with its leap day is the last month of a year.
    // January and February belong to the year before: 2000-02-15 is month index 11 of year 1999.
    y -= m <= 2;
    // Splits the year into 400-year cycles of 146097 days; subtracting 399 makes the division
    // round down for negative years.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Day number of 2000-01-01 counted from 1970-01-01; adding or subtracting it moves between the
// logger's epoch and the one these helpers use.
constexpr qint64 kEpochDays = DaysFromCivil(2000, 1, 1);

// Rounds toward minus infinity, so times before 2000 keep a remainder in [0, b): FloorDiv(-1,
// 1000000) is -1, not 0.
qint64 FloorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

void CivilFromDays(qint64 z, int& year, int& month, int& day) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Two digits, no checks: the callers pass 0 to 99.
void Append2(QByteArray& out, int v) {
    const char digits[2] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
    out.append(digits, 2);
}

void Append4(QByteArray& out, int v) {
    Append2(out, (v / 100) % 100);
    Append2(out, v % 100);
}

// Digits only, all of them; nullopt for anything else.
std::optional<int> Digits(QByteArrayView text) {
    // At most nine digits, so the value stays below 1000000000 and fits an int.
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    int v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A date the calendar has and a time of day: the logger refuses 31/04 or 24:00:00.
bool InRange(const CivilTime& t) {
    // The month is checked before DaysInMonth indexes its table with it, so month 13 gives false
    // instead of an out-of-range read.
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// Range check first, because FromCivil alone would carry 31/04 into 01/05 and accept it.
std::optional<qint64> Checked(const CivilTime& t) {
    if (!InRange(t)) return std::nullopt;
    return FromCivil(t);
}

// One entry per byte value: that byte run through eight reflected shift-and-xor steps, so Crc16
// handles a whole byte per lookup.
constexpr std::array<quint16, 256> MakeCrcTable() {
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = static_cast<quint16>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
        table[static_cast<size_t>(i)] = crc;
    }
    return table;
}

constexpr std::array<quint16, 256> kCrcTable = MakeCrcTable();

}  // namespace

// Floor division keeps every field in range before 2000. Example: -1 µs gives micro 999999, days
// -1, inDay 86399, so 1999-12-31 23:59:59.999999.
CivilTime ToCivil(qint64 us) {
    CivilTime t;
    const qint64 seconds = FloorDiv(us, kMicrosPerSecond);
    t.micro = static_cast<int>(us - seconds * kMicrosPerSecond);
    const qint64 days = FloorDiv(seconds, kSecondsPerDay);
    const int inDay = static_cast<int>(seconds - days * kSecondsPerDay);
    t.hour = inDay / 3600;
    t.minute = inDay / 60 % 60;
    t.second = inDay % 60;
    CivilFromDays(days + kEpochDays, t.year, t.month, t.day);
    return t;
}

qint64 FromCivil(const CivilTime& t) {
    const qint64 days = DaysFromCivil(t.year, t.month, 1) + t.day - 1 - kEpochDays;
    const qint64 seconds = days * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
    return seconds * kMicrosPerSecond + t.micro;
}

std::optional<qint64> ParseFixtureTime(const QString& text) {
    static const QRegularExpression kForm(QStringLiteral(
        R"(^(\d{4})[-/](\d{2})[-/](\d{2})[ ,T](\d{2}):(\d{2}):(\d{2})(?:(?:,0)?\.(\d{1,6}))?$)"));
    const auto m = kForm.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    CivilTime t;
    t.year = m.captured(1).toInt();
    t.month = m.captured(2).toInt();
    t.day = m.captured(3).toInt();
    t.hour = m.captured(4).toInt();
    t.minute = m.captured(5).toInt();
    t.second = m.captured(6).toInt();
    // The fraction is padded on the right to six digits, so ".0001" is 100 µs, and a missing
    // fraction becomes "000000", that is 0.
    t.micro = m.captured(7).leftJustified(6, QLatin1Char('0')).toInt();
    return Checked(t);
}

// Every separator, including the ",0." before the fraction, is checked at its fixed position
// before any digits are read.
std::optional<qint64> ParseJobTime(QByteArrayView s) {
    // yyyy/mm/dd,hh:mm:ss,0.ffffff
    if (s.size() != 28 || s[4] != '/' || s[7] != '/' || s[10] != ',' || s[13] != ':' || s[16] != ':' ||
        s[19] != ',' || s[20] != '0' || s[21] != '.')
        return std::nullopt;
    const auto y = Digits(s.sliced(0, 4)), mo = Digits(s.sliced(5, 2)), d = Digits(s.sliced(8, 2));
    const auto h = Digits(s.sliced(11, 2)), mi = Digits(s.sliced(14, 2)), se = Digits(s.sliced(17, 2));
    const auto f = Digits(s.sliced(22, 6));
    if (!y || !mo || !d || !h || !mi || !se || !f) return std::nullopt;
    return Checked({*y, *mo, *d, *h, *mi, *se, *f});
}

std::optional<qint64> ParseOlderTime(QByteArrayView s, int dateOrder) {
    // hh:mm:ss,dd/mm/yyyy
    if (s.size() != 19 || s[2] != ':' || s[5] != ':' || s[8] != ',' || s[11] != '/' || s[14] != '/')
        return std::nullopt;
    const auto h = Digits(s.sliced(0, 2)), mi = Digits(s.sliced(3, 2)), se = Digits(s.sliced(6, 2));
    const auto first = Digits(s.sliced(9, 2)), second = Digits(s.sliced(12, 2)), y = Digits(s.sliced(15, 4));
    if (!h || !mi || !se || !first || !second || !y) return std::nullopt;
    // dateOrder 2 reads month then day; every other value reads day first.
    const int day = dateOrder == 2 ? *second : *first;
    const int month = dateOrder == 2 ? *first : *second;
    return Checked({*y, month, day, *h, *mi, *se, 0});
}

std::optional<qint64> ParseReplayTime(QByteArrayView s) {
    const qsizetype comma = s.indexOf(',');
    if (comma < 0) return std::nullopt;
    const auto day = Digits(s.first(comma));
    const auto seconds = Digits(s.sliced(comma + 1));
    // The seconds must stay inside one day, and an empty field on either side of the comma is
    // refused by Digits. Example: "3,60" gives (3*86400+60)*1000000 µs.
    if (!day || !seconds || *seconds >= kSecondsPerDay) return std::nullopt;
    return (static_cast<qint64>(*day) * kSecondsPerDay + *seconds) * kMicrosPerSecond;
}

// Digits are written backwards from the end of a fixed buffer, then the sign, and the slice is
// appended in one call: (42, 4) gives "0042", (-5, 3) gives "-005".
void AppendNumber(QByteArray& out, qint64 value, int width) {
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = value < 0;
    quint64 v = negative ? static_cast<quint64>(-value) : static_cast<quint64>(value);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    // Padding stops one character short of the buffer's start, leaving room for a minus sign.
    while (end - p < width && p > buffer + 1)
        *--p = '0';
    if (negative) *--p = '-';
    out.append(p, end - p);
}

namespace {

// "a/b/c" of three numbers, each two digits but the year.
void AppendDate(QByteArray& out, int first, int second, int third, bool yearFirst) {
    yearFirst ? Append4(out, first) : Append2(out, first);
    out.append('/');
    Append2(out, second);
    out.append('/');
    yearFirst ? Append2(out, third) : Append4(out, third);
}

void AppendClock(QByteArray& out, const CivilTime& t) {
    Append2(out, t.hour);
    out.append(':');
    Append2(out, t.minute);
    out.append(':');
    Append2(out, t.second);
}

}  // namespace

void AppendJobTime(QByteArray& out, qint64 us) {
    const CivilTime t = ToCivil(us);
    AppendDate(out, t.year, t.month, t.day, true);
    out.append(',');
    AppendClock(out, t);
    // The fraction is always six digits after a fixed ",0.": 100 µs gives ",0.000100".
    out.append(",0.", 3);
    AppendNumber(out, t.micro, 6);
}

void AppendOlderDateTime(QByteArray& out, qint64 us, int dateOrder) {
    const CivilTime t = ToCivil(us);
    if (dateOrder == 2)
        AppendDate(out, t.month, t.day, t.year, false);
    else
        AppendDate(out, t.day, t.month, t.year, false);
    out.append(',');
    AppendClock(out, t);
}

void AppendReplaySeconds(QByteArray& out, qint64 us) {
    // Whole seconds only, rounded down, so a time 0.9 s into a second prints that second.
    AppendNumber(out, FloorDiv(us, kMicrosPerSecond), 9);
}

QByteArray DirectoryTime(qint64 us) {
    QByteArray out;
    AppendJobTime(out, us);
    // "yyyy/mm/dd,hh:mm:ss,0.ffffff" -> "yyyy/mm/dd hh:mm:ss"
    out.truncate(19);
    out[10] = ' ';
    return out;
}

quint16 Crc16(QByteArrayView bytes) {
    quint16 crc = 0;
    for (const char c : bytes)
        crc = static_cast<quint16>((crc >> 8) ^ kCrcTable[(crc ^ static_cast<quint8>(c)) & 0xFF]);
    return crc;
}

void AppendHex4(QByteArray& out, quint16 value) {
    static const char kHex[] = "0123456789ABCDEF";
    const char digits[4] = {kHex[(value >> 12) & 0xF], kHex[(value >> 8) & 0xF], kHex[(value >> 4) & 0xF],
                            kHex[value & 0xF]};
    out.append(digits, 4);
}

namespace {

// "D,job,number,time,type;L", the common start of records and end records.
qsizetype BeginJobLine(QByteArray& out, int job, qint64 number, qint64 us, char type, char letter) {
    // The offset is returned so EndJobRecord measures and checksums only this line, even when out
    // already holds earlier lines.
    const qsizetype start = out.size();
    out.append("D,", 2);
    AppendNumber(out, job);
    out.append(',');
    AppendNumber(out, number);
    out.append(',');
    AppendJobTime(out, us);
    const char tail[4] = {',', type, ';', letter};
    out.append(tail, 4);
    return start;
}

}  // namespace

qsizetype BeginJobRecord(QByteArray& out, int job, qint64 record, qint64 us, char letter, int valueCount) {
    const qsizetype start = BeginJobLine(out, job, record, us, '1', letter);
    out.append(',');
    AppendNumber(out, valueCount);
    return start;
}

void EndJobRecord(QByteArray& out, qsizetype start, bool badLength) {
    out.append(';');
    const qsizetype before = out.size() - start;
    // The count runs from the line's start up to and including the ';' just appended; badLength
    // adds one.
    AppendNumber(out, before + (badLength ? 1 : 0), 4);
    // The CRC covers the line through the length digits and is taken before its own ';' is
    // appended.
    const quint16 crc = Crc16(QByteArrayView(out).sliced(start));
    out.append(';');
    AppendHex4(out, crc);
    out.append("\r\n", 2);
}

void AppendJobScheduleLine(QByteArray& out, int job, qint64 us, char letter, const QList<QByteArray>& names) {
    const qsizetype start = BeginJobLine(out, job, 0, us, '4', letter);
    out.append(',');
    AppendNumber(out, names.size());
    for (const QByteArray& name : names) {
        out.append(',');
        out.append(name);
    }
    EndJobRecord(out, start);
}

void AppendJobEndRecord(QByteArray& out, int job, qint64 sent, qint64 us, char letter) {
    // The sent count takes the place of the record number, with type '9'.
    const qsizetype start = BeginJobLine(out, job, sent, us, '9', letter);
    out.append(",ABCDEF01", 9);
    EndJobRecord(out, start);
}

}  // namespace sim
