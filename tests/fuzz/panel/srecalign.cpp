// srecalign's conversion. The first byte chooses the input: S-record text as it stands, or
// data records this target writes from the input's addresses and bytes, whose every byte
// must come out at its address. The fixed form it writes reads back to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/srecalign/SrecAlign.h"

namespace {

// The broken property and its detail go to stderr before the abort, which libFuzzer reports as a
// crash and keeps the input.
void Require(bool holds, const char* what, const std::string& detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: does not hold: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The buffer holds eight hex digits and the terminator; "%0*X" pads to digits with zeros, so
// Hex(0x1A, 4) is "001A".
std::string Hex(unsigned value, int digits) {
    char text[9];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// One record with its length and checksum.
std::string Record(char type, unsigned address, int addressBytes, const std::vector<unsigned char>& data) {
    // The count byte covers address, data and checksum: two address bytes and three data bytes
    // give 6. With at most 40 data bytes and 4 address bytes it stays below 256.
    std::vector<unsigned char> bytes{static_cast<unsigned char>(addressBytes + data.size() + 1)};
    // Address bytes go most significant first: with three address bytes, shift runs 16, 8, 0.
    for (int shift = (addressBytes - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(address >> shift));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = {'S', type};
    for (unsigned char b : bytes) {
        sum += b;
        line += Hex(b, 2);
    }
    // The checksum is the ones' complement of the low byte of the sum of count, address and data:
    // bytes 03 00 00 sum to 3, giving FC, as in the header S0030000FC.
    return line + Hex(~sum & 0xFF, 2) + "\n";
}

// Checks the fixed form (S0030000FC, S214 records on 16-byte steps, one S804 record) and
// gives its data bytes by address from the first block's.
std::vector<unsigned char> FixedFormData(const std::string& text, unsigned& first) {
    std::vector<unsigned char> data;
    std::istringstream in(text);
    std::string line;
    bool header = false;
    bool end = false;
    while (std::getline(in, line)) {
        // getline drops the LF, so each line must still end in CR.
        Require(!line.empty() && line.back() == '\r', "every line ends in CR LF", line);
        line.pop_back();
        Require(!end, "the end record comes last");
        if (!header) {
            Require(line == "S0030000FC", "the header record comes first", line);
            header = true;
            continue;
        }
        // "S804", a three-byte address and a checksum make 4 + 6 + 2 = 12 characters.
        if (line.compare(0, 4, "S804") == 0) {
            Require(line.size() == 12 && !data.empty(), "one end record after the data", line);
            end = true;
            continue;
        }
        // 0x14 is 20 bytes (3 address, 16 data, 1 checksum) at two hex digits each after "S214";
        // the checksum itself is not verified here.
        Require(line.size() == 4 + 2 * 0x14 && line.compare(0, 4, "S214") == 0, "a data record of 16 bytes",
                line);
        const auto address = static_cast<unsigned>(std::stoul(line.substr(4, 6), nullptr, 16));
        if (data.empty()) first = address;
        // first is taken from the first block, so each later block's address must equal first plus
        // the bytes gathered so far.
        Require(address % 16 == 0 && address == first + data.size(), "blocks ascend without gaps", line);
        for (unsigned i = 0; i < 16; ++i)
            data.push_back(static_cast<unsigned char>(std::stoul(line.substr(10 + 2 * i, 2), nullptr, 16)));
    }
    Require(end, "the end record comes last");
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider input(bytes, size);
    std::string text;
    std::map<unsigned, unsigned char> written;
    // The first byte picks raw text or records built from the input.
    if (input.ConsumeBool()) {
        text = input.ConsumeRemainingBytesAsString();
    } else {
        while (input.remaining_bytes() > 0 && written.size() < 4096) {
            // kind 1 to 3 selects an S1, S2 or S3 record with kind+1 address bytes.
            const int kind = input.ConsumeIntegralInRange(1, 3);
            // All within 8 KiB, which every record type can address, so the output stays small.
            constexpr unsigned limit = 0x1FFF;
            const unsigned address = input.ConsumeIntegralInRange<unsigned>(0, limit);
            std::vector<unsigned char> data =
                input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange(0, 40));
            // Data that would run past 0x1FFF is dropped from the end, so each byte keeps an
            // address inside the limit.
            while (!data.empty() && address + data.size() - 1 > limit)
                data.pop_back();
            bool overlaps = false;
            for (std::size_t i = 0; i < data.size(); ++i)
                overlaps = overlaps || written.count(address + static_cast<unsigned>(i)) > 0;
            // A record touching any address already written is skipped whole, so each address has
            // a single value to check.
            if (overlaps) continue;
            for (std::size_t i = 0; i < data.size(); ++i)
                written[address + static_cast<unsigned>(i)] = data[i];
            text += Record(static_cast<char>('0' + kind), address, kind + 1, data);
        }
    }
    std::istringstream in(text);
    const srecalign::Aligned aligned = srecalign::Align(in, "temp.sre");
    // Only statuses 0, 3 and 5 are accepted, and only status 0 may come without a message.
    Require(aligned.status == 0 || aligned.status == 3 || aligned.status == 5, "a known outcome");
    Require((aligned.status == 0) == aligned.message.empty(), "a failure says why");
    if (!written.empty()) Require(aligned.status == 0, "valid records convert", aligned.message);
    if (aligned.status != 0) return 0;

    unsigned first = 0;
    const auto data = FixedFormData(aligned.text, first);
    for (const auto& [address, byte] : written)
        Require(address >= first && address - first < data.size() && data[address - first] == byte,
                "every data byte stays at its address");
    // When records were generated, each byte in the fixed form that no record wrote must be 0xFF.
    if (!written.empty())
        for (std::size_t i = 0; i < data.size(); ++i)
            Require(written.count(first + static_cast<unsigned>(i)) > 0 || data[i] == 0xFF,
                    "a byte nobody wrote is erased flash");

    // Align run on its own output must pass and give the identical text.
    std::istringstream again(aligned.text);
    const srecalign::Aligned twice = srecalign::Align(again, "temp.sre");
    Require(twice.status == 0 && twice.text == aligned.text, "the fixed form reads back to itself");
    return 0;
}
