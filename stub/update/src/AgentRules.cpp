// The agent's rules: no side effects, no services.
#include <cmath>

#include "container/TGFileInfo.h"
#include "platform/files.h"
#include "update/AutoUpdate.h"
#include "util/services.h"
#include "util/sub.h"
#include "util/text.h"

namespace au {

const char* const kTestModeKey = "HKEY_CURRENT_USER\\Software\\Vendrel\\Harbix\\AutoUpdate";

namespace {

const char* const kReasons = "|Error downloading .INFO file|Error reading .ORIGINAL file|"
                             "Too early for retesting|New version is not higher then old version|"
                             "\"Valid for version\" mismatch|Download file size error|OK|";

} // namespace

// ---- Rules ------------------------------------------------------------------

std::int64_t SecondsOf(double date) {
    // The date is a day count, so one day is 86400 seconds: 1.5 gives 129600, and llround rounds
    // halves away from zero.
    return static_cast<std::int64_t>(std::llround(date * 86400.0));
}

std::int64_t NowSeconds() {
    return SecondsOf(NowDate());
}

// Keeps only the part after the last slash, backslash or colon, so "C:\dir\file.txt" and
// "C:file.txt" both give "file.txt". A bare "." or ".." gives an empty name.
std::string LocalFileName(const std::string& name) {
    std::string s = Trim(name);
    std::size_t cut = s.find_last_of("/\\:");
    if (cut != std::string::npos)
        s = s.substr(cut + 1);
    if (s == "." || s == "..")
        return "";
    return s;
}

std::string JoinLocal(const std::string& base, const std::string& name) {
    // An empty base leaves the name unchanged. A base that already ends in either slash gets no
    // second separator.
    if (base.empty())
        return name;
    char last = base.back();
    if (last == '/' || last == '\\')
        return base + name;
    return base + plat::kPathSeparator + name;
}

bool VersionValidFor(std::int64_t versionOriginal, const std::string& validVersions) {
    // Only digits, commas and hyphens count, so "10, 12" is read as "10,12". A list that is blank
    // after trimming accepts every version.
    std::string list = KeepChars(validVersions, "0123456789,-");
    if (Trim(validVersions).empty())
        return true;
    // Wrapping both sides in commas matches whole entries only. Version 12 is found in ",10,12,"
    // but not in ",112,". A range such as "10-12" matches only as that literal text, not version
    // 11.
    return ("," + list + ",").find("," + std::to_string(versionOriginal) + ",") !=
           std::string::npos;
}

bool SizeCheckPasses(std::int64_t actual, std::int64_t expected) {
    std::int64_t d = actual - expected;
    // Passes when the sizes differ by at most 99 either way: 1000 against 1099 passes, 1000
    // against 1100 fails.
    return (d < 0 ? -d : d) < 100;
}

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
    // Failed, and any value outside the listed cases, reads as "failed".
    return "failed";
}

std::string ReasonText(int code) {
    // The texts are listed in the order of DecisionCode's checks, ending with the OK text.
    return SUB::Field(kReasons, code);
}

bool IsLocalSource(const std::string& source) {
    // Local means a drive path or a source starting with two backslashes, as a network share does.
    return plat::is_drive_path(source) || StartsWith("\\\\", source);
}

int ShotTimeStatus(bool permission, bool& updateRequest, std::int64_t probeInterval,
                   std::int64_t probeLast, std::int64_t now, bool testMode) {
    // Status 0 means no probe, 1 means probe, and 2 means probe once. Tick then clears the
    // permission.
    int status = 0;
    if (permission || updateRequest) {
        // Test mode shortens only the wait, to 5 seconds. The 0 and -1 checks below still look at
        // the stored interval. For example, interval 3600, last 1000 and now 5000 gives 4600 <=
        // 5000, so the status is 1.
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
    // The request is used up on every call, even when neither flag allowed a probe.
    updateRequest = false;
    return status;
}

// Checks run from cheapest to dearest, and the first failure's code is returned. The size check
// runs last, and an empty function counts as a failure.
int DecisionCode(const OfferFacts& f, const std::function<bool()>& sizeCheck) {
    if (!f.downloadOk)
        return 0;
    if (f.versionOriginal <= 0)
        return 1;
    // For example, interval 86400, last 1000 and now 90000 gives 87400 < 90000, so a re-ask is
    // due. An interval of 0 or less never makes one due.
    bool reAskDue = f.reAskInterval > 0 && f.reAskLast + f.reAskInterval < f.now;
    // An unchanged stamp is skipped unless a re-ask is due or the run is in the foreground.
    if (f.stampNew == f.stampOriginal && !reAskDue && !f.foreground)
        return 2;
    if (f.versionNew <= f.versionOriginal)
        return 3;
    if (!VersionValidFor(f.versionOriginal, f.validVersions))
        return 4;
    if (!sizeCheck || !sizeCheck())
        return 5;
    return OK_CODE;
}

bool StampOlder(const std::string& stamp, const std::string& than) {
    const std::string a = Trim(stamp), b = Trim(than);
    // Nothing is older than an empty stamp. When both stamps are numbers they compare by value,
    // otherwise by plain text.
    if (b.empty())
        return false;
    const bool numbers = !a.empty() && a.find_first_not_of("0123456789") == std::string::npos &&
                         b.find_first_not_of("0123456789") == std::string::npos;
    if (numbers) {
        // Without leading zeros the longer number is the larger.
        const std::string x = a.substr(std::min(a.find_first_not_of('0'), a.size() - 1));
        const std::string y = b.substr(std::min(b.find_first_not_of('0'), b.size() - 1));
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    }
    return a < b;
}

// The content needs at least four bars. "x|T|a|b|hello" gives the token "T" and the text "hello".
// The fields between the second and fourth bars are ignored. On failure both outputs stay cleared.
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

AgentConfig AgentConfigOf(const container::TGFileInfo& own, const std::string& folder) {
    AgentConfig c;
    c.folder = folder;
    // Header items 0, 1 and 2 are, in order, the info URL, the info file name and the agent name.
    c.infoUrl = own.HeaderItem(0);
    c.infoName = own.HeaderItem(1);
    c.agentName = own.HeaderItem(2);
    c.packageToken = own.PackageToken();
    c.updateKeys = own.UpdateKeys();
    return c;
}

} // namespace au
