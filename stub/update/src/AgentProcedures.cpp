// The agent's procedures: the probe of the INFO file and the offer verdict,
// the fetch and checks of the files it names, the inform notice, the
// update's install with the product's shut-down and restart, and the restart
// of the agent.
#include "AgentTexts.h"
#include "container/TGFileInfo.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "sign/minisign.h"
#include "startup/roles.h"
#include "update/AutoUpdate.h"
#include "update/HttpDownload.h"
#include "update/Sha256.h"
#include "util/boxes.h"
#include "util/downloads.h"
#include "util/files.h"
#include "util/programs.h"
#include "util/services.h"
#include "util/text.h"
#include "util/waits.h"

namespace au {

// Fetches the INFO file alone, between listener reports 40/1 and 40/2. The result and error text
// are dropped. Unlike PerformShot, it leaves the probe time and the offer verdict untouched.
void UpdateAgent::JustDownloadInfoFile() {
    std::string error;
    m_window.Report(40, 1);
    DownloadFileAU(m_config.infoUrl, InfoPath(), KIND_INFO, error);
    m_window.Report(40, 2);
}

// One probe cycle. It fetches the INFO file, records the probe time and asks for the offer
// verdict. When the verdict is OK_CODE, it runs the inform or update procedure and records its
// outcome. A foreground run (nExitMode 1) then hides the window and, if no offer was acted on,
// shows one box saying why.
void UpdateAgent::PerformShot() {
    Trace(" Fire  " + DayTimeStamp(" "));
    CheckTestMode(true);
    SetPhase(1);
    std::string errorText;
    m_window.Report(40, 1);
    bool ok = DownloadFileAU(m_config.infoUrl, InfoPath(), KIND_INFO, errorText);
    m_window.Report(40, 2);
    // Also after a failed download, so the next probe waits a full interval.
    m_files.SetProbeSecondsLast(NowSeconds());

    int code = 0;
    std::string reason;
    bool accepted = false;
    if (GetOkToPerformAU(ok, code, reason)) {
        Trace(" ==== PerformShot-1 ====");
        accepted = true;
        const std::string stamp = m_files.InfoStamp();
        // AutoInform chooses between the inform notice and an update install. The stamp is read
        // before the procedure runs and is then handed to AnswerOffer.
        const Outcome outcome = m_files.AutoInform() ? PerformAutoInform() : PerformAutoUpdate();
        AnswerOffer(stamp, outcome);
        // Only a completed update restarts the agent; an inform notice never does.
        if (outcome == Outcome::Done && !m_files.AutoInform())
            ReStartAutoUpdateExe();
        Trace(" ==== PerformShot-2 ====");
    }

    if (m_state.nExitMode == 1) {
        m_waits.Wait(1000);
        m_window.Show(false);
        if (!accepted) {
            std::string connError;
            // Test mode counts as connected and skips both error branches, so in test mode the
            // cycle always ends with the no-new-version box.
            bool connected = m_bTestMode || m_source.Connected(connError);
            Trace(" TestMode=" + TrueFalse(m_bTestMode) +
                  " InternetConnected=" + TrueFalse(connected));
            if (!m_bTestMode && !connected) {
                std::string text = OrBuiltIn(Text("s2"), "There is no Internet connection.");
                if (!connError.empty())
                    text += "<P><P>" + connError;
                m_boxes.Error(0, text, m_files.MsgBoxError());
            } else if (!m_bTestMode && !errorText.empty()) {
                m_boxes.Error(0, errorText, m_files.MsgBoxError());
            } else {
                std::string text = OrBuiltIn(Text("s21"), "No new version is available.");
                // Developers also see the decision code and reason text from GetOkToPerformAU.
                if (DeveloperFlag())
                    text += "<P><P>(" + std::to_string(code) + " - " + reason + ")   ";
                m_boxes.Attention(1, text, m_files.MsgBoxAttention());
            }
        }
    }
}

// Compares the size the INFO settings announce for the inform or update file with the real size.
// It first looks for a file at the base joined with the name, then, outside test mode and with a
// connection, asks the server for the remote size. actual stays -1 when the name is empty or
// neither source answers. SizeCheckPasses allows a difference under 100: against an expected 1000,
// 1050 passes and 1100 fails.
bool UpdateAgent::SizeCheck() {
    bool inform = m_files.AutoInform();
    std::int64_t expected = inform ? m_files.SizeOfInformFile() : m_files.SizeOfUpdateFile();
    std::string name =
        LocalFileName(inform ? m_files.NameOfInformFile() : m_files.NameOfUpdateFile());
    std::string base = m_bTestMode ? m_sTestUrl : m_files.DownloadURL_UPDATE();
    std::int64_t actual = -1;
    std::string used = JoinLocal(base, name);
    std::string error;
    if (name.empty()) {
        actual = -1;
    } else if (FileSizeOrNone(used) >= 0) {
        actual = FileSizeOrNone(used);
    } else if (!m_bTestMode && m_source.Connected(error)) {
        // A remote base is joined with '/', not with the platform separator.
        used = base + "/" + name;
        actual = m_source.RemoteSize(used);
    }
    bool ok = SizeCheckPasses(actual, expected);
    if (!ok) {
        Log("  InfoSize=" + std::to_string(expected));
        Log("  HttpSize=" + std::to_string(actual));
        Log("  URL=" + used);
    }
    return ok;
}

// Fills the offer facts from the settings and the current time. DecisionCode calls SizeCheck only
// when every earlier check passed, so an offer that fails earlier never costs a size query. Only
// OK_CODE returns true.
bool UpdateAgent::GetOkToPerformAU(bool downloadOk, int& code, std::string& reason) {
    OfferFacts f;
    f.downloadOk = downloadOk;
    f.versionOriginal = m_files.VersionOriginal();
    f.versionNew = m_files.VersionNew();
    f.stampOriginal = m_files.OriginalStamp();
    f.stampNew = m_files.InfoStamp();
    f.reAskLast = m_files.ReAskSecondsLast();
    f.reAskInterval = m_files.ReAskSecondsInterval();
    f.now = NowSeconds();
    f.foreground = m_state.nExitMode == 1;
    f.validVersions = m_files.ValidVersions();
    code = DecisionCode(f, [this] { return SizeCheck(); });
    reason = ReasonText(code);
    Trace(" GetOkToPerformAU=" + std::to_string(code));
    Log("GetOkToPerformAU = " + std::to_string(code) + " - " + reason);
    return code == OK_CODE;
}

bool UpdateAgent::FetchInfo(const std::string& source, bool local, std::string& errorText) {
    // The INFO file is fetched beside itself and replaces the good one only
    // when what arrived is a usable INFO file.
    const std::string temp = InfoPath() + ".new";
    // A .new file left from an earlier run is removed, so that only this fetch is judged.
    plat::remove_file(temp, false);
    std::string content;
    bool arrived = false;
    if (local) {
        arrived = CopyFileStreamed(source, temp);
    } else {
        m_waits.Wait(500);
        // The abort flag is cleared first, so an earlier abort does not stop this download.
        SetAbortRequest(false);
        arrived = m_source.Download(source, temp, errorText, content);
        m_waits.Wait(500);
    }
    // FileSizeOrNone is negative when there is no file, so a fetch that left no file never passes
    // the size > 0 tests.
    std::int64_t size = FileSizeOrNone(temp);
    if (arrived && errorText.empty() && size > kInfoFileCap)
        errorText =
            "The INFO file is larger than " + std::to_string(kInfoFileCap) + " bytes: " + source;
    // With an empty default, Http404Text returns an empty text unless the file looks like an HTML
    // error page, so a good INFO file leaves errorText empty.
    if (arrived && errorText.empty() && size > 0)
        errorText = Http404Text(temp, "", source, "");
    // A non-2xx answer leaves the start of its body in content, and that body is judged the same
    // way.
    if (errorText.empty() && !content.empty())
        errorText = Http404Text("", content, source, "");
    bool ok = arrived && errorText.empty() && size > 0;
    // A package with keys takes only a signed INFO file, and never one older
    // than the newest it took (an old offer replayed).
    std::string why, stamp;
    if (ok && !SignatureCheck(source, local, temp, why)) {
        RefuseInfo(temp, "Bad Signature!<P><P>" + source + "<P><P>" + why, errorText);
        ok = false;
    } else if (ok && !m_config.updateKeys.empty()) {
        // The stamp is read from the new file and compared with the newest stamp a signed file
        // carried. While no signed stamp is recorded, StampOlder is false and any stamp is taken.
        stamp = SettingsFiles::InfoStampOf(temp);
        if (StampOlder(stamp, m_files.SignedStamp())) {
            RefuseInfo(temp,
                       "Old offer refused!<P><P>" + source + "<P><P>Stamp " + stamp +
                           " is older than " + m_files.SignedStamp() + ", accepted before",
                       errorText);
            ok = false;
        }
    }
    // Only a file that passed every check replaces the INFO file; until then the previous one
    // stays in place.
    if (ok)
        ok = plat::replace_file(temp, InfoPath());
    // The signed stamp is stored only after the replace succeeded, so a failed replace does not
    // raise the bar for the file still in place.
    if (ok && !m_config.updateKeys.empty() && stamp != m_files.SignedStamp())
        m_files.SetSignedStamp(stamp);
    plat::remove_file(temp, false);
    return ok;
}

bool UpdateAgent::SignatureCheck(const std::string& source, bool local, const std::string& file,
                                 std::string& why) {
    // Without keys, nothing is fetched and every file passes.
    if (m_config.updateKeys.empty())
        return true;
    const std::string signatureSource = source + sign::kSignatureSuffix;
    const std::string signature = file + sign::kSignatureSuffix;
    // The signature goes into a file beside the checked one. It is read with a cap and deleted
    // before verification, so none is left behind on any path.
    plat::remove_file(signature, false);
    std::string ignored, content, text, trusted;
    const bool arrived = local ? CopyFileStreamed(signatureSource, signature)
                               : m_source.Download(signatureSource, signature, ignored, content);
    const bool read = arrived && ReadFileCapped(signature, sign::kSignatureFileCap, text);
    plat::remove_file(signature, false);
    if (!read) {
        why = "no signature (" + signatureSource + ")";
        return false;
    }
    // Only Verdict::Good passes; the matching key's description is logged.
    if (sign::VerifyWithKeyLines(file, text, m_config.updateKeys, trusted, why) !=
        sign::Verdict::Good)
        return false;
    Log("Signature good: " + trusted);
    return true;
}

void UpdateAgent::RefuseInfo(const std::string& file, const std::string& message,
                             std::string& errorText) {
    // This flag lets callers tell a refusal from a failed fetch.
    m_bRefused = true;
    std::string digest;
    // The digest is taken before the file is deleted, because it identifies the refused file. The
    // background box then appears once for each different refused file, and the stored digest is
    // updated every time.
    FileSha256(file, digest);
    plat::remove_file(file, false);
    Log("ERROR: " + message);
    // A foreground cycle shows the error at its end; in the background the
    // same refused file shows its box once, not at every probe.
    if (m_state.nExitMode != 1 && digest != m_files.RefusedInfo())
        m_boxes.Error(0, message, m_files.MsgBoxError());
    m_files.SetRefusedInfo(digest);
    errorText = message;
}

bool UpdateAgent::DownloadFileAU(const std::string& base, const std::string& fileName, int kind,
                                 std::string& errorText) {
    // Both are cleared on entry, so errorText and Refused() describe this call only.
    errorText.clear();
    m_bRefused = false;
    std::string content, localCopy;
    bool ok = false;
    // Only the file-name part of the INFO file's name is used, so the fetched file always lands in
    // the agent's folder. Test mode takes the test folder in place of base.
    const std::string name = LocalFileName(fileName);
    std::string from = m_bTestMode ? m_sTestUrl : base;
    std::string source = JoinLocal(from, name);
    Trace(" DownloadFileAU: " + source);
    Log("TestMode=" + TrueFalse(m_bTestMode));
    Log("Download START: " + source);
    // An update or inform file under one of the agent's own names would overwrite that file. Such
    // a name is refused before anything is shown or fetched.
    if (kind != KIND_INFO && IsOwnFile(name)) {
        errorText = "The INFO file names a file of the agent: " + name;
        Log("ERROR: " + errorText);
        m_bRefused = true;
        return false;
    }
    // The start-up window is shown only for an update download, only in the background, and only
    // when the settings ask for confirmation before downloading.
    bool showMain = kind == KIND_UPDATE && m_files.RequestConfirmationBeforeDownload() &&
                    m_state.nExitMode != 1;
    if (showMain)
        m_window.Show(true);
    m_window.Status(Text(kind == KIND_INFO ? "s31" : kind == KIND_UPDATE ? "s32" : "s33"));

    std::string connError;
    bool fetched = false;
    // local means the joined source exists as a file. remote needs a name, no test mode and a live
    // connection, so test mode only ever reads local files.
    bool local = !name.empty() && FileSizeOrNone(source) >= 0;
    bool remote = !local && !name.empty() && !m_bTestMode && m_source.Connected(connError);
    if (kind == KIND_INFO) {
        if (local || remote) {
            if (remote)
                source = from + "/" + name;
            ok = FetchInfo(source, local, errorText);
        }
    } else if (local) {
        // An empty local file is not copied and leaves errorText empty, so it reaches the checks
        // below with nothing fetched.
        if (FileSizeOrNone(source) > 0) {
            localCopy = JoinLocal(m_config.folder, name);
            fetched = CopyFileStreamed(source, localCopy);
            if (!fetched)
                errorText = Text("s4");
            else if (showMain)
                ShowCopyProgress();
        }
    } else if (remote) {
        m_waits.Wait(500);
        source = from + "/" + name;
        SetAbortRequest(false);
        localCopy = JoinLocal(m_config.folder, name);
        fetched = m_source.Download(source, localCopy, errorText, content);
        m_waits.Wait(500);
    }
    if (showMain)
        m_window.Show(false);
    Log("Download END:   " + source);

    if (kind == KIND_INFO) {
        // For the INFO kind, an error text that starts with '3' is dropped, so PerformShot does
        // not show it in its box.
        if (!errorText.empty() && errorText[0] == '3')
            errorText.clear();
        return ok;
    }
    if (errorText.empty()) {
        ok = true;
        if (localCopy.empty())
            localCopy = JoinLocal(m_config.folder, name);
        // Only what this call fetched is checked and then run or shown; a
        // file of the same name left from an earlier cycle is not this offer.
        if (!fetched && localCopy != source)
            plat::remove_file(localCopy, false);
        std::string why;
        // The checks run in a fixed order: signature, then token, then digest. The first failure
        // deletes the copy, sets m_bRefused and shows a box.
        if (!SignatureCheck(source, local, localCopy, why)) {
            ok = false;
            m_bRefused = true;
            std::string message = "Bad Signature!<P><P>" + source + "<P><P>" + why;
            plat::remove_file(localCopy, false);
            Log("ERROR: " + message);
            m_boxes.Error(0, message, m_files.MsgBoxError());
        } else if (!TokenCheck(kind, localCopy)) {
            ok = false;
            m_bRefused = true;
            // With this default, a token failure is explained as a 404 when the fetched file is an
            // HTML error page, and as "Bad Secret Token!" otherwise.
            std::string message = Http404Text(localCopy, "", source, "Bad Secret Token!");
            plat::remove_file(localCopy, false);
            Log("ERROR: " + message);
            m_boxes.Error(0, message, m_files.MsgBoxError());
        } else if (!DigestCheck(kind, localCopy)) {
            ok = false;
            m_bRefused = true;
            std::string message = "Bad SHA-256 Checksum!<P><P>" + source;
            plat::remove_file(localCopy, false);
            Log("ERROR: " + message);
            m_boxes.Error(0, message, m_files.MsgBoxError());
        }
    } else if (source.size() > 2 && m_files.RequestConfirmationBeforeDownload()) {
        std::string message;
        if (AbortRequested())
            message = Text("s3");
        else
            message = source + "<P><P>" + (IsLocalSource(source) ? Text("s4") : Text("s5"));
        Log("ATTENTION: " + message);
        m_boxes.Attention(0, message, m_files.MsgBoxAttention());
    }
    return ok;
}

// A file name from the INFO file that is one of the agent's own files: its
// settings file, its INFO file, the agent program and its copy, its run log.
// Fetching to it would overwrite that file, and a declined or finished
// update deletes what it fetched. Compared ignoring case, so that no
// spelling gets through on a system whose names ignore it.
bool UpdateAgent::IsOwnFile(const std::string& name) const {
    const std::string program = JoinLocal(m_config.folder, LocalFileName(m_config.agentName));
    const std::string own[] = {OriginalPath(),         InfoPath(),
                               InfoPath() + ".new",    program,
                               AgentCopyPath(program), RunLogPath(program)};
    for (const std::string& path : own)
        if (!LocalFileName(path).empty() && SameText(LocalFileName(path), name))
            return true;
    return false;
}

// A copy from the test-mode folder arrives at once; the shown window's bar
// still runs through, so that the user sees the step happen.
void UpdateAgent::ShowCopyProgress() {
    // Mode 0 sets the bar to ten steps, and each mode-1 call advances it by one, 300 ms apart,
    // about 3 s in all. The closing mode 0 with max 0 resets the bar.
    m_window.Progress(0, 10);
    for (int i = 0; i < 10; ++i) {
        m_window.Progress(1, 10);
        m_waits.Wait(300);
    }
    m_window.Progress(0, 0);
}

bool UpdateAgent::TokenCheck(int kind, const std::string& localCopy) {
    // A missing copy fails at once.
    if (FileSizeOrNone(localCopy) < 0)
        return false;
    if (kind == KIND_UPDATE) {
        container::TGFileInfo package(localCopy);
        // An update package must carry the container magic and the agent's own package token.
        return package.MagicOk() && package.PackageToken() == m_config.packageToken;
    }
    std::string content, token, text;
    if (!ReadFileCapped(localCopy, kInfoFileCap, content))
        return false;
    if (!ParseInformText(Unscramble(content), token, text))
        return false;
    // An inform file is read with the INFO-file cap, unscrambled and parsed. Its unscrambled token
    // must then equal the same own token.
    return container::UnscrambleToken(token) == m_config.packageToken;
}

bool UpdateAgent::DigestCheck(int kind, const std::string& localCopy) {
    std::string expected =
        kind == KIND_UPDATE ? m_files.Sha256OfUpdateFile() : m_files.Sha256OfInformFile();
    // An INFO file that announces no digest, empty or blank, lets the file pass. Otherwise an
    // unreadable file fails, and the comparison ignores case and blanks.
    if (Trim(expected).empty())
        return true;
    std::string actual;
    if (!FileSha256(localCopy, actual))
        return false;
    Log("SHA-256 " + actual + (SameDigest(actual, expected) ? " matches" : " differs"));
    return SameDigest(actual, expected);
}

// Downloads the inform file from the update URL and shows its text in the inform notice. Done when
// the user saw the notice through, which also records the new version as the original one. Refused
// when the download failed a file check. Failed otherwise, including a file that arrived but did
// not parse, or a notice the user did not see through.
Outcome UpdateAgent::PerformAutoInform() {
    Log("PerformAutoInform() - START ");
    Trace(" ==== PerformAutoInform-1 ====");
    bool result = false;
    const std::string url = m_files.DownloadURL_UPDATE();
    const std::string name = m_files.NameOfInformFile();
    bool ok = false;
    if (!url.empty() && !name.empty()) {
        Trace(" ==== PerformAutoInform-2 ====");
        SetPhase(2);
        m_window.Report(41, 1);
        std::string error;
        ok = DownloadFileAU(url, name, KIND_INFORM, error);
        m_window.Report(41, 2);
    }
    if (ok) {
        Trace(" ==== PerformAutoInform-3 ====");
        std::string content, token;
        InformRequest r;
        // The text is read back from the copy that DownloadFileAU left in the agent's folder,
        // under the same file-name part.
        if (ReadFileCapped(JoinLocal(m_config.folder, LocalFileName(name)), kInfoFileCap,
                           content) &&
            ParseInformText(Unscramble(content), token, r.text)) {
            r.caption = Text("s34");
            r.button = Text("s35");
            r.link = m_files.DownloadURL_INFORM();
            r.width = static_cast<int>(m_files.AutoInformW());
            r.height = static_cast<int>(m_files.AutoInformH());
            r.fontName = m_files.MsgBoxFontName();
            r.fontSize = static_cast<int>(m_files.MsgBoxFontSize());
            r.charset = static_cast<int>(m_files.MsgBoxCharSet());
            result = m_window.Inform(r);
        }
        if (result)
            m_files.SetVersionOriginal(m_files.VersionNew());
        Trace(" ==== PerformAutoInform-4 ====");
    }
    Log("PerformAutoInform() - END " + TrueFalse(result));
    if (result)
        return Outcome::Done;
    return !ok && Refused() ? Outcome::Refused : Outcome::Failed;
}

// In order, it asks whether to download, fetches and checks the package, asks whether to install,
// ends the product, runs the installer and offers to start the product again. outcome stays Failed
// unless the user declines (Declined), the package or its name is refused (Refused), or the
// install reports success (Done).
Outcome UpdateAgent::PerformAutoUpdate() {
    Log("PerformAutoUpdate() - START");
    Trace(" ==== PerformAutoUpdate-4 ====");
    bool result = false;
    Outcome outcome = Outcome::Failed;
    const std::string url = m_files.DownloadURL_UPDATE();
    const std::string updateName = LocalFileName(m_files.NameOfUpdateFile());
    if (!url.empty() && !updateName.empty() && IsOwnFile(updateName)) {
        // Nothing is asked, fetched or deleted under that name.
        Log("ERROR: The INFO file names a file of the agent: " + updateName);
        outcome = Outcome::Refused;
    } else if (!url.empty() && !updateName.empty()) {
        Trace(" ==== PerformAutoUpdate-5 ====");
        const std::string programName = m_files.InfoProgramName();
        const bool foreground = m_state.nExitMode == 1;
        const bool askInstall = m_files.RequestConfirmationBeforeInstall();
        const bool forceDownload = m_files.RequestConfirmationBeforeDownloadForce();
        const bool forceInstall = m_files.RequestConfirmationBeforeInstallForce();

        // The question is s11 followed by one of four endings, chosen by whether the download is
        // forced and whether an install question will follow. PROG_NAME is then replaced by the
        // INFO file's program name.
        std::string text = Text("s11");
        if (forceDownload)
            text += askInstall ? Text("s19") : Text("s18");
        else
            text += askInstall ? Text("s13") : Text("s12");
        text = WithProgramName(
            OrBuiltIn(text, forceDownload
                                ? "A new version of PROG_NAME is available; it is downloaded now."
                                : "A new version of PROG_NAME is available. Download it now?"),
            programName);
        bool go = true;
        // Boxes appear only in the background; a foreground run goes ahead without asking. A
        // forced download only informs, with an attention box; otherwise the confirmation box's
        // answer decides.
        if (m_files.RequestConfirmationBeforeDownload() && !foreground) {
            if (forceDownload)
                m_boxes.Attention(2, text, m_files.MsgBoxAttention());
            else
                go = m_boxes.Confirm(0, text, m_files.MsgBoxConfirm());
        }
        m_waits.Wait(500);

        bool ok = false;
        if (go) {
            Trace(" ==== PerformAutoUpdate-6 ====");
            SetPhase(2);
            m_window.Report(41, 1);
            std::string error;
            ok = DownloadFileAU(url, updateName, KIND_UPDATE, error);
            m_window.Report(41, 2);
            if (!ok && Refused())
                outcome = Outcome::Refused;
        } else {
            outcome = Outcome::Declined;
        }

        text = WithProgramName(
            forceInstall
                ? OrBuiltIn(Text("s20"),
                            "The new version of PROG_NAME has arrived; it is installed now.")
                : OrBuiltIn(Text("s14"),
                            "The new version of PROG_NAME has arrived. Install it now?"),
            programName);
        // The install question follows the same rules: only after a good download, only when the
        // settings ask for it, and not in the foreground. Refusing it leaves ok false and the
        // outcome Declined.
        if (ok && askInstall && !foreground) {
            if (forceInstall)
                m_boxes.Attention(2, text, m_files.MsgBoxAttention());
            else if (!m_boxes.Confirm(0, text, m_files.MsgBoxConfirm())) {
                ok = false;
                outcome = Outcome::Declined;
            }
        }
        m_waits.Wait(100);

        const std::string updatePath = JoinLocal(m_config.folder, updateName);
        if (ok) {
            Trace(" ==== PerformAutoUpdate-7 ====");
            const std::string program =
                m_installer.ProductPath(m_files.RunningProcess(), m_files.TargetDir(),
                                        m_files.SharedDir(), m_files.AuxiliaryDir());
            // The product is ended before the install. wasRunning tells whether it ran before the
            // shut-down began.
            const bool wasRunning = ShutDownProduct(program).wasRunning;

            // A restart is due only when the settings want one, the product ran before, and it
            // really ended. This is judged before the installer runs.
            const bool restart =
                m_files.RestartProcess() && wasRunning && !m_programs.IsRunning(program);
            SetPhase(3);
            m_window.Report(42, 1);
            Trace(" ==== PerformAutoUpdate-10 ====");
            InstallRequest request;
            request.package = updatePath;
            request.agentName = m_config.agentName;
            // The argument hands the installer the agent's INFO file path.
            request.foreground = !m_files.BackgroundUpdate();
            request.arguments = "/OriginalInfoFile=\"" + InfoPath() + "\"";
            result = m_installer.Install(request);
            Trace(" ==== PerformAutoUpdate-11 ====");
            m_window.Report(42, 2);

            if (result) {
                m_files.SetVersionOriginal(m_files.VersionNew());
                outcome = Outcome::Done;
            }
            // The package is deleted after the install, whether or not the install succeeded.
            plat::remove_file(updatePath, false);

            text =
                WithProgramName(OrBuiltIn(Text("s16"), "PROG_NAME has been updated."), programName);
            bool answer = true;
            // After a success, the finish box appears only when InformFinish is set or the run is
            // in the foreground. With a restart due, the box asks; otherwise it only tells. When
            // no box asks, answer stays true and the restart follows unasked.
            if (result && (m_files.InformFinish() || foreground)) {
                if (restart)
                    answer = m_boxes.Confirm(
                        1, text + OrBuiltIn(Text("s17"), "<P><P>Start it again now?"),
                        m_files.MsgBoxConfirm());
                else
                    m_boxes.Attention(1, text, m_files.MsgBoxAttention());
            }
            Trace(" ==== PerformAutoUpdate-12 ====");
            Trace(" restart=" + TrueFalse(restart) + " answer=" + TrueFalse(answer) + " >" +
                  program + "<");
            // The path is quoted so that a path with spaces starts as one program.
            if (answer && restart)
                m_programs.Start("\"" + program + "\"", true);
        } else {
            // A refused or failed download leaves nothing behind.
            plat::remove_file(updatePath, false);
        }
    }
    Trace(" ==== PerformAutoUpdate-13 ====");
    Log("PerformAutoUpdate() - END    Result=" + TrueFalse(result));
    return outcome;
}

void UpdateAgent::ReStartAutoUpdateExe() {
    Log(".. ReStartAutoUpdateExe() - Start");
    // With a shutdown request pending (above 0), nothing is started or ended. Otherwise a new
    // agent process starts with fixed switches and the process's overrides, and after a second the
    // start-up window is ended.
    if (m_state.nShutdownRequest <= 0) {
        std::string command = "\"" + JoinLocal(m_config.folder, LocalFileName(m_config.agentName)) +
                              "\" /_ZZ=99 /WAIT=10 /TRANSIENT=" + OverridesText();
        Log(".. WinExec - " + command);
        m_programs.Start(command, false);
        m_waits.Wait(1000);
        Log(".. PostMessage(WM_DESTROY)");
        m_window.End();
    }
    Log(".. ReStartAutoUpdateExe() - End");
}

// ---- The product shut-down ----------------------------------------------------

UpdateAgent::ProductEnd UpdateAgent::ShutDownProduct(const std::string& program) {
    ProductEnd end;
    // wasRunning is taken before any shut-down step, so it reflects the product as it was found.
    end.wasRunning = !program.empty() && m_programs.IsRunning(program);
    const std::string method = Trim(m_files.ShutDownMethod());
    Log("Shut Down Process() - START  (" + program + ")  Method: " + method);
    bool waitForEnd = !program.empty();
    // Methods compare ignoring case. A message box repeats until the program is no longer running,
    // Terminate Process kills it, and WM_CLOSE or WM_QUIT asks its main window or process to end.
    // An unknown method does nothing and also skips the wait.
    if (SameText(method, "Issue a Message Box")) {
        std::string closeText =
            ReplaceAll(OrBuiltIn(Text("s15"), "Please close PROG_NAME so that it can be "
                                              "updated, then press OK."),
                       "PROG_NAME", BaseName(program));
        Trace("s1=" + closeText + "<");
        // Each OK re-checks the product, so this loop blocks until the user has closed it.
        while (!program.empty() && m_programs.IsRunning(program))
            m_boxes.Attention(0, closeText, m_files.MsgBoxAttention());
        Trace(" ==== PerformAutoUpdate-8 ====");
    } else if (SameText(method, "Using Terminate Process")) {
        if (end.wasRunning)
            Log(std::string("Shut Down Process() - ") +
                (m_programs.Terminate(program) ? "process terminated" : "nothing terminated"));
    } else if (SameText(method, "Using WM_CLOSE") || SameText(method, "Using WM_QUIT")) {
        if (end.wasRunning) {
            const bool close = SameText(method, "Using WM_CLOSE");
            std::string done = "no window or process found to ask";
            switch (m_programs.AskToEnd(program, close ? plat::MSG_CLOSE : plat::MSG_QUIT)) {
            case EndRequest::Window:
                done = std::string(close ? "WM_CLOSE" : "WM_QUIT") + " posted to its main window";
                break;
            case EndRequest::Process:
                done = "SIGTERM sent to its process";
                break;
            case EndRequest::None:
                break;
            }
            Log("Shut Down Process() - " + done);
        }
    } else {
        waitForEnd = false;
    }
    if (waitForEnd) {
        // Waits at most ten steps of 100 ms, 1000 ms in all, and stops early once the product has
        // ended.
        for (int i = 0; i < 10 && m_programs.IsRunning(program); ++i)
            m_waits.Wait(100);
        // The result is logged only for a product that ran before.
        if (end.wasRunning)
            Log(std::string("Shut Down Process() - ") +
                (m_programs.IsRunning(program) ? "still running after 1000 ms" : "ended"));
    }
    Trace(" ==== PerformAutoUpdate-9 ====");
    Log("Shut Down Process() - END");
    return end;
}

// ---- The offer's answer ------------------------------------------------------

// An offer that was carried out, declined by the user or refused for its
// file is answered: it comes back only with a new stamp or once the re-ask
// time has passed. A failure of the connection or of the installer is
// nobody's answer, so the next probe tries again.
void UpdateAgent::AnswerOffer(const std::string& stamp, Outcome outcome) {
    if (outcome != Outcome::Failed) {
        m_files.SetReAskSecondsLast(NowSeconds());
        m_files.SetOriginalStamp(stamp);
    }
    Log("Offer " + stamp + ": " + OutcomeText(outcome));
}

} // namespace au
