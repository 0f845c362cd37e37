/*
 * Extracts a setup package into a folder, starts the program it names and waits for that program
 * and any dialog it leaves, or first downloads the package and checks it when the launcher works
 * in download mode. StartSetup picks the route and always removes the work folder at the end.
 * DownloadAndRunPackage fetches or finds the package, checks its signature and download token, and
 * hands it to RunPackage. RunPackage checks disk space, extracts, then calls Launch. Every
 * user-facing text goes through sv.Text, and every route returns a RunOutcome whose exit code
 * tells which step stopped.
 */
#include "container/PackageRun.h"

#include "container/FileOutput.h"
#include "container/TGFileInfo.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sign/minisign.h"
#include "util/boxes.h"
#include "util/downloads.h"
#include "util/files.h"
#include "util/programs.h"
#include "util/text.h"

#include <cstdio>
#include <memory>

namespace container {

namespace {

// Prefix for log lines, so the output of several running copies can be told apart.
std::string Pid() {
    return std::to_string(plat::process_id());
}

// Folder part of a path, cut at the last separator: "/a/b" gives "/a", a bare name gives ".", and
// "/x" gives an empty string.
std::string FolderOf(const std::string& sPath) {
    std::size_t cut = sPath.find_last_of(plat::kPathSeparators);
    return cut == std::string::npos ? "." : sPath.substr(0, cut);
}

const char* const kBadCrc = "Bad CRC!<P>This indicates that your setup file might be corrupted...";

// Starts the main program, waits for it and for its dialog window.
void Launch(const std::string& sFolder, const std::string& sEntry, bool bForeground,
            const RunFacts& facts, RunServices& sv, Programs& programs, RunOutcome& outcome) {
    // The command gets the extracted entry and the launcher's own arguments, thread tag and path,
    // so the started program can find its way back.
    MainCommand command;
    command.sFolder = sFolder;
    command.sEntry = sEntry;
    command.sArguments = facts.sArguments;
    command.sThreadTag = facts.sThreadTag;
    command.sProgramPath = facts.sProgramPath;
    command.bAgent = TGFileInfo(facts.sProgramPath).IsAgent();
    std::string line = MainCommandLine(command);
    // Shortcuts are noted before the start so that they can be removed afterwards if the run
    // leaves no atom behind.
    sv.NoteShortcuts();
    sv.Print(Pid() + " ==== WinExec(Engine.exe) >>" + line + "<<");
    // The atom is added before the launch so that it already exists while the main program runs.
    std::string atom = SharedAtomName(command.sThreadTag);
    sv.AddAtom(atom);
    const std::unique_ptr<StartedProgram> program = programs.Launch(line, bForeground);
    outcome.bStarted = program != nullptr;
    // The launcher window is hidden whether or not the start succeeded.
    sv.HideWindow();
    sv.Wait(1000);
    if (outcome.bStarted) {
        // Polls every 500 ms until the program reports its exit code; there is no timeout.
        int code = 0;
        do
            sv.Wait(500);
        while (!program->Ended(code));
        outcome.nExitCode = code;
    } else {
        sv.Print(Pid() + " main program not started");
        outcome.nExitCode = PKG_EXIT_START_FAILED;
    }
    // The main program may leave a dialog of its own behind it.
    while (sv.WindowExists(DialogClassName(command.sThreadTag)))
        sv.Wait(100);
    // After the final pause, an atom that can no longer be found was deleted by someone else
    // during the run, and only in that case are the noted shortcuts removed.
    sv.Wait(1000);
    outcome.bAtomGone = !sv.FindAtom(atom);
    sv.DeleteAtom(atom);
    if (outcome.bAtomGone)
        sv.RemoveShortcuts();
}

} // namespace

// Both names end with the thread tag, so runs with different tags do not see each other's atom or
// dialog.
std::string SharedAtomName(const std::string& sThreadTag) {
    return "AutoUpdateAtomTokenByHarbix" + sThreadTag;
}

std::string DialogClassName(const std::string& sThreadTag) {
    return ".SDialog_Class_Name." + sThreadTag;
}

RunOutcome RunPackage(const std::string& sFolder, const std::string& sPackage,
                      const std::string& sAgentName, bool bForeground, const RunFacts& facts,
                      RunServices& sv, Boxes& boxes, Programs& programs) {
    RunOutcome outcome;
    TGFileInfo package(sPackage);
    // Status text uses key "s1" with an English fallback, like the other keyed texts below.
    if (package.ActivityBar())
        sv.ShowActivityBar();
    sv.SetStatusText(sv.Text("s1", "Extracting Files..."));

    std::string folder = sFolder;
    std::string alternative;
    // Space needed is looked up for the folder's cluster size; if it meets or exceeds the free
    // space, or the folder is missing, an alternative folder is requested, and it is used only if
    // one is returned.
    double needed = package.RequiredSpace(folder);
    if (needed >= sv.FreeSpace(folder) || !PathExists(folder)) {
        alternative = sv.AlternativeFolder(needed);
        if (!alternative.empty())
            folder = alternative;
    }
    sv.Print(std::string("========= ForegroundOp=") + BoolText(bForeground) + " ==========");

    // A run aborted before extraction ends with PKG_EXIT_CANCELLED; a declined space question ends
    // with PKG_EXIT_SPACE_DECLINED.
    bool goOn = !sv.Aborted();
    if (goOn && bForeground) {
        // An empty question means there is nothing to ask, so the run goes on without a box;
        // background runs never ask.
        std::string question =
            SpaceQuestionText(folder, needed, sv.FreeSpace(folder), package.AlwaysShowSpaceNotice(),
                              [&](const std::string& key) { return sv.Text(key, ""); });
        goOn = question.empty() || boxes.Confirm(0, question, sv.Text("Confirm", ""));
    }
    if (!goOn) {
        outcome.nExitCode = sv.Aborted() ? PKG_EXIT_CANCELLED : PKG_EXIT_SPACE_DECLINED;
    } else {
        ExtractRequest request;
        request.sPackage = sPackage;
        request.sFolder = folder;
        request.sAgentName = sAgentName;
        // The disk prompt text carries a <DISK_NUM> placeholder, which the extraction fills in
        // when it asks for the next piece.
        request.bForcePrompt = sv.ForcePrompt();
        request.sPromptText =
            sv.Text("s8", "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue");
        request.sPromptCaption = sv.Text("Attention", "");
        request.pSaveErrors = facts.pSaveErrors;
        if (bForeground)
            sv.ShowWindow();
        sv.Wait(1000);
        ExtractResult result = ExtractPackage(request, sv, boxes);
        sv.Wait(1000);
        // An abort that arrives during extraction turns a good result into a cancel, so nothing is
        // launched.
        if (result.status == ExtractStatus::OK && sv.Aborted())
            result.status = ExtractStatus::CANCELLED;
        if (result.status == ExtractStatus::OK) {
            Launch(folder, result.sEntry, bForeground, facts, sv, programs, outcome);
        } else {
            outcome.nExitCode = ExitCodeOf(result.status);
            sv.Print(Pid() + " nothing started: " + result.sError);
            // Only missing, bad-checksum, damaged-block and unsafe-name results show a box here;
            // the last two also append the extraction's own error text.
            switch (result.status) {
            case ExtractStatus::PACKAGE_MISSING:
            case ExtractStatus::BAD_CHECKSUM:
                boxes.Error(0, sv.Text("s7", kBadCrc), sv.Text("Error", ""));
                break;
            case ExtractStatus::DAMAGED_BLOCK:
            case ExtractStatus::UNSAFE_NAME:
                boxes.Error(0, sv.Text("s7", kBadCrc) + "<P><P>" + result.sError,
                            sv.Text("Error", ""));
                break;
            default: // shown already, or nothing to say
                break;
            }
        }
    }
    // The alternative folder is removed on every path, whether or not the extraction and launch
    // succeeded.
    if (!alternative.empty())
        sv.RemoveFolder(alternative);
    return outcome;
}

// The package named sName is looked for in sSource first and downloaded into the temp folder only
// when it is not there; the error text "!" marks a failure that has already been dealt with and
// needs no box.
RunOutcome DownloadAndRunPackage(const TGFileInfo& self, const std::string& sFolder,
                                 const std::string& sSource, const std::string& sName,
                                 const RunFacts& facts, RunServices& sv, Boxes& boxes,
                                 Programs& programs, Downloads& downloads) {
    RunOutcome outcome;
    // A hidden or quiet run neither asks before downloading nor runs the package in the
    // foreground.
    bool quiet = facts.bHide || self.Quiet();
    std::string setup = WithBackslash(sSource, true) + sName;
    std::string url = sSource + "/" + sName;
    std::string error;
    bool downloaded = false;
    // Only a plain file name is allowed, so the name cannot steer the local path or the URL
    // elsewhere.
    if (!IsPlainFileName(sName)) {
        error = "\"" + sName + "\" is not a plain file name";
        outcome.nExitCode = PKG_EXIT_UNSAFE_NAME;
    } else if (!PathExists(setup)) {
        sv.SetStatusText(sv.Text("s10", "Downloading File..."));
        if (self.AskDownload() && !quiet &&
            !boxes.Confirm(0, DownloadQuestionText(sv.Text("s11", ""), self.DownloadSize()),
                           sv.Text("Confirm", ""))) {
            error = "!";
            outcome.nExitCode = PKG_EXIT_DOWNLOAD_DECLINED;
        }
        std::string detail;
        if (error.empty() && !downloads.Connected(detail)) {
            error = sv.Text("s12", "No valid Internet Connection.<p>Can not Download File!");
            if (!detail.empty())
                error += "<P><P>" + detail;
            outcome.nExitCode = PKG_EXIT_NO_CONNECTION;
        }
        // From here on the package path is the temp copy, even when an earlier step already
        // failed.
        setup = WithBackslash(sv.TempFolder(), true) + sName;
        if (error.empty()) {
            std::string page;
            // The transfer's error text, or a page the server returned, is turned into the
            // message; a generic one is used when none results.
            downloaded = downloads.Download(url, setup, error, page);
            if (!downloaded) {
                error = sv.ErrorPageText("", page, url, error);
                if (error.empty())
                    error = "Download failed: " + url;
                outcome.nExitCode = PKG_EXIT_DOWNLOAD_FAILED;
            }
        }
        sv.Wait(300);
        // Shows a short progress step between pauses after the download attempt, successful or
        // not.
        sv.Progress(0, 10, 0, 1);
        sv.Wait(700);
    }
    // A launcher that carries the publisher's keys runs only a real package
    // signed with one of them; the signature lies beside the package.
    if (error.empty() && !self.UpdateKeys().empty()) {
        const std::string signature = setup + sign::kSignatureSuffix;
        bool fetched = false;
        std::string text, trusted, why, ignored;
        // A package found beside the launcher is checked against a signature file already lying
        // beside it; one that was downloaded gets a freshly downloaded signature, and that
        // signature file is deleted again after use.
        if (downloaded) {
            // Only the signature fetched now counts, never one left before.
            plat::remove_file(signature, false);
            std::string page;
            fetched = downloads.Download(url + sign::kSignatureSuffix, signature, ignored, page);
        }
        // The signature is read with a size cap; a missing or unreadable file is reported as no
        // signature, and any reason left in why fails the run with PKG_EXIT_BAD_SIGNATURE.
        if (!ReadFileCapped(signature, sign::kSignatureFileCap, text))
            why = "no signature (" + url + sign::kSignatureSuffix + ")";
        else if (sign::VerifyWithKeyLines(setup, text, self.UpdateKeys(), trusted, why) ==
                 sign::Verdict::Good)
            sv.Print(Pid() + " signature good: " + trusted);
        if (fetched)
            plat::remove_file(signature, false);
        if (!why.empty()) {
            error = "Bad Signature!<P><P>" + url + "<P><P>" + why;
            outcome.nExitCode = PKG_EXIT_BAD_SIGNATURE;
        }
    }
    // The package must carry the same decoded download token as this launcher; if the server
    // returned an error page in place of the package, that page becomes the message.
    if (error.empty() && !TGFileInfo(setup).SameDownloadToken(self)) {
        std::string page = sv.ErrorPageText(setup, "", url, "");
        error = page.empty() ? "Bad Secret Token!" : page;
        outcome.nExitCode = page.empty() ? PKG_EXIT_BAD_TOKEN : PKG_EXIT_DOWNLOAD_FAILED;
    }
    // The package runs in the foreground unless the run is quiet, with no agent name.
    if (error.empty())
        outcome = RunPackage(sFolder, setup, "", !quiet, facts, sv, boxes, programs);
    // Only a downloaded package is deleted; a package that was found beside the launcher stays.
    if (downloaded)
        plat::remove_file(setup, false);
    // A cancelled run ends quietly, whatever its question or transfer said.
    if (sv.Aborted() && !outcome.bStarted) {
        outcome.nExitCode = PKG_EXIT_CANCELLED;
        error = "!";
    }
    if (!error.empty() && error != "!")
        boxes.Error(0, error, sv.Text("Error", ""));
    return outcome;
}

// The agent name is header item 2, used only when the launcher is set to write an agent.
RunOutcome StartSetup(const TGFileInfo& self, const RunFacts& facts, RunServices& sv, Boxes& boxes,
                      Programs& programs, Downloads& downloads) {
    RunOutcome outcome;
    std::string agent = self.WriteAgent() ? self.HeaderItem(2) : "";
    if (self.DownloadMode()) {
        if (!agent.empty()) {
            // In download mode the agent copy is written from this program into the work folder
            // before the download; failing to write it is only logged.
            if (!IsPlainFileName(agent) || !MakeFolders(facts.sFolder) ||
                !WriteAgentCopyFromProgram(facts.sProgramPath,
                                           WithBackslash(facts.sFolder, true) + agent))
                sv.Print(Pid() + " agent copy not written: " + agent);
        }
        std::string source = self.DownloadItem(0);
        std::string local = WithBackslash(FolderOf(facts.sProgramPath), true);
        // A package that already lies beside the launcher is used instead of the download source
        // unless the launcher always downloads.
        if (!self.AlwaysDownload() && PathExists(local + self.DownloadItem(1)))
            source = WithBackslash(local, false);
        outcome = DownloadAndRunPackage(self, facts.sFolder, source, self.DownloadItem(1), facts,
                                        sv, boxes, programs, downloads);
    } else {
        // Without a first-disk path the launcher itself is the package, and the trailer data is
        // read from its own file.
        std::string package = facts.sFirstDisk.empty() ? facts.sProgramPath : facts.sFirstDisk;
        bool foreground = !(facts.bHide || self.Quiet());
        outcome = RunPackage(facts.sFolder, package, agent, foreground, facts, sv, boxes, programs);
    }
    sv.RemoveFolder(facts.sFolder);
    return outcome;
}

} // namespace container
