// imgbuild's conversion: every program byte reaches the image, the header and checksum
// describe the text, and the rest is erased flash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/imgbuild/ImageBuild.h"

namespace {

// Prints the rule that failed and aborts, so the fuzzer records the input as a crash.
void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz: does not hold: %s\n", what);
    std::abort();
}

// The text as the lines read, each ended by LF alone.
std::string LfLines(std::string text) {
    // A last line without an LF gets one, so "A" and "A\n" compare equal.
    if (!text.empty() && text.back() != '\n') text += '\n';
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Reads count bytes from at, most significant first: the bytes 00 00 01 02 read with a count of 4
// give 258.
std::size_t BigEndian(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    std::size_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> file(data, data + size);
    std::vector<unsigned char> image;
    const std::string error = imgbuild::BuildImage(file, image);
    if (!error.empty()) {
        Require(image.empty(), "a program that does not fit gives no image");
        // An error is allowed only where twice the size plus 10 exceeds the flash area less 16.
        Require(size * 2 + 10 > imgbuild::kFlashAreaBytes - 16, "only a large program does not fit");
        return 0;
    }
    Require(image.size() % 16 == 0 && image.size() <= imgbuild::kFlashAreaBytes,
            "the image fills whole blocks");
    Require(std::string(image.begin(), image.begin() + 4) == "VMPI", "the image starts with its mark");
    // The image is laid out as the 4-byte mark, the 4-byte length n, n bytes of text, a 2-byte
    // checksum, then padding of fewer than 16 bytes.
    const std::size_t n = BigEndian(image, 4, 4);
    Require(8 + n + 2 <= image.size() && image.size() - (8 + n + 2) < 16, "the length fits the image");
    const std::string text(image.begin() + 8, image.begin() + 8 + static_cast<std::ptrdiff_t>(n));
    unsigned sum = 0;
    // The sum is kept to 16 bits: the text "AB" gives 65 + 66 = 131.
    for (unsigned char c : text)
        sum = (sum + c) & 0xFFFF;
    Require(BigEndian(image, 8 + n, 2) == sum, "the checksum is the sum of the text");
    for (std::size_t i = 8 + n + 2; i < image.size(); ++i)
        Require(image[i] == 0xFF, "the rest of the image is erased flash");
    Require(text.empty() || text.compare(text.size() - 2, 2, "\r\n") == 0, "every line ends in CR LF");
    // Both sides pass through LfLines, so added CR LF ends and a missing final newline count as no
    // change.
    Require(LfLines(text) == LfLines(std::string(file.begin(), file.end())), "every program byte is kept");
    return 0;
}
