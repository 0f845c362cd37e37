// libFuzzer target: any bytes as a program image, as the package builder
// looks for debug sections in it and as the running program reads its own
// version data from the ELF image in front of its package.
#include "PackageWriter.h"
#include "platform/system.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("image-fuzz-" + std::to_string(getpid())))
            .string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const std::string& name : stubpack::DebugSections(path))
        if (name.empty() || name.size() > size)
            __builtin_trap();
    unsigned parts[4];
    plat::file_version(path, parts);
    std::string text;
    plat::version_string(path, "ProductVersion", text);
    return 0;
}
