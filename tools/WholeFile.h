#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// The converters' one way to write their output: beside the file, then renamed over it,
// so an old file is replaced only by a complete new one and never left half written.
namespace tools {

inline bool WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::path part = path;
    part += ".part";
    std::error_code error;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(part, error);
            return false;
        }
    }
    std::filesystem::rename(part, path, error);
    if (!error) return true;
    std::filesystem::remove(part, error);
    return false;
}

}  // namespace tools
