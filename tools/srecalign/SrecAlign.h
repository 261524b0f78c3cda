#pragma once

#include <istream>
#include <string>

// The conversion of srecalign: S-records into the fixed form the older-series logger's
// bootstrap loader takes.
namespace srecalign {

struct Aligned {
    int status = 0;       // 0 done; 2 cannot be read; 3 not valid S-records; 5 no data or beyond 24 bits
    std::string message;  // why not, naming `name` and the line
    std::string text;     // the new file's content when done
};

// Reads every record of `in` (the file `name`) and gives the fixed form.
Aligned Align(std::istream& in, const std::string& name);

}  // namespace srecalign
