/*
 * Builds the flash image from a program file. ProgramText first makes every line end in CR LF.
 * BuildImage then sizes the image and rejects it when it exceeds kFlashAreaBytes. Otherwise it
 * writes the "VMPI" tag, the big-endian text length, the text, a 16-bit additive checksum, and
 * 0xFF padding up to a multiple of 16 bytes.
 */
#include "tools/imgbuild/ImageBuild.h"

#include <cstddef>
#include <cstdint>

namespace imgbuild {
namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kChecksumBytes = 2;
constexpr std::size_t kBlockBytes = 16;

// Appends the low `bytes` bytes of value, most significant first; with bytes 2 and value 0x1234 it
// appends 0x12 then 0x34.
void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

// The program text with every line ended by CR LF.
std::vector<unsigned char> ProgramText(const std::vector<unsigned char>& file) {
    std::vector<unsigned char> text;
    text.reserve(file.size() + file.size() / 8 + 2);
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = start;
        while (end < file.size() && file[end] != '\n')
            ++end;
        std::size_t stop = end;
        // Only one CR directly before the LF is dropped, so "a\r\r\n" keeps one CR; a CR anywhere
        // else stays in the text as data.
        if (stop > start && file[stop - 1] == '\r') --stop;
        text.insert(text.end(), file.begin() + static_cast<std::ptrdiff_t>(start),
                    file.begin() + static_cast<std::ptrdiff_t>(stop));
        text.push_back('\r');
        text.push_back('\n');
        // Moving past the LF means a final "\n" adds no empty line: "a\nb\n" and "a\nb" both give
        // "a\r\nb\r\n", and an empty file gives empty text.
        start = end + 1;
    }
    return text;
}

}  // namespace

std::string BuildImage(const std::vector<unsigned char>& file, std::vector<unsigned char>& image) {
    // Cleared first so that image is left empty when the size check fails.
    image.clear();
    const std::vector<unsigned char> text = ProgramText(file);
    std::size_t imageBytes = kHeaderBytes + text.size() + kChecksumBytes;
    // Rounds up to a multiple of 16: 100 text bytes give 8 + 100 + 2 = 110, padded to 112.
    imageBytes = (imageBytes + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    if (imageBytes > kFlashAreaBytes)
        return "the program needs " + std::to_string(imageBytes) + " bytes; the flash program area holds " +
               std::to_string(kFlashAreaBytes);

    image.reserve(imageBytes);
    image.insert(image.end(), {'V', 'M', 'P', 'I'});
    PutBigEndian(image, static_cast<std::uint32_t>(text.size()), 4);
    image.insert(image.end(), text.begin(), text.end());
    std::uint32_t sum = 0;
    for (unsigned char c : text)
        sum = (sum + c) & 0xFFFF;
    PutBigEndian(image, sum, 2);
    image.resize(imageBytes, 0xFF);
    return {};
}

}  // namespace imgbuild
