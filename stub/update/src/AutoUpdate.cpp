/*
 * Runs a periodic update agent that fetches an INFO file describing a new version and decides
 * whether to act on it. When it does, it either shows an inform notice or downloads, verifies,
 * installs and restarts the product. The free functions at the top hold the pure rules: probe
 * timing, the decision code, path joining and INFORM parsing. UpdateAgent applies those rules to
 * its settings files through m_files and to the counters it shares with its host through the
 * AgentState reference. All network, dialog and process work goes through AgentHost callbacks,
 * which the constructor fills with defaults before anything else runs. Tick is the entry point:
 * each call may run one probe, PerformShot, which fetches the INFO file, calls GetOkToPerformAU
 * and then PerformAutoInform or PerformAutoUpdate. A registry test mode redirects every source to
 * a test URL or folder.
 */
#include "AutoUpdate.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "HttpDownload.h"
#include "Sha256.h"
#include "TGFileInfo.h"
#include "dialogs/Inform.h"
#include "dialogs/MsgBox.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "startup/roles.h"
#include "util/debug.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/processes.h"
#include "util/services.h"
#include "util/sub.h"
#include "util/text.h"

namespace au {

// Registry key under the current user that CheckTestMode reads for the TestMode, TestModeDate and
// TestModeURL values.
const char* const kTestModeKey = "HKEY_CURRENT_USER\\Software\\Vendrel\\Harbix\\AutoUpdate";

namespace {

// Reason texts separated by '|', fetched by ReasonText with the code DecisionCode returns; their
// order follows the codes 0 to 5 and then OK_CODE, so a new check needs its text inserted at the
// matching place.
const char* const kReasons = "|Error downloading .INFO file|Error reading .ORIGINAL file|"
                             "Too early for retesting|New version is not higher then old version|"
                             "\"Valid for version\" mismatch|Download file size error|OK|";

#ifdef _WIN32
// Separator that JoinLocal puts between a folder and a file name.
const char kSep = '\\';
#else
const char kSep = '/';
#endif

// A path on a drive ("C:..."); without drives, a path from the root.
bool IsDrivePath(const std::string& s) {
#ifndef _WIN32
    // Without drive letters an absolute path starts with '/', and it counts as a local source just
    // like "C:...".
    if (!s.empty() && s[0] == '/')
        return true;
#endif
    return s.size() > 1 && s[1] == ':';
}

// Spelling used in log and trace lines for flags.
std::string TrueFalse(bool b) {
    return b ? "TRUE" : "FALSE";
}

// Reads at most cap bytes of path; false when it cannot be read or is larger.
bool ReadCapped(const std::string& path, std::int64_t cap, std::string& content) {
    // Cleared first so that a failed read never hands back data from an earlier call.
    content.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    std::size_t n;
    bool ok = true;
    // The size test runs before each append, so a file of exactly cap bytes is accepted; with cap
    // 100, 90 bytes already held and a block of 20, 110 > 100 stops the read.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (static_cast<std::int64_t>(content.size() + n) > cap) {
            ok = false;
            break;
        }
        content.append(buf, n);
    }
    // fread also returns 0 on a read error, so ferror is what tells a broken read apart from the
    // end of the file.
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    // A file that is too large or unreadable yields empty content, so callers never parse part of
    // a file.
    if (!ok)
        content.clear();
    return ok;
}

// Built-in texts for a few message keys, used by Text when the ORIGINAL file's AutoUpdate section
// has no value; any other key falls back to an empty string.
std::string TextDefault(const std::string& key) {
    static const struct {
        const char* key;
        const char* text;
    } kDefaults[] = {
        {"s3", "File Download Aborted!"},
        {"s4", "File not Found!"},
        {"s5", "Unable to Download File!"},
        {"s31", "Downloading INFO File..."},
        {"s32", "Downloading UPDATE File..."},
        {"s33", "Downloading INFORM File..."},
        {"s34", "New Version"},
        {"s35", "Download"},
    };
    for (const auto& d : kDefaults)
        if (key == d.key)
            return d.text;
    return "";
}

// A question or notice whose text the package left empty would be a box with
// nothing to answer: it gets this sentence instead.
std::string OrBuiltIn(const std::string& text, const char* sentence) {
    // Text made only of spaces also counts as empty.
    return Trim(text).empty() ? std::string(sentence) : text;
}

// PROG_NAME replaced by name; a package that names no product still gives a
// readable sentence.
std::string WithProgramName(const std::string& text, const std::string& name) {
    // ReplaceAll swaps every PROG_NAME, so a sentence may name the product more than once.
    return ReplaceAll(text, "PROG_NAME", Trim(name).empty() ? std::string("the product") : name);
}

} // namespace

// ---- Rules ------------------------------------------------------------------

std::int64_t SecondsOf(double date) {
    // Dates count days as a fraction, so 0.5 days becomes 43200 seconds; llround takes the nearest
    // whole second.
    return static_cast<std::int64_t>(std::llround(date * 86400.0));
}

// Same scale as the stored ProbeSecondsLast and ReAskSecondsLast values it is compared with.
std::int64_t NowSeconds() {
    return SecondsOf(NowDate());
}

// Keeps only the part after the last '/', '\' or ':', so a name taken from the INFO file cannot
// leave the agent folder; "..\x\setup.exe" gives "setup.exe" and "C:a.exe" gives "a.exe". The
// names "." and ".." become empty, which callers treat as no file.
std::string LocalFileName(const std::string& name) {
    std::string s = Trim(name);
    std::size_t cut = s.find_last_of("/\\:");
    if (cut != std::string::npos)
        s = s.substr(cut + 1);
    if (s == "." || s == "..")
        return "";
    return s;
}

// Adds a separator only when base does not already end in one, so "C:\Upd" and "C:\Upd\" both give
// "C:\Upd\a.exe" on Windows; an empty base leaves the name relative to the working directory.
std::string JoinLocal(const std::string& base, const std::string& name) {
    if (base.empty())
        return name;
    char last = base.back();
    if (last == '/' || last == '\\')
        return base + name;
    return base + kSep + name;
}

bool VersionValidFor(std::int64_t versionOriginal, const std::string& validVersions) {
    // Everything except digits, commas and '-' is stripped, so "3, 4,5" becomes "3,4,5".
    std::string list = KeepChars(validVersions, "0123456789,-");
    // The emptiness test is made on the given text rather than on the stripped list, so only a
    // missing or blank value means every version is accepted.
    if (Trim(validVersions).empty())
        return true;
    // Bars of commas around both sides make the match whole-number only: ",3,4,5," holds ",4," but
    // ",14," would not match ",4,".
    return ("," + list + ",").find("," + std::to_string(versionOriginal) + ",") !=
           std::string::npos;
}

bool SizeCheckPasses(std::int64_t actual, std::int64_t expected) {
    std::int64_t d = actual - expected;
    // Sizes may differ by at most 99 bytes in either direction: 1000 against 1099 passes and 1000
    // against 1100 fails.
    return (d < 0 ? -d : d) < 100;
}

// Failed and any value outside the enum both read "failed" in the log.
const char* OutcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return "done";
    case Outcome::Declined:
        return "declined";
    case Outcome::Refused:
        return "refused";
    case Outcome::Failed:
        break;
    }
    return "failed";
}

std::string ReasonText(int code) {
    return SUB::Field(kReasons, code);
}

// A drive path or a share path beginning "\\" is a file source; DownloadFileAU then reports s4
// (not found) rather than s5 (unable to download).
bool IsLocalSource(const std::string& source) {
    return IsDrivePath(source) || StartsWith("\\\\", source);
}

// Status 0 means no probe, 1 a probe, and 2 a single probe after which Tick clears the permission.
// Example: interval 3600, last 1000 and now 4700 give 4600 <= 4700, so 1. An interval of 0 is due
// at once and becomes 2, while -1 never probes on time. A pending update request forces 1 whatever
// the timing, and it is reset on every call, so it acts once. Test mode shortens only the waiting
// time to 5 s; the 0 and -1 cases still follow the stored interval.
int ShotTimeStatus(bool permission, bool& updateRequest, std::int64_t probeInterval,
                   std::int64_t probeLast, std::int64_t now, bool testMode) {
    int status = 0;
    if (permission || updateRequest) {
        std::int64_t interval = testMode ? 5 : probeInterval;
        if (interval + probeLast <= now)
            status = 1;
        if (probeInterval == 0 && status == 1)
            status = 2;
        if (probeInterval == -1)
            status = 0;
        if (updateRequest)
            status = 1;
    }
    updateRequest = false;
    return status;
}

// The checks run in a fixed order and the first one that fails gives the code; the size check
// comes last because it may ask a server for the remote size.
int DecisionCode(const OfferFacts& f, const std::function<bool()>& sizeCheck) {
    if (!f.downloadOk)
        return 0;
    if (f.versionOriginal <= 0)
        return 1;
    // With a re-ask interval of 86400, a last answer at 1000 and now at 90000, 87400 < 90000, so
    // the offer is asked again; an interval of 0 or less is never due.
    bool reAskDue = f.reAskInterval > 0 && f.reAskLast + f.reAskInterval < f.now;
    // An equal stamp means this offer was already answered, and it stays silent unless the re-ask
    // time is due or the user started the run in the foreground.
    if (f.stampNew == f.stampOriginal && !reAskDue && !f.foreground)
        return 2;
    if (f.versionNew <= f.versionOriginal)
        return 3;
    if (!VersionValidFor(f.versionOriginal, f.validVersions))
        return 4;
    // A missing size-check function counts as a failed check.
    if (!sizeCheck || !sizeCheck())
        return 5;
    return OK_CODE;
}

// Needs at least four '|' characters. The token is what lies between the first and the second bar,
// and the text is everything after the fourth, bars included. For "x|TOK|a|b|Hi|there" this gives
// "TOK" and "Hi|there". On failure both outputs are left empty.
bool ParseInformText(const std::string& content, std::string& scrambledToken, std::string& text) {
    scrambledToken.clear();
    text.clear();
    std::size_t bars[4];
    std::size_t from = 0;
    for (std::size_t& b : bars) {
        b = content.find('|', from);
        if (b == std::string::npos)
            return false;
        from = b + 1;
    }
    scrambledToken = content.substr(bars[0] + 1, bars[1] - bars[0] - 1);
    text = content.substr(bars[3] + 1);
    return true;
}

// ---- The agent --------------------------------------------------------------

AgentConfig AgentConfigOf(const container::TGFileInfo& own, const std::string& folder) {
    // Header items 0, 1 and 2 of the agent's own container give the INFO URL, the INFO file name
    // and the agent program name; the package token is later compared against downloaded files.
    AgentConfig c;
    c.folder = folder;
    c.infoUrl = own.HeaderItem(0);
    c.infoName = own.HeaderItem(1);
    c.agentName = own.HeaderItem(2);
    c.packageToken = own.PackageToken();
    return c;
}

// m_files is built from m_config after the move, which relies on m_config being declared before
// m_files. m_state is held by reference, so the caller's AgentState must outlive the agent.
// Defaults are bound before CheckTestMode so that the first tick already knows whether test mode
// is on.
UpdateAgent::UpdateAgent(AgentConfig config, AgentState& state, AgentHost host)
    : m_config(std::move(config)), m_files(m_config.folder, m_config.infoName), m_state(state),
      m_host(std::move(host)) {
    BindDefaults();
    CheckTestMode(true);
}

// Fills every callback the host left empty. Reports, logs, status, progress and window calls
// become no-ops, while dialogs, downloads and process handling use the platform helpers. install
// defaults to false, so without a host installer no update is ever recorded as done, and expand
// returns the path unchanged.
void UpdateAgent::BindDefaults() {
    AgentHost& h = m_host;
    if (!h.report)
        h.report = [](int, int) {};
    if (!h.log)
        h.log = [](const std::string&) {};
    if (!h.trace)
        h.trace = [](const std::string& line) {
            // The process id is put in front of each trace line so that lines from several agent
            // processes can be told apart.
            DebugLine(std::to_string(plat::process_id()) + line);
        };
    if (!h.showWindow)
        h.showWindow = [](bool) {};
    if (!h.status)
        h.status = [](const std::string&) {};
    if (!h.progress)
        h.progress = [](int, std::int64_t) {};
    if (!h.wait)
        h.wait = [](std::uint32_t ms) { YieldWait(0, ms); };
    // The charset is read again for each box, so a changed ORIGINAL value applies at once; these
    // lambdas capture this, so the agent must stay at its address while its host callbacks are in
    // use.
    auto charset = [this] { return static_cast<int>(ParseInt64(Orig("MsgBox", "CharSet"), 0)); };
    if (!h.errorBox)
        h.errorBox = [this, charset](int mode, const std::string& text, const std::string& cap) {
            ErrorBox(static_cast<std::uintptr_t>(mode), text, cap, Orig("MsgBox", "BtnText"),
                     charset());
        };
    if (!h.attentionBox)
        h.attentionBox = [this, charset](int mode, const std::string& text,
                                         const std::string& cap) {
            AttentionBox(static_cast<std::uintptr_t>(mode), text, cap, Orig("MsgBox", "BtnText"),
                         charset());
        };
    if (!h.confirm)
        h.confirm = [this, charset](int mode, const std::string& text, const std::string& cap) {
            return ConfirmYesNo(static_cast<std::uintptr_t>(mode), text, cap,
                                Orig("MsgBox", "BtnText"), charset());
        };
    if (!h.inform)
        h.inform = [](const InformRequest& r) {
            return ShowInform(0, r.caption, r.button, r.text, r.link, r.width, r.height, false,
                              r.fontName, r.fontSize, r.charset);
        };
    if (!h.download)
        h.download = [](const std::string& url, const std::string& target, std::string& error,
                        std::string& content) {
            return HTTP_DownloadFile_Incremental(0, url, target, error, nullptr, content);
        };
    if (!h.remoteSize)
        h.remoteSize = [](const std::string& url) { return HTTP_GetFileSize(url); };
    if (!h.connected)
        h.connected = [](std::string& error) { return InternetConnected(error); };
    if (!h.isRunning)
        h.isRunning = [](const std::string& path) { return IsProcessRunning(path); };
    if (!h.shutDown)
        h.shutDown = [](const std::string& path, const std::string& method) -> std::string {
            // The product is looked up by its full path only, so that a
            // program of the same name elsewhere is left alone.
            if (SameText(method, "Using Terminate Process"))
                return TerminateProcessByPath(path, true) ? "process terminated"
                                                          : "nothing terminated";
            // Any method other than Terminate Process is treated as a request to close or quit,
            // and the close message is sent only for "Using WM_CLOSE".
            const bool close = SameText(method, "Using WM_CLOSE");
            // The outcome is turned into text only for the shutdown log line.
            switch (AskProgramToEnd(path, true, close ? plat::MSG_CLOSE : plat::MSG_QUIT)) {
            case EndRequest::Window:
                return std::string(close ? "WM_CLOSE" : "WM_QUIT") + " posted to its main window";
            case EndRequest::Process:
                return "SIGTERM sent to its process";
            case EndRequest::None:
                break;
            }
            return "no window or process found to ask";
        };
    if (!h.start)
        h.start = [](const std::string& commandLine, bool shown) {
            return StartProgram(commandLine, shown ? plat::SHOW_NORMAL : plat::SHOW_HIDE);
        };
    if (!h.install)
        h.install = [](const InstallRequest&) { return false; };
    if (!h.expand)
        h.expand = [](const std::string& path, const std::string&, const std::string&,
                      const std::string&) { return path; };
    if (!h.postQuit)
        h.postQuit = [] {};
    if (!h.endAgent)
        h.endAgent = [] {};
}

std::string UpdateAgent::Orig(const std::string& section, const std::string& key,
                              const std::string& def) const {
    // Reads the ORIGINAL settings file, which holds the installed version, stamps and timers.
    return m_files.Original(section, key, def);
}

std::string UpdateAgent::Info(const std::string& section, const std::string& key,
                              const std::string& def) const {
    // Reads the most recently accepted INFO file describing the offered version.
    return m_files.Info(section, key, def);
}

std::int64_t UpdateAgent::OrigInt(const std::string& key) const {
    // Integer settings read this way always come from the OriginalSetup section.
    return m_files.OriginalInt("OriginalSetup", key);
}

std::int64_t UpdateAgent::InfoInt(const std::string& section, const std::string& key,
                                  std::int64_t def) const {
    return m_files.InfoInt(section, key, def);
}

bool UpdateAgent::Override(int n, const std::string& infoKey) const {
    // The numbered override and the INFO key are both handed to m_files.Flag, which decides the
    // switch.
    return m_files.Flag(n, infoKey);
}

std::string UpdateAgent::Text(const std::string& key) const {
    // Message texts come from the AutoUpdate section, with the built-in defaults above when
    // missing.
    return Orig("AutoUpdate", key, TextDefault(key));
}

std::string UpdateAgent::Caption(const std::string& key, const std::string& def) const {
    return Orig("MsgBox", key, def);
}

void UpdateAgent::Trace(const std::string& line) {
    m_host.trace(line);
}

void UpdateAgent::SetPhase(int phase) {
    // The phase is exposed through nLastResult: 0 idle, 1 fetching INFO, 2 fetching the offered
    // file, 3 installing.
    m_state.nLastResult = phase;
}

void UpdateAgent::Log(const std::string& line) {
    m_host.log(line);
}

bool UpdateAgent::CheckTestMode(bool force) {
    std::uint64_t now = MilliClock();
    // The registry is read again when forced, on the first call, or when more than 30000 ms have
    // passed; the unsigned clock difference counts forward.
    if (force || !m_bTestModeReadOnce || now - m_nTestModeRead > 30000) {
        // Test mode needs TestMode "1" and a TestModeDate equal to today's DayStamp, so it lapses
        // when the day changes.
        m_bTestMode = ReadRegistryValue(kTestModeKey, "TestMode", "0") == "1" &&
                      ReadRegistryValue(kTestModeKey, "TestModeDate", "") == DayStamp();
        m_sTestUrl = ReadRegistryValue(kTestModeKey, "TestModeURL", "");
        m_bTestModeReadOnce = true;
    }
    // The time is refreshed on every call, read or not, so the 30 s are measured from the previous
    // call.
    m_nTestModeRead = now;
    return m_bTestMode;
}

int UpdateAgent::ShotTimeStatus() {
    // Passes the stored interval and last-probe time; the update-request flag is cleared inside
    // the call.
    return au::ShotTimeStatus(m_state.bProbePermission, m_state.bUpdateRequest,
                              OrigInt("ProbeSecondsInterval"), OrigInt("ProbeSecondsLast"),
                              NowSeconds(), m_bTestMode);
}

bool UpdateAgent::ProbeQuestion() {
    bool test = CheckTestMode(true);
    std::string source = test ? m_sTestUrl : m_config.infoUrl;
    std::string text = Text("s22");
    // s23 speaks of the connection, which a drive path does not need.
    if (!(source.size() < 2 || IsDrivePath(source)))
        text += Text("s23");
    text += Text("s24");
    text = OrBuiltIn(text, "Look for a new version of PROG_NAME now?");
    // The registry is read again so that the notice matches the current test-mode setting.
    if (CheckTestMode(true))
        text += "<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!";
    // The product name is filled in last, so it also replaces PROG_NAME in the test-mode notice.
    text = WithProgramName(text, Orig("OriginalSetup", "ProgramName"));
    return m_host.confirm(1, text, Caption("Confirm", "Confirm"));
}

void UpdateAgent::Tick() {
    // A tick that arrives while another one is still in a box, download or wait returns at once,
    // so a probe never runs twice.
    if (m_state.bBusy)
        return;
    m_state.bBusy = true;
    // This command only refreshes the INFO file; no decision, question or update follows.
    if (m_state.bCommand32) {
        Trace("-------------- JustDownloadInfoFile ---------------");
        m_state.bCommand32 = false;
        JustDownloadInfoFile();
    } else {
        SetMsgBoxFont(Orig("MsgBox", "FontName", "Tahoma"),
                      static_cast<int>(ParseInt64(Orig("MsgBox", "FontSize"), 8)),
                      static_cast<int>(ParseInt64(Orig("MsgBox", "CharSet"), 0)));
        SetPhase(0);
        // Exit mode 2 turns into a foreground run, and resetting the countdown lets this very tick
        // probe.
        if (m_state.nExitMode == 2)
            m_state.nExitMode = 1;
        if (m_state.nExitMode == 1)
            m_state.nCountdown = 0;
        // The shutdown counter counts ticks: 2 becomes 1, then 0 posts the quit on the next tick,
        // then -1 stops counting.
        if (m_state.nShutdownRequest == 0)
            m_host.postQuit();
        if (m_state.nShutdownRequest >= 0)
            --m_state.nShutdownRequest;
        ++m_state.nCountdown;
        Trace(" AutoUpdateTimerCount=" + std::to_string(m_state.nCountdown));
        if (m_state.nCountdown >= 1) {
            CheckTestMode(false);
            int status = ShotTimeStatus();
            Trace(" ShotTimeStatus=" + std::to_string(status));
            // A zero interval gives one probe only: the permission is dropped before the probe
            // runs.
            if (status == 2)
                m_state.bProbePermission = false;
            // The user is asked first only in the foreground or when override 1 says so, and a
            // "no" cancels this probe.
            if (status > 0 && (m_state.nExitMode == 1 || Override(1, "")))
                if (!ProbeQuestion())
                    status = 0;
            if (status > 0)
                PerformShot();
            // Foreground mode covers a single run and then returns to background.
            if (m_state.nExitMode == 1)
                m_state.nExitMode = 0;
        }
    }
    // The phase and busy flag are reset on every path, including the JustDownloadInfoFile branch.
    SetPhase(0);
    m_state.bBusy = false;
}

void UpdateAgent::JustDownloadInfoFile() {
    std::string error;
    // Report 40 brackets the INFO download with 1 before and 2 after; the error text is not shown
    // here.
    m_host.report(40, 1);
    DownloadFileAU(m_config.infoUrl, InfoPath(), KIND_INFO, error);
    m_host.report(40, 2);
}

void UpdateAgent::PerformShot() {
    Trace(" Fire  " + DayTimeStamp(" "));
    CheckTestMode(true);
    SetPhase(1);
    std::string errorText;
    m_host.report(40, 1);
    // The INFO file is fetched from the configured URL, or from the test source when test mode is
    // on.
    bool ok = DownloadFileAU(m_config.infoUrl, InfoPath(), KIND_INFO, errorText);
    m_host.report(40, 2);
    // Also after a failed download, so the next probe waits a full interval.
    m_files.WriteInstant("ProbeSecondsLast", NowSeconds());

    int code = 0;
    std::string reason;
    bool accepted = false;
    // Only an accepted offer goes on to the inform or update path; a refusal code is used only for
    // the foreground message below.
    if (GetOkToPerformAU(ok, code, reason)) {
        Trace(" ==== PerformShot-1 ====");
        accepted = true;
        // The stamp is read once so that the written stamp and the log line name the same offer.
        const std::string stamp = Info("NewSetup", "Stamp");
        const Outcome outcome =
            Trim(Info("General", "AutoInform")) == "1" ? PerformAutoInform() : PerformAutoUpdate();
        // An offer that was carried out, declined by the user or refused for
        // its file is answered: it comes back only with a new stamp or once
        // the re-ask time has passed. A failure of the connection or of the
        // installer is nobody's answer, so the next probe tries again.
        if (outcome != Outcome::Failed) {
            m_files.WriteInstant("ReAskSecondsLast", NowSeconds());
            m_files.WriteOriginalText("Stamp", stamp);
        }
        Log("Offer " + stamp + ": " + OutcomeText(outcome));
        // The agent restarts itself only after an installed update, not after an inform notice.
        if (outcome == Outcome::Done && Trim(Info("General", "AutoInform")) != "1")
            ReStartAutoUpdateExe();
        Trace(" ==== PerformShot-2 ====");
    }

    // In a foreground run whose offer was not accepted, the user is told why: no connection, a
    // download error text, or that no new version exists.
    if (m_state.nExitMode == 1) {
        m_host.wait(1000);
        m_host.showWindow(false);
        if (!accepted) {
            std::string connError;
            // Test mode skips the connection check, because its sources are local.
            bool connected = m_bTestMode || m_host.connected(connError);
            Trace(" TestMode=" + TrueFalse(m_bTestMode) +
                  " InternetConnected=" + TrueFalse(connected));
            if (!m_bTestMode && !connected) {
                std::string text = OrBuiltIn(Text("s2"), "There is no Internet connection.");
                if (!connError.empty())
                    text += "<P><P>" + connError;
                m_host.errorBox(0, text, Caption("Error", "Error"));
            } else if (!m_bTestMode && !errorText.empty()) {
                m_host.errorBox(0, errorText, Caption("Error", "Error"));
            } else {
                std::string text = OrBuiltIn(Text("s21"), "No new version is available.");
                // Developer builds add the decision code and its reason to the message.
                if (DeveloperFlag())
                    text += "<P><P>(" + std::to_string(code) + " - " + reason + ")   ";
                m_host.attentionBox(1, text, Caption("Attention", "Attention"));
            }
        }
    }
}

bool UpdateAgent::SizeCheck() {
    // An inform offer checks the inform file and an update offer checks the update file; both are
    // looked up under DownloadURL_UPDATE or the test source.
    bool inform = Trim(Info("General", "AutoInform")) == "1";
    std::int64_t expected = inform ? InfoInt("AutoInform", "SizeOfInformFile")
                                   : InfoInt("NewSetup", "SizeOfUpdateFile");
    std::string name = LocalFileName(inform ? Info("AutoInform", "NameOfInformFile")
                                            : Info("NewSetup", "NameOfUpdateFile"));
    std::string base = m_bTestMode ? m_sTestUrl : Info("NewSetup", "DownloadURL_UPDATE");
    std::int64_t actual = -1;
    std::string used = JoinLocal(base, name);
    std::string error;
    // With no usable name, the size stays -1.
    if (name.empty()) {
        actual = -1;
    } else if (FileSizeOrNone(used) >= 0) {
        actual = FileSizeOrNone(used);
    } else if (!m_bTestMode && m_host.connected(error)) {
        used = base + "/" + name;
        actual = m_host.remoteSize(used);
    }
    bool ok = SizeCheckPasses(actual, expected);
    // Both sizes and the place measured are logged only when they differ too much.
    if (!ok) {
        Log("  InfoSize=" + std::to_string(expected));
        Log("  HttpSize=" + std::to_string(actual));
        Log("  URL=" + used);
    }
    return ok;
}

bool UpdateAgent::GetOkToPerformAU(bool downloadOk, int& code, std::string& reason) {
    OfferFacts f;
    f.downloadOk = downloadOk;
    f.versionOriginal = OrigInt("VersionOriginal");
    f.versionNew = InfoInt("NewSetup", "VersionNew");
    f.stampOriginal = Orig("OriginalSetup", "Stamp");
    f.stampNew = Info("NewSetup", "Stamp");
    f.reAskLast = OrigInt("ReAskSecondsLast");
    f.reAskInterval = OrigInt("ReAskSecondsInterval");
    f.now = NowSeconds();
    // A foreground run may repeat an offer whose stamp is unchanged.
    f.foreground = m_state.nExitMode == 1;
    f.validVersions = Info("NewSetup", "ValidVersions");
    code = DecisionCode(f, [this] { return SizeCheck(); });
    reason = ReasonText(code);
    Trace(" GetOkToPerformAU=" + std::to_string(code));
    Log("GetOkToPerformAU = " + std::to_string(code) + " - " + reason);
    // Only OK_CODE allows the offer; the code and its text go to the trace and the log in every
    // case.
    return code == OK_CODE;
}

bool UpdateAgent::FetchInfo(const std::string& source, bool local, std::string& errorText) {
    // The INFO file is fetched beside itself and replaces the good one only
    // when what arrived is a usable INFO file.
    const std::string temp = InfoPath() + ".new";
    // Any earlier temporary file is removed so that its leftovers cannot be mistaken for this
    // download.
    plat::remove_file(temp, false);
    std::string content;
    bool arrived = false;
    if (local) {
        arrived = CopyFileStreamed(source, temp);
    } else {
        m_host.wait(500);
        SetAbortRequest(false);
        arrived = m_host.download(source, temp, errorText, content);
        m_host.wait(500);
    }
    std::int64_t size = FileSizeOrNone(temp);
    // A file above kInfoFileCap is refused with its own error text before its content is examined.
    if (arrived && errorText.empty() && size > kInfoFileCap)
        errorText =
            "The INFO file is larger than " + std::to_string(kInfoFileCap) + " bytes: " + source;
    // Http404Text examines the arrived file, and then the returned content; any non-empty result
    // becomes the error.
    if (arrived && errorText.empty() && size > 0)
        errorText = Http404Text(temp, "", source, "");
    if (errorText.empty() && !content.empty())
        errorText = Http404Text("", content, source, "");
    // A file of zero bytes fails with no error text, and the previous INFO file stays in place.
    bool ok = arrived && errorText.empty() && size > 0;
    if (ok)
        ok = plat::replace_file(temp, InfoPath());
    plat::remove_file(temp, false);
    return ok;
}

bool UpdateAgent::DownloadFileAU(const std::string& base, const std::string& fileName, int kind,
                                 std::string& errorText) {
    errorText.clear();
    // Cleared on each call; it is set only when a file is refused for itself (own name, token,
    // checksum), and Refused reports it afterwards.
    m_bRefused = false;
    std::string content, localCopy;
    bool ok = false;
    const std::string name = LocalFileName(fileName);
    std::string from = m_bTestMode ? m_sTestUrl : base;
    std::string source = JoinLocal(from, name);
    Trace(" DownloadFileAU: " + source);
    Log("TestMode=" + TrueFalse(m_bTestMode));
    Log("Download START: " + source);
    // The INFO file name comes from the agent's own container and is not checked; names for the
    // other kinds come from the INFO file.
    if (kind != KIND_INFO && IsOwnFile(name)) {
        errorText = "The INFO file names a file of the agent: " + name;
        Log("ERROR: " + errorText);
        m_bRefused = true;
        return false;
    }
    // The main window is shown only for a background update with the download-confirmation
    // override.
    bool showMain = kind == KIND_UPDATE && Override(2, "RequestConfirmationBeforeDownload") &&
                    m_state.nExitMode != 1;
    if (showMain)
        m_host.showWindow(true);
    m_host.status(Text(kind == KIND_INFO ? "s31" : kind == KIND_UPDATE ? "s32" : "s33"));

    std::string connError;
    bool fetched = false;
    // A file already present at the joined path is copied rather than downloaded; in test mode
    // there is no remote path, so only the test folder is used.
    bool local = !name.empty() && FileSizeOrNone(source) >= 0;
    bool remote = !local && !name.empty() && !m_bTestMode && m_host.connected(connError);
    if (kind == KIND_INFO) {
        if (local || remote) {
            if (remote)
                source = from + "/" + name;
            ok = FetchInfo(source, local, errorText);
        }
    } else if (local) {
        // A local file of zero bytes is not copied, and the leftover removal below then makes the
        // token check fail.
        if (FileSizeOrNone(source) > 0) {
            localCopy = JoinLocal(m_config.folder, name);
            fetched = CopyFileStreamed(source, localCopy);
            if (!fetched)
                errorText = Text("s4");
            else if (showMain)
                ShowCopyProgress();
        }
    } else if (remote) {
        m_host.wait(500);
        source = from + "/" + name;
        SetAbortRequest(false);
        localCopy = JoinLocal(m_config.folder, name);
        fetched = m_host.download(source, localCopy, errorText, content);
        m_host.wait(500);
    }
    if (showMain)
        m_host.showWindow(false);
    Log("Download END:   " + source);

    if (kind == KIND_INFO) {
        // For the INFO file, an error text beginning with '3' is dropped, so PerformShot shows no
        // box for it; the result still depends only on ok.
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
        // The token is checked before the checksum; either failure deletes the file, marks the
        // offer refused and shows an error box.
        if (!TokenCheck(kind, localCopy)) {
            ok = false;
            m_bRefused = true;
            std::string message = Http404Text(localCopy, "", source, "Bad Secret Token!");
            plat::remove_file(localCopy, false);
            Log("ERROR: " + message);
            m_host.errorBox(0, message, Caption("Error", "Error"));
        } else if (!DigestCheck(kind, localCopy)) {
            ok = false;
            m_bRefused = true;
            std::string message = "Bad SHA-256 Checksum!<P><P>" + source;
            plat::remove_file(localCopy, false);
            Log("ERROR: " + message);
            m_host.errorBox(0, message, Caption("Error", "Error"));
        }
    } else if (source.size() > 2 && Override(2, "RequestConfirmationBeforeDownload")) {
        std::string message;
        if (AbortRequested())
            message = Text("s3");
        else
            message = source + "<P><P>" + (IsLocalSource(source) ? Text("s4") : Text("s5"));
        Log("ATTENTION: " + message);
        m_host.attentionBox(0, message, Caption("Attention", "Attention"));
    }
    return ok;
}

// A file name from the INFO file that is one of the agent's own files: its
// settings file, its INFO file, the agent program and its copy, its run log.
// Fetching to it would overwrite that file, and a declined or finished
// update deletes what it fetched. Compared ignoring case, so that no
// spelling gets through on a system whose names ignore it.
bool UpdateAgent::IsOwnFile(const std::string& name) const {
    // The program path uses the agent name reduced to its last component, just as it is when the
    // agent restarts itself.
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
    // Ten steps of 300 ms give the bar about three seconds before it is reset with progress(0, 0).
    m_host.progress(0, 10);
    for (int i = 0; i < 10; ++i) {
        m_host.progress(1, 10);
        m_host.wait(300);
    }
    m_host.progress(0, 0);
}

bool UpdateAgent::TokenCheck(int kind, const std::string& localCopy) {
    // A missing local copy fails the check; this is also how a download that produced no file
    // ends.
    if (FileSizeOrNone(localCopy) < 0)
        return false;
    if (kind == KIND_UPDATE) {
        container::TGFileInfo package(localCopy);
        // An update package must be a valid container whose token equals the agent's own package
        // token.
        return package.MagicOk() && package.PackageToken() == m_config.packageToken;
    }
    std::string content, token, text;
    // An inform file is read with the INFO size cap, unscrambled and parsed, and its token is
    // compared after UnscrambleToken.
    if (!ReadCapped(localCopy, kInfoFileCap, content))
        return false;
    if (!ParseInformText(Unscramble(content), token, text))
        return false;
    return container::UnscrambleToken(token) == m_config.packageToken;
}

bool UpdateAgent::DigestCheck(int kind, const std::string& localCopy) {
    std::string expected = kind == KIND_UPDATE ? Info("NewSetup", "Sha256OfUpdateFile")
                                               : Info("AutoInform", "Sha256OfInformFile");
    // An INFO file without a digest skips the check; one that gives a digest requires a readable
    // file with a matching SHA-256.
    if (Trim(expected).empty())
        return true;
    std::string actual;
    if (!FileSha256(localCopy, actual))
        return false;
    Log("SHA-256 " + actual + (SameDigest(actual, expected) ? " matches" : " differs"));
    // The comparison runs twice: once for the log line and once for the result.
    return SameDigest(actual, expected);
}

Outcome UpdateAgent::PerformAutoInform() {
    Log("PerformAutoInform() - START ");
    Trace(" ==== PerformAutoInform-1 ====");
    bool result = false;
    const std::string url = Info("NewSetup", "DownloadURL_UPDATE");
    const std::string name = Info("AutoInform", "NameOfInformFile");
    bool ok = false;
    // Both the URL and the file name must be present, or nothing is fetched and the offer ends as
    // Failed.
    if (!url.empty() && !name.empty()) {
        Trace(" ==== PerformAutoInform-2 ====");
        SetPhase(2);
        m_host.report(41, 1);
        std::string error;
        ok = DownloadFileAU(url, name, KIND_INFORM, error);
        m_host.report(41, 2);
    }
    if (ok) {
        Trace(" ==== PerformAutoInform-3 ====");
        std::string content, token;
        InformRequest r;
        // The file is read from where DownloadFileAU stored it: the agent folder with the name
        // reduced by LocalFileName.
        if (ReadCapped(JoinLocal(m_config.folder, LocalFileName(name)), kInfoFileCap, content) &&
            ParseInformText(Unscramble(content), token, r.text)) {
            r.caption = Text("s34");
            r.button = Text("s35");
            r.link = Info("AutoInform", "DownloadURL_INFORM");
            r.width = static_cast<int>(InfoInt("AutoInform", "AutoInformW", 360));
            r.height = static_cast<int>(InfoInt("AutoInform", "AutoInformH", 360));
            r.fontName = Orig("MsgBox", "FontName", "Tahoma");
            r.fontSize = static_cast<int>(ParseInt64(Orig("MsgBox", "FontSize"), 8));
            r.charset = static_cast<int>(ParseInt64(Orig("MsgBox", "CharSet"), 0));
            result = m_host.inform(r);
        }
        // Raising VersionOriginal after the notice was shown keeps this version from being offered
        // again.
        if (result)
            m_files.WriteOriginal("VersionOriginal", InfoInt("NewSetup", "VersionNew"));
        Trace(" ==== PerformAutoInform-4 ====");
    }
    Log("PerformAutoInform() - END " + TrueFalse(result));
    if (result)
        return Outcome::Done;
    // A notice the host did not confirm is Failed and not answered, so the next probe offers it
    // again; Refused applies only when the download itself was refused.
    return !ok && Refused() ? Outcome::Refused : Outcome::Failed;
}

Outcome UpdateAgent::PerformAutoUpdate() {
    Log("PerformAutoUpdate() - START");
    Trace(" ==== PerformAutoUpdate-4 ====");
    bool result = false;
    Outcome outcome = Outcome::Failed;
    const std::string url = Info("NewSetup", "DownloadURL_UPDATE");
    const std::string updateName = LocalFileName(Info("NewSetup", "NameOfUpdateFile"));
    // The own-file test runs before any question, so such an offer ends as Refused with nothing
    // asked, fetched or deleted.
    if (!url.empty() && !updateName.empty() && IsOwnFile(updateName)) {
        // Nothing is asked, fetched or deleted under that name.
        Log("ERROR: The INFO file names a file of the agent: " + updateName);
        outcome = Outcome::Refused;
    } else if (!url.empty() && !updateName.empty()) {
        Trace(" ==== PerformAutoUpdate-5 ====");
        const std::string programName = Info("NewSetup", "ProgramName");
        const bool foreground = m_state.nExitMode == 1;
        const bool askInstall = Override(3, "RequestConfirmationBeforeInstall");
        const bool forceDownload = Override(7, "RequestConfirmationBeforeDownloadForce");
        const bool forceInstall = Override(8, "RequestConfirmationBeforeInstallForce");

        // s11 is followed by one of four texts, chosen by whether the download is forced (s18,
        // s19) and whether the install is asked about (s13, s19).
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
        // The download question is asked only in background runs with override 2; a foreground run
        // was already confirmed by ProbeQuestion, and a forced download only informs.
        if (Override(2, "RequestConfirmationBeforeDownload") && !foreground) {
            if (forceDownload)
                m_host.attentionBox(2, text, Caption("Attention", "Attention"));
            else
                go = m_host.confirm(0, text, Caption("Confirm", "Confirm"));
        }
        m_host.wait(500);

        bool ok = false;
        if (go) {
            Trace(" ==== PerformAutoUpdate-6 ====");
            SetPhase(2);
            m_host.report(41, 1);
            std::string error;
            ok = DownloadFileAU(url, updateName, KIND_UPDATE, error);
            m_host.report(41, 2);
            // A refused download is answered, so the stamp is recorded; a plain download failure
            // stays Failed and is retried.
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
        // The install question follows the same rules; a "no" marks the offer declined, and the
        // package is removed in the else branch below.
        if (ok && askInstall && !foreground) {
            if (forceInstall)
                m_host.attentionBox(2, text, Caption("Attention", "Attention"));
            else if (!m_host.confirm(0, text, Caption("Confirm", "Confirm"))) {
                ok = false;
                outcome = Outcome::Declined;
            }
        }
        m_host.wait(100);

        const std::string updatePath = JoinLocal(m_config.folder, updateName);
        if (ok) {
            Trace(" ==== PerformAutoUpdate-7 ====");
            // RunningProcess may hold directory placeholders, which the host expands with the
            // ORIGINAL file's target, shared and auxiliary directories.
            const std::string program = m_host.expand(
                Info("NewSetup", "RunningProcess"), Orig("Directories", "TargetDir"),
                Orig("Directories", "SharedDir"), Orig("Directories", "AuxiliaryDir"));
            // Recorded before the shutdown, so that the restart decision knows the product was
            // running.
            const bool wasRunning = !program.empty() && m_host.isRunning(program);
            const std::string method = Trim(Info("NewSetup", "ShutDownMethod"));
            Log("Shut Down Process() - START  (" + program + ")  Method: " + method);
            bool waitForEnd = !program.empty();
            if (SameText(method, "Issue a Message Box")) {
                std::string closeText =
                    ReplaceAll(OrBuiltIn(Text("s15"), "Please close PROG_NAME so that it can be "
                                                      "updated, then press OK."),
                               "PROG_NAME", BaseName(program));
                Trace("s1=" + closeText + "<");
                // The box repeats while the product still runs, so the install waits until the
                // user has closed it.
                while (!program.empty() && m_host.isRunning(program))
                    m_host.attentionBox(0, closeText, Caption("Attention", "Attention"));
                Trace(" ==== PerformAutoUpdate-8 ====");
            } else if (SameText(method, "Using WM_CLOSE") || SameText(method, "Using WM_QUIT") ||
                       SameText(method, "Using Terminate Process")) {
                if (wasRunning)
                    Log("Shut Down Process() - " + m_host.shutDown(program, method));
            } else {
                // An unknown method neither shuts the product down nor waits for it.
                waitForEnd = false;
            }
            if (waitForEnd) {
                // At most ten waits of 100 ms, about one second, before the install goes ahead
                // whether or not the product has ended.
                for (int i = 0; i < 10 && m_host.isRunning(program); ++i)
                    m_host.wait(100);
                if (wasRunning)
                    Log(std::string("Shut Down Process() - ") +
                        (m_host.isRunning(program) ? "still running after 1000 ms" : "ended"));
            }
            Trace(" ==== PerformAutoUpdate-9 ====");
            Log("Shut Down Process() - END");

            const bool restart =
                Override(6, "RestartProcess") && wasRunning && !m_host.isRunning(program);
            SetPhase(3);
            m_host.report(42, 1);
            Trace(" ==== PerformAutoUpdate-10 ====");
            InstallRequest request;
            request.package = updatePath;
            request.agentName = m_config.agentName;
            request.foreground = !Override(4, "BackgroundUpdate");
            // The installer is given the INFO file path in quotes.
            request.arguments = "/OriginalInfoFile=\"" + InfoPath() + "\"";
            result = m_host.install(request);
            Trace(" ==== PerformAutoUpdate-11 ====");
            m_host.report(42, 2);

            // Only a successful install raises VersionOriginal and counts as Done; an installer
            // failure leaves Failed, so the offer is retried.
            if (result) {
                m_files.WriteOriginal("VersionOriginal", InfoInt("NewSetup", "VersionNew"));
                outcome = Outcome::Done;
            }
            // The package is deleted after the install, whether it worked or not.
            plat::remove_file(updatePath, false);

            text =
                WithProgramName(OrBuiltIn(Text("s16"), "PROG_NAME has been updated."), programName);
            bool answer = true;
            // The finish notice appears with override 5 or in the foreground, and it becomes a
            // restart question when a restart is due.
            if (result && (Override(5, "InformFinish") || foreground)) {
                if (restart)
                    answer = m_host.confirm(
                        1, text + OrBuiltIn(Text("s17"), "<P><P>Start it again now?"),
                        Caption("Confirm", "Confirm"));
                else
                    m_host.attentionBox(1, text, Caption("Attention", "Attention"));
            }
            Trace(" ==== PerformAutoUpdate-12 ====");
            Trace(" restart=" + TrueFalse(restart) + " answer=" + TrueFalse(answer) + " >" +
                  program + "<");
            if (answer && restart)
                m_host.start("\"" + program + "\"", true);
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
    // The restart is skipped while a shutdown countdown is still above zero.
    if (m_state.nShutdownRequest <= 0) {
        // The new agent process is started hidden with the same overrides; this agent then waits a
        // second and ends itself through endAgent.
        std::string command = "\"" + JoinLocal(m_config.folder, LocalFileName(m_config.agentName)) +
                              "\" /_ZZ=99 /WAIT=10 /TRANSIENT=" + OverridesText();
        Log(".. WinExec - " + command);
        m_host.start(command, false);
        m_host.wait(1000);
        Log(".. PostMessage(WM_DESTROY)");
        m_host.endAgent();
    }
    Log(".. ReStartAutoUpdateExe() - End");
}

} // namespace au
