/*
 * Rewrites Motorola S-records into one fixed layout. Parse checks each line's length byte and
 * checksum, collects data bytes into an address-sorted map, and keeps the last start address it
 * sees. Align then emits an empty S0 header, one S2 record per 16-byte block from the first data
 * block to the last (gaps filled with 0xFF), and an S8 end record. Record builds each output line
 * with its count byte and checksum.
 */
#include "tools/srecalign/SrecAlign.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace srecalign {
namespace {

constexpr std::uint32_t kBlockBytes = 16;
constexpr std::uint32_t kAddressLimit = 0x1000000;  // 24-bit addresses

// Reads the characters at `at` and `at`+1 as one hex byte in either letter case ("3f" gives 63);
// callers must make sure both exist, and any non-hex character gives nullopt.
std::optional<int> HexByte(const std::string& text, std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value =
            value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    return value;
}

// One record of the output, its checksum added.
std::string Record(char type, std::uint32_t address, int addressBytes,
                   const std::vector<unsigned char>& data) {
    std::vector<unsigned char> bytes;
    // The count byte covers the address, data and checksum bytes.
    bytes.push_back(static_cast<unsigned char>(addressBytes + data.size() + 1));
    for (int shift = (addressBytes - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>((address >> shift) & 0xFF));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (unsigned char b : bytes)
        sum += b;
    // One's complement of the low byte of the sum of count, address and data: the empty S0 record
    // has count 3 and address 0, so a sum of 3 gives 0xFC, matching "S0030000FC".
    bytes.push_back(static_cast<unsigned char>(~sum & 0xFF));
    std::string line = {'S', type};
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line + "\r\n";
}

// The map key is each data byte's address, so data come out sorted and a second byte at the same
// address is detected; start holds the address of the last S7, S8 or S9 record seen.
struct Parsed {
    std::map<std::uint32_t, unsigned char> data;
    std::optional<std::uint32_t> start;
};

// Reads every record; an empty text is the error-free result, else the message.
std::string Parse(std::istream& in, Parsed& parsed) {
    std::string line;
    // Blank lines are skipped but still counted, so messages name the line as it stands in the
    // file.
    for (long number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.size() < 4 || line[0] != 'S' || !std::isdigit(static_cast<unsigned char>(line[1])))
            return where + "not an S-record";
        const char type = line[1];
        const auto count = HexByte(line, 2);
        // The count byte gives the number of byte pairs after it, so a line must be exactly 4 +
        // 2*count characters; this also keeps every HexByte read below inside the line.
        if (!count || line.size() != 4 + 2 * static_cast<std::size_t>(*count))
            return where + "the length byte does not match the record";
        std::vector<unsigned char> bytes;
        unsigned sum = static_cast<unsigned>(*count);
        for (std::size_t at = 4; at < line.size(); at += 2) {
            const auto b = HexByte(line, at);
            if (!b) return where + "not a hex digit";
            bytes.push_back(static_cast<unsigned char>(*b));
            sum += static_cast<unsigned>(*b);
        }
        // Count, address, data and checksum together must sum to 0xFF modulo 256; a count of 0
        // always fails here, so the pop_back below never sees an empty vector.
        if ((sum & 0xFF) != 0xFF) return where + "wrong checksum";
        bytes.pop_back();  // the checksum
        int addressBytes = 0;
        switch (type) {
            case '0':
            case '1':
            case '5':
            case '9':
                addressBytes = 2;
                break;
            case '2':
            case '6':
            case '8':
                addressBytes = 3;
                break;
            case '3':
            case '7':
                addressBytes = 4;
                break;
            default:
                return where + "unknown record type S" + std::string(1, type);
        }
        if (bytes.size() < static_cast<std::size_t>(addressBytes)) return where + "the record is too short";
        std::uint32_t address = 0;
        for (int i = 0; i < addressBytes; ++i)
            address = (address << 8) | bytes[static_cast<std::size_t>(i)];
        if (type == '7' || type == '8' || type == '9') parsed.start = address;
        // S0, S5, S6 and end records carry no program data, and any bytes past their address are
        // ignored.
        if (type != '1' && type != '2' && type != '3') continue;
        for (std::size_t i = static_cast<std::size_t>(addressBytes); i < bytes.size(); ++i, ++address) {
            // Each data byte is checked on its own, so a record running past 0xFFFFFF fails at its
            // first byte beyond that limit.
            if (address >= kAddressLimit) return where + "address beyond 24 bits";
            if (!parsed.data.emplace(address, bytes[i]).second)
                return where + "the data overlaps an earlier record";
        }
    }
    return {};
}

}  // namespace

Aligned Align(std::istream& in, const std::string& name) {
    Parsed parsed;
    const std::string error = Parse(in, parsed);
    // A stream read failure is reported ahead of any parse error it may have caused.
    if (in.bad()) return {2, "cannot read " + name, {}};
    if (!error.empty()) return {3, name + ", " + error, {}};
    if (parsed.data.empty()) return {5, name + " holds no data records", {}};
    // Rounds the lowest address down to a block: data at 0x1003..0x1021 give blocks 0x1000, 0x1010
    // and 0x1020, so three S2 records.
    const std::uint32_t first = parsed.data.begin()->first / kBlockBytes * kBlockBytes;
    const std::uint32_t last = parsed.data.rbegin()->first;
    // Without an end record, the start is the first data address itself (0x1003 in that example),
    // not the rounded block.
    const std::uint32_t start = parsed.start.value_or(parsed.data.begin()->first);
    if (start >= kAddressLimit) return {5, "start address beyond 24 bits", {}};

    std::string out = Record('0', 0, 2, {});
    for (std::uint32_t block = first; block <= last; block += kBlockBytes) {
        std::vector<unsigned char> bytes(kBlockBytes, 0xFF);
        // lower_bound finds the block's first stored byte, and the walk stops at the next block's
        // address, leaving 0xFF wherever the input had no byte.
        for (auto it = parsed.data.lower_bound(block);
             it != parsed.data.end() && it->first < block + kBlockBytes; ++it)
            bytes[it->first - block] = it->second;
        out += Record('2', block, 3, bytes);
    }
    out += Record('8', start, 3, {});
    return {0, {}, out};
}

}  // namespace srecalign
