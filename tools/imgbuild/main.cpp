// imgbuild: turns a cleaned logger program (text) into the binary image that goes into an
// older-series logger's flash program area. The control panel runs it as
//   imgbuild temp temp.bin
// in its flash work folder; objcopy then makes S-records of the image.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/WholeFile.h"
#include "tools/imgbuild/ImageBuild.h"

namespace {

// Help text printed for --help or -h; it documents the image layout BuildImage produces and the
// exit statuses main returns.
constexpr const char* kHelp =
    "Usage: imgbuild PROGRAM IMAGE\n"
    "\n"
    "Reads PROGRAM, a text file of logger command lines (lines end in LF or CR LF; a last\n"
    "line without an end counts as a line), and writes IMAGE, the binary image of the\n"
    "program for the logger's flash program area:\n"
    "\n"
    "  offset  bytes  content\n"
    "  0       4      \"VMPI\"\n"
    "  4       4      N, the length of the program text, big-endian\n"
    "  8       N      the program text: every line, byte for byte, ended by CR LF\n"
    "  8+N     2      checksum: the sum of the N text bytes modulo 65536, big-endian\n"
    "  ...            0xFF (erased flash) up to a multiple of 16 bytes\n"
    "\n"
    "The image must fit the 64 KiB flash program area. IMAGE is written whole or not at\n"
    "all (an old IMAGE is replaced only when the new one is complete, and only when it is\n"
    "your own: another user's file at its name is refused, however writable). A symbolic\n"
    "link of another user at either name, or in place of a folder on the way to it, is\n"
    "refused, never followed; one of your own is.\n"
    "\n"
    "Exit status: 0 done; 1 wrong arguments; 2 PROGRAM cannot be read; 3 IMAGE cannot be\n"
    "written; 4 the program does not fit the flash program area.\n";

// Prints the message, prefixed with the tool name, to stderr and returns status, so callers can
// write return Fail(...) directly.
int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "imgbuild: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is recognized only as the sole argument; with "imgbuild -h x", -h is taken as PROGRAM.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Any argument count other than exactly PROGRAM and IMAGE gives status 1.
    if (argc != 3) return Fail(1, "expected PROGRAM and IMAGE (see --help)");
    const std::string programPath = argv[1];
    const std::string imagePath = argv[2];

    std::string text;
    // ReadWhole reports failure as a non-empty reason string, which becomes status 2.
    if (const std::string reason = tools::ReadWhole(programPath, text); !reason.empty())
        return Fail(2, "cannot read " + programPath + ": " + reason);
    // BuildImage takes bytes, so the text that was read is copied into an unsigned char vector.
    const std::vector<unsigned char> file(text.begin(), text.end());

    std::vector<unsigned char> image;
    const std::string error = imgbuild::BuildImage(file, image);
    // The size check comes before any write, so on status 4 main never calls WriteWhole and does
    // not touch IMAGE.
    if (!error.empty()) return Fail(4, error);

    // The image bytes are turned back into a std::string for WriteWhole; a non-empty reason gives
    // status 3.
    if (const std::string reason = tools::WriteWhole(imagePath, std::string(image.begin(), image.end()));
        !reason.empty())
        return Fail(3, "cannot write " + imagePath + ": " + reason);
    return 0;
}
