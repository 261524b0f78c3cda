#pragma once

#include <string>
#include <vector>

// The conversion of imgbuild: a cleaned logger program (text) into the binary image of the
// flash program area.
namespace imgbuild {

constexpr std::size_t kFlashAreaBytes = 0x10000;

// The image of the program file's bytes into `image`; the empty text when it fits the
// flash program area, else why not (`image` is then left empty).
std::string BuildImage(const std::vector<unsigned char>& file, std::vector<unsigned char>& image);

}  // namespace imgbuild
