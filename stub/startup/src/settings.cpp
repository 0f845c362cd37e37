/*
 * Builds the paths of the two INI-style settings files in one program folder and reads or writes
 * their keys. Both are named from header item 1 of the package: a ".original" file, which is
 * always named, and an update information file, which has no path when the item names no file.
 * SettingsFiles fixes both paths in its constructor, and each accessor then reads one fixed
 * section and key from one of them. Reads from the information file return their default without
 * touching disk when it has no path. ProgramSettings builds a fresh pair on each call from the
 * header item that SetSettingsSource stored, so that call must come first. Confirmation flags
 * check eight process-wide override bytes before they read the information file.
 */
#include "startup/settings.h"

#include "util/numbers.h"
#include "util/paths.h"
#include "util/services.h"
#include "util/sub.h"
#include "util/text.h"

namespace {

// Empty until SetSettingsSource runs. While it is empty, ProgramSettings has no information file,
// and its ".original" path is built from an empty base name.
std::string g_headerItem1;
// One byte per override, 1..8 at index 0..7. 255 means unset: Flag then reads its key.
std::array<unsigned char, 8> g_overrides{{255, 255, 255, 255, 255, 255, 255, 255}};

const char kOriginal[] = "OriginalSetup";
const char kNewSetup[] = "NewSetup";
const char kAutoInform[] = "AutoInform";

// The file-name part of header item 1, which may be a URL or a drive path.
std::string FileNameOf(const std::string& item) {
    // Trimmed first, so surrounding blanks are never part of the name.
    const std::string path = Trim(item);
    // Backslash, slash and colon all end a path part. For example "x:\\a\\b.inf" gives "b.inf",
    // and "x:b.inf" gives "b.inf" as well.
    const std::size_t cut = path.find_last_of("\\/:");
    // No separator means the whole item is the name. A trailing separator leaves an empty name.
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // "." and ".." are refused, so the information path never names the folder itself or its
    // parent.
    return name == "." || name == ".." ? std::string() : name;
}

// Built-in texts of the agent's [AutoUpdate] keys.
std::string AgentTextDefault(const std::string& key) {
    // The fallbacks AgentText uses when [AutoUpdate] of the ".original" file lacks the key.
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
    // A linear search on the exact key text, so case must match.
    for (const auto& d : kDefaults)
        if (key == d.key)
            return d.text;
    // An unknown key gets an empty fallback.
    return "";
}

} // namespace

SettingsFiles::SettingsFiles(const std::string& folder, const std::string& headerItem1) {
    const std::string dir = WithBackslash(folder, true);
    const std::string name = FileNameOf(headerItem1);
    // Built even when name is empty, so OriginalFile is never empty, unlike m_sInfo.
    m_sOriginal = dir + BaseName(name, true) + ".original";
    // An empty m_sInfo is the marker that Info and InfoInt test before any read.
    m_sInfo = name.empty() ? std::string() : dir + name;
}

std::string SettingsFiles::Original(const std::string& section, const std::string& key,
                                    const std::string& def) const {
    return ReadIniString(m_sOriginal, section, key, def);
}

std::int64_t SettingsFiles::OriginalInt(const std::string& section, const std::string& key,
                                        std::int64_t def) const {
    return ReadIniInt64(m_sOriginal, section, key, def);
}

std::string SettingsFiles::Info(const std::string& section, const std::string& key,
                                const std::string& def) const {
    // Without an information file the caller's default comes back unchanged.
    return m_sInfo.empty() ? def : ReadIniString(m_sInfo, section, key, def);
}

std::int64_t SettingsFiles::InfoInt(const std::string& section, const std::string& key,
                                    std::int64_t def) const {
    return m_sInfo.empty() ? def : ReadIniInt64(m_sInfo, section, key, def);
}

void SettingsFiles::WriteOriginal(const std::string& key, std::int64_t value) const {
    WriteIniInt64(m_sOriginal, kOriginal, key, value);
}

void SettingsFiles::WriteOriginalText(const std::string& key, const std::string& value) const {
    WriteIniString(m_sOriginal, kOriginal, key, value);
}

// Stores the raw seconds under key and a readable copy under "__" + key. For example,
// SetProbeSecondsLast writes "ProbeSecondsLast" and "__ProbeSecondsLast".
void SettingsFiles::WriteInstant(const std::string& key, std::int64_t seconds) const {
    WriteOriginal(key, seconds);
    WriteOriginalText("__" + key, ReadableInstant(seconds));
}

// Override 1 gives true, 0 or any other value except 255 gives false, and only 255 falls through
// to the file. An empty key with no override reads as false, which is the case for override 1.
bool SettingsFiles::Flag(int override, const std::string& key) const {
    const unsigned char o = Override(override);
    if (o != 255)
        return o == 1;
    // Defaults to "0" and compares the trimmed text, so a missing key is off and " 1 " is on.
    return !key.empty() && Trim(Info(kNewSetup, key, "0")) == "1";
}

void SetSettingsSource(const std::string& headerItem1) {
    // Only stored. Pairs built earlier by ProgramSettings keep the paths they were built with.
    g_headerItem1 = headerItem1;
}

SettingsFiles ProgramSettings() {
    // A new object on every call, so a later SetSettingsSource takes effect on the next call.
    return SettingsFiles(ProgramFolder(true), g_headerItem1);
}

std::string OriginalSettingsFile() {
    return ProgramSettings().OriginalFile();
}

std::string UpdateInfoFile() {
    return ProgramSettings().InfoFile();
}

std::string ReadableInstant(std::int64_t seconds) {
    // Divides by 86400 to pass whole and fractional days. For example, 129600 seconds becomes 1.5.
    return DayTimeStamp(" ", static_cast<double>(seconds) / 86400.0);
}

std::int64_t SettingsFiles::ProbeSecondsInterval() const {
    return OriginalInt(kOriginal, "ProbeSecondsInterval");
}
void SettingsFiles::SetProbeSecondsInterval(std::int64_t value) const {
    WriteOriginal("ProbeSecondsInterval", value);
}
std::int64_t SettingsFiles::ProbeSecondsLast() const {
    return OriginalInt(kOriginal, "ProbeSecondsLast");
}
void SettingsFiles::SetProbeSecondsLast(std::int64_t value) const {
    WriteInstant("ProbeSecondsLast", value);
}
std::int64_t SettingsFiles::ReAskSecondsInterval() const {
    return OriginalInt(kOriginal, "ReAskSecondsInterval");
}
void SettingsFiles::SetReAskSecondsInterval(std::int64_t value) const {
    WriteOriginal("ReAskSecondsInterval", value);
}
std::int64_t SettingsFiles::ReAskSecondsLast() const {
    return OriginalInt(kOriginal, "ReAskSecondsLast");
}
void SettingsFiles::SetReAskSecondsLast(std::int64_t value) const {
    WriteInstant("ReAskSecondsLast", value);
}
std::int64_t SettingsFiles::VersionOriginal() const {
    return OriginalInt(kOriginal, "VersionOriginal");
}
void SettingsFiles::SetVersionOriginal(std::int64_t value) const {
    WriteOriginal("VersionOriginal", value);
}
std::string SettingsFiles::OriginalStamp() const {
    return Original(kOriginal, "Stamp");
}
void SettingsFiles::SetOriginalStamp(const std::string& value) const {
    WriteOriginalText("Stamp", value);
}
std::string SettingsFiles::SignedStamp() const {
    return Original(kOriginal, "SignedStamp");
}
void SettingsFiles::SetSignedStamp(const std::string& value) const {
    WriteOriginalText("SignedStamp", value);
}
std::string SettingsFiles::RefusedInfo() const {
    return Original(kOriginal, "RefusedInfo");
}
void SettingsFiles::SetRefusedInfo(const std::string& value) const {
    WriteOriginalText("RefusedInfo", value);
}
std::string SettingsFiles::OriginalProgramName() const {
    return Original(kOriginal, "ProgramName");
}
void SettingsFiles::SetOriginalProgramName(const std::string& value) const {
    WriteOriginalText("ProgramName", value);
}
std::string SettingsFiles::TargetDir() const {
    return Original("Directories", "TargetDir");
}
std::string SettingsFiles::SharedDir() const {
    return Original("Directories", "SharedDir");
}
std::string SettingsFiles::AuxiliaryDir() const {
    return Original("Directories", "AuxiliaryDir");
}
std::string SettingsFiles::StartUpLink() const {
    return Original("UnInstall", "StartUpLink");
}
std::string SettingsFiles::CheckforNewUpdateLink() const {
    return Original("UnInstall", "CheckforNewUpdateLink");
}
std::string SettingsFiles::MsgBoxBtnText() const {
    // The seven button captions between '|' delimiters are the default when the key is missing.
    return Original("MsgBox", "BtnText", "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|");
}
std::string SettingsFiles::MsgBoxError() const {
    return Original("MsgBox", "Error", "Error");
}
std::string SettingsFiles::MsgBoxConfirm() const {
    return Original("MsgBox", "Confirm", "Confirm");
}
std::string SettingsFiles::MsgBoxAttention() const {
    return Original("MsgBox", "Attention", "Attention");
}
std::int64_t SettingsFiles::MsgBoxCharSet() const {
    return OriginalInt("MsgBox", "CharSet");
}
std::string SettingsFiles::MsgBoxFontName() const {
    return Original("MsgBox", "FontName", "Tahoma");
}
std::int64_t SettingsFiles::MsgBoxFontSize() const {
    // Falls back to 8 when the key is absent. CharSet above falls back to 0.
    return OriginalInt("MsgBox", "FontSize", 8);
}
std::string SettingsFiles::AutoUpdateText(const std::string& key, const std::string& def) const {
    return Original("AutoUpdate", key, def);
}
std::string SettingsFiles::AgentText(const std::string& key) const {
    // The file's text wins. The built-in table supplies the default, for example "File not Found!"
    // for "s4".
    return AutoUpdateText(key, AgentTextDefault(key));
}

std::string SettingsFiles::DownloadURL_UPDATE() const {
    return Info(kNewSetup, "DownloadURL_UPDATE");
}
std::string SettingsFiles::NameOfUpdateFile() const {
    return Info(kNewSetup, "NameOfUpdateFile");
}
std::int64_t SettingsFiles::SizeOfUpdateFile() const {
    return InfoInt(kNewSetup, "SizeOfUpdateFile");
}
std::string SettingsFiles::Sha256OfUpdateFile() const {
    return Info(kNewSetup, "Sha256OfUpdateFile");
}
bool SettingsFiles::RequestConfirmationBeforeDownload() const {
    return Flag(2, "RequestConfirmationBeforeDownload");
}
bool SettingsFiles::RequestConfirmationBeforeInstall() const {
    return Flag(3, "RequestConfirmationBeforeInstall");
}
bool SettingsFiles::BackgroundUpdate() const {
    return Flag(4, "BackgroundUpdate");
}
bool SettingsFiles::InformFinish() const {
    return Flag(5, "InformFinish");
}
bool SettingsFiles::RestartProcess() const {
    return Flag(6, "RestartProcess");
}
bool SettingsFiles::RequestConfirmationBeforeDownloadForce() const {
    return Flag(7, "RequestConfirmationBeforeDownloadForce");
}
bool SettingsFiles::RequestConfirmationBeforeInstallForce() const {
    return Flag(8, "RequestConfirmationBeforeInstallForce");
}
std::string SettingsFiles::ShutDownMethod() const {
    return Info(kNewSetup, "ShutDownMethod");
}
std::string SettingsFiles::RunningProcess() const {
    return Info(kNewSetup, "RunningProcess");
}
std::string SettingsFiles::InfoProgramName() const {
    return Info(kNewSetup, "ProgramName");
}
std::string SettingsFiles::ValidVersions() const {
    return Info(kNewSetup, "ValidVersions");
}
std::int64_t SettingsFiles::VersionNew() const {
    return InfoInt(kNewSetup, "VersionNew");
}
std::string SettingsFiles::InfoStamp() const {
    return Info(kNewSetup, "Stamp");
}
std::string SettingsFiles::InfoStampOf(const std::string& infoFile) {
    // Static: it reads the stamp of any information file it is given, not this pair's, and yields
    // "" when the key is missing.
    return ReadIniString(infoFile, kNewSetup, "Stamp", "");
}
bool SettingsFiles::RemoveStartUpShortcut() const {
    // Matched against "1" without Trim, unlike Flag and AutoInform.
    return Info(kNewSetup, "RemoveStartUpShortcut", "0") == "1";
}
bool SettingsFiles::RemoveCheckForNewUpdateShortcut() const {
    return Info(kNewSetup, "RemoveCheckForNewUpdateShortcut", "0") == "1";
}
bool SettingsFiles::AutoInform() const {
    // Read from section [General], not [NewSetup] or [AutoInform].
    return Trim(Info("General", "AutoInform")) == "1";
}
std::string SettingsFiles::DownloadURL_INFORM() const {
    return Info(kAutoInform, "DownloadURL_INFORM");
}
std::string SettingsFiles::NameOfInformFile() const {
    return Info(kAutoInform, "NameOfInformFile");
}
std::int64_t SettingsFiles::SizeOfInformFile() const {
    return InfoInt(kAutoInform, "SizeOfInformFile");
}
std::string SettingsFiles::Sha256OfInformFile() const {
    return Info(kAutoInform, "Sha256OfInformFile");
}
std::int64_t SettingsFiles::AutoInformW() const {
    // 360 when the information file or the key is missing. AutoInformH below behaves the same way.
    return InfoInt(kAutoInform, "AutoInformW", 360);
}
std::int64_t SettingsFiles::AutoInformH() const {
    return InfoInt(kAutoInform, "AutoInformH", 360);
}

unsigned char Override(int number) {
    // Numbers outside 1..8 read as 255, the unset value, so Flag goes on to the key.
    return number >= 1 && number <= 8 ? g_overrides[static_cast<std::size_t>(number - 1)] : 255;
}

void SetOverride(int number, unsigned char value) {
    // Numbers outside 1..8 are ignored without notice.
    if (number >= 1 && number <= 8)
        g_overrides[static_cast<std::size_t>(number - 1)] = value;
}

bool OverrideOne() {
    // True only for an explicit 1. Unset (255) counts as false here, because override 1 has no key
    // to fall back on.
    return Override(1) == 1;
}

std::string OverridesText() {
    // With all overrides unset this gives "|255|255|255|255|255|255|255|255|", the delimited form
    // that SetOverridesFromText accepts back.
    std::string text = "|";
    for (unsigned char o : g_overrides)
        text += std::to_string(o) + "|";
    return text;
}

void SetOverridesFromText(const std::string& text) {
    const std::string t = Trim(text);
    // Blank text leaves every override as it is.
    if (t.empty())
        return;
    // Given bare ("1|0|..."), the text gets its delimiters around it.
    const char first = t.front();
    // Treated as already delimited only when the text has at least two characters, starts and ends
    // with the same character, and does not start with a digit. "/1/0/" qualifies with '/' as the
    // delimiter, while "1|0|1" starts with a digit and gets wrapped.
    const bool delimited = t.size() > 1 && first == t.back() && !(first >= '0' && first <= '9');
    // Bare text is wrapped in '|', for example "1|0" becomes "|1|0|", and "5" becomes "|5|".
    const std::string list = delimited ? t : "|" + t + "|";
    for (int i = 0; i < 8; ++i) {
        // An item that is not a number parses as -1, which the range test below rejects.
        const std::int64_t v = ParseInt64(SUB::Field(list, i), -1);
        // Values outside 0..255, such as 256 or -1, leave that override unchanged.
        if (v >= 0 && v <= 255)
            g_overrides[static_cast<std::size_t>(i)] = static_cast<unsigned char>(v);
    }
}

void ResetOverrides() {
    // Back to all unset, the state at process start.
    g_overrides.fill(255);
}
