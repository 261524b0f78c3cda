// srecalign: rewrites an S-record file in the fixed form the older-series logger's
// bootstrap loader takes line by line. The control panel runs it as
//   srecalign temp.sre
// in its flash work folder, after objcopy has made temp.sre of the flash image.

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "tools/WholeFile.h"
#include "tools/srecalign/SrecAlign.h"

namespace {

// Help text printed for --help or -h, describing the accepted input, the fixed output form Align
// produces and the exit statuses.
constexpr const char* kHelp =
    "Usage: srecalign FILE\n"
    "\n"
    "Reads FILE, Motorola S-records (S0 header, S1/S2/S3 data, S5/S6 counts, S7/S8/S9\n"
    "start address; lines end in LF or CR LF; every record's length and checksum are\n"
    "checked), and rewrites FILE in the fixed form:\n"
    "\n"
    "  S0030000FC            a header record without text\n"
    "  S214aaaaaa<16 bytes>cc   data records: 24-bit address, exactly 16 data bytes,\n"
    "                        addresses on 16-byte boundaries, ascending without gaps\n"
    "                        (bytes the input leaves out are 0xFF, erased flash)\n"
    "  S804aaaaaacc          the end record with the start address: the input's, else\n"
    "                        the first data address\n"
    "\n"
    "Hex digits are upper case; every line ends in CR LF. FILE is replaced only when the\n"
    "whole new file was written, and only when it is your own: another user's file at its\n"
    "name is refused, however writable. A symbolic link of another user at its name, or\n"
    "in place of a folder on the way to it, is refused, never followed; one of your own is.\n"
    "\n"
    "Exit status: 0 done; 1 wrong arguments; 2 FILE cannot be read; 3 FILE is not valid\n"
    "S-records (the message names the line); 4 FILE cannot be written; 5 no data, or an\n"
    "address beyond 24 bits.\n";

// Prints the tool-prefixed message to stderr and returns status, so main can return it directly.
int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "srecalign: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Only a lone --help or -h argument prints help; otherwise that one argument is the file.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc != 2) return Fail(1, "expected one FILE (see --help)");
    const std::string path = argv[1];

    std::string text;
    // The whole file is read before anything else, since the same path is rewritten afterwards.
    if (const std::string reason = tools::ReadWhole(path, text); !reason.empty())
        return Fail(2, "cannot read " + path + ": " + reason);
    // Align reads from a stream, so the text that was read is wrapped in an in-memory stream.
    std::istringstream in(text);
    const srecalign::Aligned aligned = srecalign::Align(in, path);
    // Align's status codes 2, 3 and 5 are used directly as the exit status; 4 is kept for the
    // write below.
    if (aligned.status != 0) return Fail(aligned.status, aligned.message);
    // Reached only after Align succeeded, so main does not write FILE when parsing fails or an
    // address is out of range.
    if (const std::string reason = tools::WriteWhole(path, aligned.text); !reason.empty())
        return Fail(4, "cannot write " + path + ": " + reason);
    return 0;
}
