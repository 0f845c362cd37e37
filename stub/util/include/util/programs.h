// Starting, finding and ending programs as a capability. Programs are named
// by their full path only, so that one of the same name elsewhere is left
// alone.
#ifndef STUB_UTIL_PROGRAMS_H
#define STUB_UTIL_PROGRAMS_H

#include <cstdint>
#include <memory>
#include <string>

#include "util/processes.h"

// A program started to be followed to its end.
class StartedProgram {
public:
    virtual ~StartedProgram() = default;
    // False while it runs; then true with its exit code. The end is read from
    // the process itself: a program may well end with the code that means
    // "still active" on some systems.
    virtual bool Ended(int& exitCode) = 0;
};

class Programs {
public:
    virtual ~Programs() = default;
    virtual bool IsRunning(const std::string& path) = 0;
    // Starts a command line without waiting; shown normally (restored from
    // minimised) or hidden.
    virtual bool Start(const std::string& commandLine, bool shown) = 0;
    // Starts a command line to follow it to its end; shown in the state the
    // program itself asks for, or hidden. Null when it could not be started.
    virtual std::unique_ptr<StartedProgram> Launch(const std::string& commandLine, bool shown) = 0;
    // One polite request to end (MSG_CLOSE or MSG_QUIT), see AskProgramToEnd.
    virtual EndRequest AskToEnd(const std::string& path, std::uint32_t message) = 0;
    virtual bool Terminate(const std::string& path) = 0;
};

// The real ones, over util/processes.h.
class SystemPrograms : public Programs {
public:
    bool IsRunning(const std::string& path) override;
    bool Start(const std::string& commandLine, bool shown) override;
    // A failed start is traced with the system's reason.
    std::unique_ptr<StartedProgram> Launch(const std::string& commandLine, bool shown) override;
    EndRequest AskToEnd(const std::string& path, std::uint32_t message) override;
    bool Terminate(const std::string& path) override;
};

#endif
