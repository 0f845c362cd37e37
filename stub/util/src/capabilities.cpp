#include "util/programs.h"
#include "util/services.h"
#include "util/waits.h"

void PumpingWaits::Wait(std::uint32_t ms) {
    YieldWait(0, ms);
}

std::uint64_t PumpingWaits::Clock() {
    return MilliClock();
}

bool SystemPrograms::IsRunning(const std::string& path) {
    return IsProcessRunning(path);
}

bool SystemPrograms::Start(const std::string& commandLine, bool shown) {
    return StartProgram(commandLine, shown ? plat::SHOW_NORMAL : plat::SHOW_HIDE);
}

EndRequest SystemPrograms::AskToEnd(const std::string& path, std::uint32_t message) {
    return AskProgramToEnd(path, true, message);
}

bool SystemPrograms::Terminate(const std::string& path) {
    return TerminateProcessByPath(path, true);
}
