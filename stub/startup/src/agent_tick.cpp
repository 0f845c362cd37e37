#include "startup/agent_tick.h"

#include <cstdint>

#include "AutoUpdate.h"
#include "HttpDownload.h"
#include "Progress.h"
#include "TGFileInfo.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "startup/agent.h"
#include "startup/folders.h"
#include "startup/mainwindow.h"
#include "startup/packagerun.h"
#include "startup/placeholders.h"
#include "startup/runlog.h"
#include "startup/settings.h"
#include "util/paths.h"

namespace {

#ifdef _WIN32
const char* const kTrailing = "\\";
#else
const char* const kTrailing = "/";
#endif

} // namespace

void BindUpdateAgent(const container::TGFileInfo& info) {
    au::AgentHost host;
    host.report = [](int code, int value) {
        ReportToListener(Agent(), StubListenerPort(), static_cast<plat::WParam>(code), value);
    };
    host.log = [](const std::string& line) { Log(line); };
    host.trace = [](const std::string& line) { PrintLine(line); };
    host.showWindow = [](bool show) {
        plat::show_window(MainWindow().hWnd, show ? plat::SHOW_SHOW : plat::SHOW_HIDE);
    };
    host.status = [](const std::string& text) {
        SetStatusText(text, MsgBoxFontName(), static_cast<int>(MsgBoxCharSet()),
                      static_cast<int>(MsgBoxFontSize()));
    };
    host.progress = [](int mode, std::int64_t max) { ProgressCallback(mode, 0, max, 0, 1, ""); };
    host.postQuit = [] { plat::post_quit_message(0); };
    host.endAgent = [] { plat::destroy_window(MainWindow().hWnd); };
    host.expand = [](const std::string& path, const std::string& target, const std::string& shared,
                     const std::string& auxiliary) {
        SetProductFolders(target, shared, auxiliary);
        return ExpandPlaceholders(path, kTrailing, false, true);
    };
    // The start-up window's bar shows the transfer; in a foreground cycle
    // the window owns the download's boxes.
    host.download = [](const std::string& url, const std::string& target, std::string& error,
                       std::string& content) {
        static TProgBar reporter(ProgressCallback);
        reporter.Reset();
        const plat::WindowHandle owner = Agent().nExitMode == 1 ? MainWindow().hWnd : 0;
        return HTTP_DownloadFile_Incremental(owner, url, target, error, &reporter, content);
    };
    host.install = [&info](const au::InstallRequest& req) {
        return RunUpdatePackage(info, req.package, req.agentName, req.foreground, req.arguments);
    };
    static au::UpdateAgent agent(au::AgentConfigOf(info, ProgramFolder(false)), Agent(), host);
    MainWindowCallbacks().onTimer = [] { agent.Tick(); };
}
