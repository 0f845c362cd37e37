// libFuzzer target: any bytes as a package file, unpacked into a scratch
// folder that is emptied after every input.
#include "container/ExtractPackage.h"
#include "testhelper/doubles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// These services do nothing, so an input's run has no output and no waits apart from what the
// inherited clock supplies.
class QuietServices : public stubtest::ManualClock<container::ExtractServices> {
public:
    void Progress(int, int, int, int) override {}
    void Pump() override {}
    void PrepareNextDisk(const std::string&, bool) override {}
    void Print(const std::string&) override {}
};

// The folder is unique to each process, so parallel fuzzing processes never unpack into one
// another's folders.
const std::filesystem::path& Scratch() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("extract-fuzz-" + std::to_string(getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The folder is created again for each input because only its "out" subfolder is removed at
    // the end. The package file is overwritten.
    std::filesystem::create_directories(Scratch());
    std::string package = (Scratch() / "Package.exe").string();
    {
        std::ofstream out(package, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    QuietServices services;
    stubtest::RecordingBoxes boxes;
    boxes.confirmAnswer = false; // no further disk
    container::ExtractRequest request;
    request.sPackage = package;
    request.sFolder = (Scratch() / "out").string();
    // Naming an agent also sends every input through the step that decides whether to leave an
    // agent copy.
    request.sAgentName = "Agent.exe";
    container::ExtractResult result = container::ExtractPackage(request, services, boxes);
    // Nothing may land beside the folder but the package itself.
    for (const auto& entry : std::filesystem::directory_iterator(Scratch()))
        if (entry.path().filename() != "Package.exe" && entry.path().filename() != "out")
            __builtin_trap();
    // A failed run must not hand back a main-program entry, or a caller could start something from
    // a half-written folder.
    if (result.status != container::ExtractStatus::OK && !result.sEntry.empty())
        __builtin_trap();
    // Only the output is removed. Package.exe is truncated and rewritten by the next input.
    std::filesystem::remove_all(Scratch() / "out");
    return 0;
}
