/*
 * Implements SystemPrograms by handing each request to the process routines; AskToEnd and
 * Terminate match the program by full path only. Launch wraps the started process's handle in a
 * StartedProcess, which reports the exit code through Ended and closes the handle when its owner
 * drops it.
 */
#include "platform/system.h"
#include "util/debug.h"
#include "util/programs.h"
#include "util/services.h"

namespace {

// Owns one process handle; copying is deleted so that only the destructor closes it, and only
// once.
class StartedProcess : public StartedProgram {
public:
    explicit StartedProcess(const plat::ProcessHandle& process) : m_process(process) {}
    ~StartedProcess() override { plat::close_process(m_process); }
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    bool Ended(int& exitCode) override { return plat::process_exit_code(m_process, exitCode); }

private:
    plat::ProcessHandle m_process;
};

} // namespace

bool SystemPrograms::IsRunning(const std::string& path) {
    return IsProcessRunning(path);
}

bool SystemPrograms::Start(const std::string& commandLine, bool shown) {
    return StartProgram(commandLine, shown ? plat::SHOW_NORMAL : plat::SHOW_HIDE);
}

std::unique_ptr<StartedProgram> SystemPrograms::Launch(const std::string& commandLine, bool shown) {
    plat::ProcessHandle process;
    // On failure the process id and the system's error text go to the debug output, and the caller
    // gets null instead of an object.
    if (!StartProgram(commandLine, shown ? plat::SHOW_SHOW : plat::SHOW_HIDE, process)) {
        DebugLine(std::to_string(plat::process_id()) + " cannot start: " + SystemErrorText());
        return nullptr;
    }
    return std::unique_ptr<StartedProgram>(new StartedProcess(process));
}

EndRequest SystemPrograms::AskToEnd(const std::string& path, std::uint32_t message) {
    return AskProgramToEnd(path, true, message);
}

bool SystemPrograms::Terminate(const std::string& path) {
    return TerminateProcessByPath(path, true);
}
