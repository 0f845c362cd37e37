// The auto-update agent: the schedule of its per-second step, the probe of
// the update information (INFO) file, the decision whether its offer is
// acted on, the inform text and the download, check and installation of an
// update package, and the restart of the product and of the agent.
//
// Everything that reaches outside the agent (boxes, the start-up window,
// listener reports, the run log, processes, the package run) goes through
// the AgentServices, which the program binds to the real services and tests
// to recorders. The schedule lives in AgentSchedule.cpp, the probe, inform
// and install procedures in AgentProcedures.cpp, the rules in AgentRules.cpp.
#ifndef STUB_UPDATE_AUTOUPDATE_H
#define STUB_UPDATE_AUTOUPDATE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "startup/agent.h"
#include "startup/settings.h"
#include "update/AgentServices.h"

namespace container {
class TGFileInfo;
}

namespace au {

// Download kinds.
enum DownloadKind { KIND_INFO = 1, KIND_UPDATE = 2, KIND_INFORM = 3 };

// Decision codes of GetOkToPerformAU; OK_CODE means "act on the offer".
enum { OK_CODE = 6 };

// How an offer the agent acted on ended. Done, Declined (the user said No)
// and Refused (the file failed its token or digest check) answer the offer;
// Failed (the connection, the disk or the installer) leaves it open.
enum class Outcome { Done, Declined, Refused, Failed };
const char* OutcomeText(Outcome outcome);

// An INFO file is a few keys; anything larger is not one.
constexpr std::int64_t kInfoFileCap = 4 * 1024 * 1024;

// Registry key of the test mode.
extern const char* const kTestModeKey;

// ---- Rules (no side effects) ----------------------------------------------

// Whole seconds of a date (days since 1899-12-30, local time).
std::int64_t SecondsOf(double date);
std::int64_t NowSeconds();

// The file-name part of name (after the last '/', '\\' or drive colon); empty
// when nothing usable is left ("", ".", "..").
std::string LocalFileName(const std::string& name);
// base joined with name by the platform's separator (a base that ends with a
// separator gets none).
std::string JoinLocal(const std::string& base, const std::string& name);

// "," + version + "," inside "," + validVersions + "," (blanks ignored);
// an empty list is valid for every version.
bool VersionValidFor(std::int64_t versionOriginal, const std::string& validVersions);
// |actual - expected| < 100.
bool SizeCheckPasses(std::int64_t actual, std::int64_t expected);
// Entry code of the reason list.
std::string ReasonText(int code);
// A drive path ("C:...") or a share ("\\\\...").
bool IsLocalSource(const std::string& source);

// The schedule rule. permission and updateRequest are the agent's flags;
// updateRequest is cleared in every case. 0 no probe, 1 due, 2 due and the
// only one of this run.
int ShotTimeStatus(bool permission, bool& updateRequest, std::int64_t probeInterval,
                   std::int64_t probeLast, std::int64_t now, bool testMode);

struct OfferFacts {
    bool downloadOk = false;
    std::int64_t versionOriginal = 0;
    std::int64_t versionNew = 0;
    std::string stampOriginal;
    std::string stampNew;
    std::int64_t reAskLast = 0;
    std::int64_t reAskInterval = 0;
    std::int64_t now = 0;
    bool foreground = false;
    std::string validVersions;
};
// The first failing check's code (0..5) or OK_CODE; sizeCheck runs only when
// everything before it passed.
int DecisionCode(const OfferFacts& facts, const std::function<bool()>& sizeCheck);

// True when stamp is older than than: as numbers when both are digits only,
// else as texts. Nothing is older than an empty stamp.
bool StampOlder(const std::string& stamp, const std::string& than);

// INFORM file content (already unscrambled): fields split at '|'; field 1 is
// the scrambled package token, the text follows the fourth '|'. False when
// the file has fewer than four '|'.
bool ParseInformText(const std::string& content, std::string& scrambledToken, std::string& text);

// ---- The agent --------------------------------------------------------------

// What the agent knows about its own package.
struct AgentConfig {
    std::string folder;       // the agent's folder
    std::string infoUrl;      // header item 0: where the INFO file is
    std::string infoName;     // header item 1
    std::string agentName;    // header item 2: the agent program's file name
    std::string packageToken; // own package token, clear text
    // The publisher's public keys the package carries (base64 lines): when
    // there are any, only files signed with one of them are used.
    std::vector<std::string> updateKeys;
};

// The configuration of the agent whose program file lies in folder and
// carries the package own.
AgentConfig AgentConfigOf(const container::TGFileInfo& own, const std::string& folder);

class UpdateAgent {
public:
    // The settings files are those of config.folder and config.infoName; the
    // overrides are the process's (startup/settings.h).
    UpdateAgent(AgentConfig config, AgentState& state, AgentServices services);

    // ---- The schedule (AgentSchedule.cpp) ----
    // One step of the start-up window's timer.
    void Tick();
    bool CheckTestMode(bool force);
    int ShotTimeStatus();
    bool ProbeQuestion();

    // ---- The procedures (AgentProcedures.cpp) ----
    void PerformShot();
    void JustDownloadInfoFile();
    // The offer verdict: whether the offer of the INFO file is acted on.
    bool GetOkToPerformAU(bool downloadOk, int& code, std::string& reason);
    Outcome PerformAutoInform();
    Outcome PerformAutoUpdate();
    // False also when the file arrived but failed its token or digest check;
    // Refused() tells that case apart.
    bool DownloadFileAU(const std::string& base, const std::string& fileName, int kind,
                        std::string& errorText);
    bool Refused() const { return m_bRefused; }
    void ReStartAutoUpdateExe();

    const std::string& InfoPath() const { return m_files.InfoFile(); }
    const std::string& OriginalPath() const { return m_files.OriginalFile(); }
    bool TestMode() const { return m_bTestMode; }

private:
    // Whether the running product ended, and whether it ran before.
    struct ProductEnd {
        bool wasRunning = false;
    };
    // Ends the product at program by the INFO file's ShutDownMethod.
    ProductEnd ShutDownProduct(const std::string& program);
    // Records how an acted-on offer ended (its stamp, the re-ask time).
    void AnswerOffer(const std::string& stamp, Outcome outcome);
    std::string Text(const std::string& key) const;
    bool SizeCheck();
    bool FetchInfo(const std::string& source, bool local, std::string& errorText);
    void ShowCopyProgress();
    bool IsOwnFile(const std::string& name) const;
    bool TokenCheck(int kind, const std::string& localCopy);
    bool DigestCheck(int kind, const std::string& localCopy);
    // The publisher's signature of file, fetched from source + ".minisig"
    // (copied when local); true for a package without keys. why says what
    // failed.
    bool SignatureCheck(const std::string& source, bool local, const std::string& file,
                        std::string& why);
    // Refuses a fetched INFO file: deleted, logged, one box per refused file.
    void RefuseInfo(const std::string& file, const std::string& message, std::string& errorText);
    void Trace(const std::string& line);
    void SetPhase(int phase);
    void Log(const std::string& line);

    AgentConfig m_config;
    SettingsFiles m_files;
    AgentState& m_state;
    AgentWindow& m_window;
    Boxes& m_boxes;
    Waits& m_waits;
    Programs& m_programs;
    Downloads& m_source;
    UpdateInstaller& m_installer;
    bool m_bTestMode = false;
    std::string m_sTestUrl;
    std::uint64_t m_nTestModeRead = 0;
    bool m_bTestModeReadOnce = false;
    bool m_bRefused = false; // the last DownloadFileAU failed a file check
};

} // namespace au

#endif
