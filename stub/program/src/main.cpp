// The Stub program: reads its own package, takes its role and runs it.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "agent_tick.h"
#include "container/TGFileInfo.h"
#include "packagerun.h"
#include "platform/files.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "startup/agent_settings.h"
#include "startup/folders.h"
#include "startup/mainwindow.h"
#include "startup/program.h"
#include "startup/runlog.h"
#include "startup/settings.h"
#include "startup/switches.h"
#include "util/debug.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/processes.h"
#include "util/programs.h"
#include "util/services.h"
#include "util/text.h"
#include "util/waits.h"

namespace {

// The program's services over the platform layer.
class SystemServices : public PumpingClock<StartupServices> {
public:
    explicit SystemServices(const container::TGFileInfo& info) : m_info(info) {}

    bool CopyProgram(const std::string& sFrom, const std::string& sTo) override {
        return CopyProgramFile(sFrom, sTo);
    }
    bool FileExists(const std::string& sPath) override {
        std::error_code ec;
        return std::filesystem::exists(sPath, ec);
    }
    plat::WindowHandle FindWindow(const std::string& sClass) override {
        return plat::find_window(sClass);
    }
    plat::WindowHandle FindProgramWindow(const std::string& sPath) override {
        return FindMainWindow(sPath, true);
    }
    bool Post(plat::WindowHandle w, std::uint32_t msg, plat::WParam wp, plat::LParam lp) override {
        return plat::post_message(w, msg, wp, lp);
    }
    std::string ExtractionFolder() override { return ::ExtractionFolder(); }
    void DeleteMySelf(bool bRemoveFolder) override { ::DeleteMySelf(bRemoveFolder); }
    void CheckTestMode() override {}
    bool RunWindow(const std::string& sClass) override {
        if (m_info.IsAgent()) {
            BindUpdateAgent(m_info);
        } else {
            InstallPackageRun(m_info);
        }
        return RunMainWindow(sClass, m_info.LanguageString("s0", "Harbix Installation Suite"),
                             m_info.Charset(), m_info.FontName(), m_info.FontSize());
    }
    int PackageExitCode() override { return PackageRunExitCode(); }
    void SetOverrides(const std::string& sList) override { SetOverridesFromText(sList); }

private:
    const container::TGFileInfo& m_info;
};

// The debug channel is a static object that dies before the run time's last
// flush of std::cout, so the stream gets its own buffer back before the end.
class DebugChannelScope {
public:
    DebugChannelScope() : m_pOld(std::cout.rdbuf()) { InstallDebugChannel(); }
    ~DebugChannelScope() {
        std::cout.flush();
        std::cout.rdbuf(m_pOld);
    }
    DebugChannelScope(const DebugChannelScope&) = delete;
    DebugChannelScope& operator=(const DebugChannelScope&) = delete;

private:
    std::streambuf* m_pOld;
};

int StubMain() {
    const DebugChannelScope channel;
    plat::preload_system_libraries();
    const std::string raw = plat::command_line();
    PrintLine(" ==== STUB START ====> " + raw + "<");

    const std::string path = plat::program_path();
    const container::TGFileInfo info(path);
    StartupFacts facts;
    facts.sProgramPath = path;
    facts.sArgs = CommandArgs();
    facts.bContainer = info.MagicOk();
    facts.bAgent = info.IsAgent();
    facts.bSelfCopy = info.SelfCopy();
    facts.sAgentName = info.HeaderItem(2);

    SystemServices services(info);
    SystemPrograms programs;
    StubStartup startup(facts, services, programs);
    TheRunLog().Configure(info.RunLog(), RunLogPath(path),
                          startup.Role() == StubRole::AgentCopy ? " X " : "   ");
    SetSettingsSource(info.HeaderItem(1));
    // A window destroyed while a run is under way (a second close request)
    // leaves the folder to the run: its main program may be running from it.
    MainWindowCallbacks().onDestroy = [] {
        if (!PackageRunUnderWay())
            RemoveExtractionFolder();
    };
    Log("");
    Log("");
    Log("=== START === " + path);
    Log("CommandLine=" + raw);
    Log("Agent Version=" + GetExeVersion());
    PrintLine(" ==== ThisIs_AutoUpdateProg=" + BoolText(facts.bAgent));

    const int code = startup.Run();

    PrintLine(" ==== STUB END ====> " + raw + "<");
    DebugLine("");
    Log("=== EXIT === " + path);
    Log("");
    return code;
}

} // namespace

#ifndef _WIN32
// ELF files have no version resource: the version is this text, found in the
// file by scanning (the Windows image carries the resource instead).
extern const char kStubVersionInfo[];
const char kStubVersionInfo[] =
    "StubVersionInfo|FileVersion=" STUB_VERSION_TEXT "|ProductVersion=" STUB_VERSION_TEXT "|";
#endif

#ifndef _WIN32
namespace {

const char kBareImageUsage[] =
    "usage: stub --help | --version\n"
    "\n"
    "stub is the self-extracting setup program: \"stubpack build\" appends a package to a\n"
    "copy of it. Started, the package unpacks its files into a fresh temporary folder,\n"
    "runs its main program with every argument it was given, removes the folder and\n"
    "ends with that program's exit code. Without a package it answers only these options:\n"
    "  --help, -h     show this text\n"
    "  --version      print the version\n"
    "See stub(1) for the switches of package runs and auto-update agents.\n";

// The bare image, the one stubpack builds on, is the only copy a user starts by hand to ask
// what it is; a package passes every argument on to its setup program, --help included.
bool AnswerBareImage(const char* arg, int& code) {
    const std::string word = arg;
    const bool help = word == "--help" || word == "-h";
    if (!help && word != "--version")
        return false;
    if (container::TGFileInfo(plat::program_path()).MagicOk())
        return false;
    std::cout << (help ? std::string(kBareImageUsage) : "stub " STUB_VERSION_TEXT "\n");
    std::cout.flush();
    code = std::cout ? 0 : 1;
    return true;
}

} // namespace
#endif

// The GUI image enters here too: the run time calls main() when it is
// defined.
int main(int argc, char** argv) {
#ifndef _WIN32
    // Used, so that the linker keeps the text.
    volatile char first = kStubVersionInfo[0];
    (void)first;
    int code = 0;
    if (argc > 1 && AnswerBareImage(argv[1], code))
        return code;
#else
    (void)argc;
    (void)argv;
#endif
    return StubMain();
}
