// Starting, finding and ending programs as a capability. Programs are named
// by their full path only, so that one of the same name elsewhere is left
// alone.
#ifndef STUB_UTIL_PROGRAMS_H
#define STUB_UTIL_PROGRAMS_H

#include <cstdint>
#include <string>

#include "util/processes.h"

class Programs {
public:
    virtual ~Programs() = default;
    virtual bool IsRunning(const std::string& path) = 0;
    // Starts a command line without waiting; shown or hidden.
    virtual bool Start(const std::string& commandLine, bool shown) = 0;
    // One polite request to end (MSG_CLOSE or MSG_QUIT), see AskProgramToEnd.
    virtual EndRequest AskToEnd(const std::string& path, std::uint32_t message) = 0;
    virtual bool Terminate(const std::string& path) = 0;
};

// The real ones, over util/processes.h.
class SystemPrograms : public Programs {
public:
    bool IsRunning(const std::string& path) override;
    bool Start(const std::string& commandLine, bool shown) override;
    EndRequest AskToEnd(const std::string& path, std::uint32_t message) override;
    bool Terminate(const std::string& path) override;
};

#endif
