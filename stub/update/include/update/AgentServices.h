// What the update agent needs from outside its logic, declared here by the
// agent and bound once by the program (the start-up window, the dialogs, the
// downloads, the package run); tests bind recorders. Boxes, waits, programs
// and downloads are the capabilities the other areas share (util).
#ifndef STUB_UPDATE_AGENTSERVICES_H
#define STUB_UPDATE_AGENTSERVICES_H

#include <cstdint>
#include <string>

class Boxes;
class Downloads;
class Programs;
class Waits;

namespace au {

// The INFORM notice as the settings describe it (their defaults are the
// settings view's).
struct InformRequest {
    std::string caption, button, text, link;
    int width = 0, height = 0;
    std::string fontName;
    int fontSize = 0;
    int charset = 0;
};

struct InstallRequest {
    std::string package;   // the UPDATE file
    std::string agentName; // so that the new package leaves a new agent copy
    bool foreground = true;
    std::string arguments; // "/OriginalInfoFile=\"...\""
};

// The agent's window, its listener and its records.
class AgentWindow {
public:
    virtual ~AgentWindow() = default;
    // Listener report (40/41/42, value 1 before and 2 after).
    virtual void Report(int code, int value) = 0;
    virtual void Log(const std::string& line) = 0;   // run log
    virtual void Trace(const std::string& line) = 0; // debug channel
    virtual void Show(bool shown) = 0;               // the start-up window
    virtual void Status(const std::string& text) = 0;
    // The window's bar: mode 0 sets it up with max (step 1), mode 1 advances
    // it.
    virtual void Progress(int mode, std::int64_t max) = 0;
    // The INFORM notice; true when the user saw it through.
    virtual bool Inform(const InformRequest& request) = 0;
    virtual void PostQuit() = 0;
    virtual void End() = 0; // destroys the start-up window
};

// The package run of an update and the product's folders.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // True when the installed program removed the atom.
    virtual bool Install(const InstallRequest& request) = 0;
    // RunningProcess with its folder placeholders expanded by the install
    // folders.
    virtual std::string ProductPath(const std::string& path, const std::string& target,
                                    const std::string& shared, const std::string& auxiliary) = 0;
};

struct AgentServices {
    AgentWindow* window = nullptr;
    Boxes* boxes = nullptr;
    Waits* waits = nullptr;
    Programs* programs = nullptr;
    Downloads* source = nullptr; // where the INFO, UPDATE and INFORM files come from
    UpdateInstaller* installer = nullptr;
};

} // namespace au

#endif
