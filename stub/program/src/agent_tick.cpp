/*
 * Binds the update agent to this process. One adapter maps the agent's window calls onto the
 * start-up window, the listener, the run log and the settings' font. Another adapter runs update
 * packages with the running program's own container. BindUpdateAgent builds the services as
 * function-local statics and makes the window's timer call agent.Tick, so each tick is one agent
 * step.
 */
#include "agent_tick.h"

#include <cstdint>

#include "DialogBoxes.h"
#include "HttpDownloads.h"
#include "container/TGFileInfo.h"
#include "dialogs/Inform.h"
#include "dialogs/Progress.h"
#include "packagerun.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "startup/agent.h"
#include "startup/folders.h"
#include "startup/mainwindow.h"
#include "startup/placeholders.h"
#include "startup/runlog.h"
#include "startup/settings.h"
#include "update/AutoUpdate.h"
#include "util/paths.h"
#include "util/programs.h"
#include "util/waits.h"

namespace {

// The start-up window, its listener and the run log.
class StartupWindowForAgent : public au::AgentWindow {
public:
    void Report(int code, int value) override {
        // The code goes to the listener port as the message's wparam.
        ReportToListener(Agent(), StubListenerPort(), static_cast<plat::WParam>(code), value);
    }
    void Log(const std::string& line) override { ::Log(line); }
    void Trace(const std::string& line) override { PrintLine(line); }
    void Show(bool shown) override {
        plat::show_window(MainWindow().hWnd, shown ? plat::SHOW_SHOW : plat::SHOW_HIDE);
    }
    void Status(const std::string& text) override {
        const SettingsFiles settings = ProgramSettings();
        // Agent status uses the settings' message-box font, not the package's.
        SetStatusText(text, settings.MsgBoxFontName(), static_cast<int>(settings.MsgBoxCharSet()),
                      static_cast<int>(settings.MsgBoxFontSize()));
    }
    // Starts a bar at position 0 with step 1.
    void Progress(int mode, std::int64_t max) override { ProgressCallback(mode, 0, max, 0, 1, ""); }
    bool Inform(const au::InformRequest& r) override {
        return ShowInform(0, r.caption, r.button, r.text, r.link, r.width, r.height, false,
                          r.fontName, r.fontSize, r.charset);
    }
    void PostQuit() override { plat::post_quit_message(0); }
    void End() override { plat::destroy_window(MainWindow().hWnd); }
};

// The package run of the update, with the running program's own package.
class PackageRunInstaller : public au::UpdateInstaller {
public:
    explicit PackageRunInstaller(const container::TGFileInfo& info) : m_info(info) {}
    bool Install(const au::InstallRequest& req) override {
        return RunUpdatePackage(m_info, req.package, req.agentName, req.foreground, req.arguments);
    }
    std::string ProductPath(const std::string& path, const std::string& target,
                            const std::string& shared, const std::string& auxiliary) override {
        // The product folders are set before expansion so the placeholders resolve to these
        // target, shared and auxiliary folders.
        SetProductFolders(target, shared, auxiliary);
        return ExpandPlaceholders(path, std::string(1, plat::kPathSeparator), false, true);
    }

private:
    const container::TGFileInfo& m_info;
};

} // namespace

void BindUpdateAgent(const container::TGFileInfo& info) {
    // These are statics so the pointers given to the agent stay valid for as long as the agent is.
    static StartupWindowForAgent window;
    // The settings' look, read at each box: an update may change them.
    static DialogBoxes boxes([] {
        const SettingsFiles settings = ProgramSettings();
        return BoxLook{settings.MsgBoxBtnText(), static_cast<int>(settings.MsgBoxCharSet())};
    });
    static PumpingWaits waits;
    static SystemPrograms programs;
    // In a foreground cycle the window owns the download's boxes.
    static HttpDownloads source([] { return Agent().nExitMode == 1 ? MainWindow().hWnd : 0; },
                                ProgressCallback);
    static PackageRunInstaller installer(info);
    au::AgentServices services;
    services.window = &window;
    services.boxes = &boxes;
    services.waits = &waits;
    services.programs = &programs;
    services.source = &source;
    services.installer = &installer;
    // Only the first call constructs the agent, so the info and services of later calls go unused
    // by it.
    static au::UpdateAgent agent(au::AgentConfigOf(info, ProgramFolder(false)), Agent(), services);
    // The lambda captures nothing; it reaches the static agent directly.
    MainWindowCallbacks().onTimer = [] { agent.Tick(); };
}
