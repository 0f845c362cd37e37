/*
 * Runs a package inside the start-up window's timer, or runs a package fetched for an update
 * directly, and reports each run's result. InstallPackageRun only installs a timer action: the
 * work happens later, on the window's tick. Both runs gather the same RunFacts and services, and
 * hold a RunUnderWay while setup runs. The shared counter lets PackageRunUnderWay report a live
 * run, and g_nExitCode keeps the window run's result for PackageRunExitCode.
 */
#include "packagerun.h"

#include "RunBinding.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "startup/folders.h"
#include "startup/mainwindow.h"
#include "startup/switches.h"
#include "util/debug.h"
#include "util/programs.h"

namespace {

// A window closed before its first tick has run nothing.
int g_nExitCode = container::PKG_EXIT_CANCELLED;

// While a run is under way it owns the extraction folder: the main program
// may be running from it, and the run removes the folder itself at its end.
int g_nRuns = 0;

// Scoped guard that counts one run in g_nRuns from construction to destruction; copying is deleted
// so the count cannot be raised twice for one run.
class RunUnderWay {
public:
    RunUnderWay() { ++g_nRuns; }
    ~RunUnderWay() { --g_nRuns; }
    RunUnderWay(const RunUnderWay&) = delete;
    RunUnderWay& operator=(const RunUnderWay&) = delete;
};

} // namespace

void InstallPackageRun(const container::TGFileInfo& info) {
    MainWindowCallbacks().bSignalsClose = true;
    // info is captured by reference, so the container must outlive the window's timer.
    MainWindowCallbacks().onTimer = [&info] {
        // The timer is killed first so that setup runs on the first tick only.
        plat::kill_timer(MainWindow().hWnd, kTimerId);
        // Save errors are shown once per process.
        static unsigned saveErrors = 0;
        container::RunFacts facts;
        facts.sProgramPath = plat::program_path();
        facts.sArguments = CommandArgs();
        facts.bHide = HasSwitch("/hide");
        facts.sFirstDisk = SwitchValue("/SpanDiskFName1=");
        facts.sFolder = ExtractionFolder();
        facts.sThreadTag = ThreadTag();
        facts.pSaveErrors = &saveErrors;
        ProgramRunServices services(info, MainWindow().hWnd, ProcessFolders());
        DialogBoxes boxes = PackageBoxes(info);
        SystemPrograms programs;
        HttpDownloads downloads = RunDownloads(MainWindow().hWnd);
        // The guard spans StartSetup only; g_nRuns drops back when the lambda returns.
        const RunUnderWay run;
        g_nExitCode =
            container::StartSetup(info, facts, services, boxes, programs, downloads).nExitCode;
        DebugLine("ExitCode=" + std::to_string(g_nExitCode));
        // The quit message carries the same code that PackageRunExitCode later returns.
        plat::post_quit_message(g_nExitCode);
    };
}

bool RunUpdatePackage(const container::TGFileInfo& info, const std::string& sPackage,
                      const std::string& sAgentName, bool bForeground,
                      const std::string& sArguments) {
    // This counter is separate from the window run's, so each path keeps its own save-error count.
    static unsigned saveErrors = 0;
    container::RunFacts facts;
    facts.sProgramPath = plat::program_path();
    facts.sArguments = sArguments;
    facts.sFolder = ExtractionFolder();
    facts.sThreadTag = ThreadTag();
    facts.pSaveErrors = &saveErrors;
    ProgramRunServices services(info, MainWindow().hWnd, ProcessFolders());
    DialogBoxes boxes = PackageBoxes(info);
    SystemPrograms programs;
    container::RunOutcome outcome;
    {
        const RunUnderWay run;
        outcome = container::RunPackage(facts.sFolder, sPackage, sAgentName, bForeground, facts,
                                        services, boxes, programs);
    }
    RemoveExtractionFolder();
    DebugLine("UpdateExitCode=" + std::to_string(outcome.nExitCode));
    // The exit code is only logged; the caller gets whether the installed program removed the
    // shared atom.
    return outcome.bAtomGone;
}

bool PackageRunUnderWay() {
    return g_nRuns > 0;
}

int PackageRunExitCode() {
    return g_nExitCode;
}
