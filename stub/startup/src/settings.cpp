#include "startup/settings.h"

#include "util/numbers.h"
#include "util/paths.h"
#include "util/services.h"
#include "util/sub.h"
#include "util/text.h"

namespace {

std::string g_headerItem1;
std::array<unsigned char, 8> g_overrides{{255, 255, 255, 255, 255, 255, 255, 255}};

const char kOriginal[] = "OriginalSetup";
const char kNewSetup[] = "NewSetup";
const char kAutoInform[] = "AutoInform";

// The file-name part of header item 1, which may be a URL or a drive path.
std::string FileNameOf(const std::string& item) {
    const std::string path = Trim(item);
    const std::size_t cut = path.find_last_of("\\/:");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    return name == "." || name == ".." ? std::string() : name;
}

std::string OriginalString(const char* section, const char* key, const std::string& def = "") {
    return ProgramSettings().Original(section, key, def);
}

std::int64_t OriginalInt(const char* section, const char* key, std::int64_t def = 0) {
    return ProgramSettings().OriginalInt(section, key, def);
}

std::string InfoString(const char* section, const char* key) {
    return ProgramSettings().Info(section, key);
}

std::int64_t InfoInt(const char* section, const char* key, std::int64_t def = 0) {
    return ProgramSettings().InfoInt(section, key, def);
}

bool Flag(int override, const char* key) {
    return ProgramSettings().Flag(override, key);
}

} // namespace

SettingsFiles::SettingsFiles(const std::string& folder, const std::string& headerItem1) {
    const std::string dir = WithBackslash(folder, true);
    const std::string name = FileNameOf(headerItem1);
    m_sOriginal = dir + BaseName(name, true) + ".original";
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

void SettingsFiles::WriteInstant(const std::string& key, std::int64_t seconds) const {
    WriteOriginal(key, seconds);
    WriteOriginalText("__" + key, ReadableInstant(seconds));
}

bool SettingsFiles::Flag(int override, const std::string& key) const {
    const unsigned char o = Override(override);
    if (o != 255)
        return o == 1;
    return !key.empty() && Trim(Info(kNewSetup, key, "0")) == "1";
}

void SetSettingsSource(const std::string& headerItem1) {
    g_headerItem1 = headerItem1;
}

SettingsFiles ProgramSettings() {
    return SettingsFiles(ProgramFolder(true), g_headerItem1);
}

std::string OriginalSettingsFile() {
    return ProgramSettings().OriginalFile();
}

std::string UpdateInfoFile() {
    return ProgramSettings().InfoFile();
}

std::string ReadableInstant(std::int64_t seconds) {
    return DayTimeStamp(" ", static_cast<double>(seconds) / 86400.0);
}

std::int64_t ProbeSecondsInterval() {
    return OriginalInt(kOriginal, "ProbeSecondsInterval");
}
void SetProbeSecondsInterval(std::int64_t value) {
    ProgramSettings().WriteOriginal("ProbeSecondsInterval", value);
}
std::int64_t ProbeSecondsLast() {
    return OriginalInt(kOriginal, "ProbeSecondsLast");
}
void SetProbeSecondsLast(std::int64_t value) {
    ProgramSettings().WriteInstant("ProbeSecondsLast", value);
}
std::int64_t ReAskSecondsInterval() {
    return OriginalInt(kOriginal, "ReAskSecondsInterval");
}
void SetReAskSecondsInterval(std::int64_t value) {
    ProgramSettings().WriteOriginal("ReAskSecondsInterval", value);
}
std::int64_t ReAskSecondsLast() {
    return OriginalInt(kOriginal, "ReAskSecondsLast");
}
void SetReAskSecondsLast(std::int64_t value) {
    ProgramSettings().WriteInstant("ReAskSecondsLast", value);
}
std::int64_t VersionOriginal() {
    return OriginalInt(kOriginal, "VersionOriginal");
}
void SetVersionOriginal(std::int64_t value) {
    ProgramSettings().WriteOriginal("VersionOriginal", value);
}
std::string OriginalStamp() {
    return OriginalString(kOriginal, "Stamp");
}
void SetOriginalStamp(const std::string& value) {
    ProgramSettings().WriteOriginalText("Stamp", value);
}
std::string OriginalProgramName() {
    return OriginalString(kOriginal, "ProgramName");
}
void SetOriginalProgramName(const std::string& value) {
    ProgramSettings().WriteOriginalText("ProgramName", value);
}
std::string TargetDir() {
    return OriginalString("Directories", "TargetDir");
}
std::string SharedDir() {
    return OriginalString("Directories", "SharedDir");
}
std::string AuxiliaryDir() {
    return OriginalString("Directories", "AuxiliaryDir");
}
std::string StartUpLink() {
    return OriginalString("UnInstall", "StartUpLink");
}
std::string CheckforNewUpdateLink() {
    return OriginalString("UnInstall", "CheckforNewUpdateLink");
}
std::string MsgBoxBtnText() {
    return OriginalString("MsgBox", "BtnText", "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|");
}
std::string MsgBoxError() {
    return OriginalString("MsgBox", "Error", "Error");
}
std::string MsgBoxConfirm() {
    return OriginalString("MsgBox", "Confirm", "Confirm");
}
std::string MsgBoxAttention() {
    return OriginalString("MsgBox", "Attention", "Attention");
}
std::int64_t MsgBoxCharSet() {
    return OriginalInt("MsgBox", "CharSet");
}
std::string MsgBoxFontName() {
    return OriginalString("MsgBox", "FontName", "Tahoma");
}
std::int64_t MsgBoxFontSize() {
    return OriginalInt("MsgBox", "FontSize", 8);
}
std::string AutoUpdateText(const std::string& key, const std::string& def) {
    return ProgramSettings().Original("AutoUpdate", key, def);
}

std::string DownloadURL_UPDATE() {
    return InfoString(kNewSetup, "DownloadURL_UPDATE");
}
std::string NameOfUpdateFile() {
    return InfoString(kNewSetup, "NameOfUpdateFile");
}
std::int64_t SizeOfUpdateFile() {
    return InfoInt(kNewSetup, "SizeOfUpdateFile");
}
bool RequestConfirmationBeforeDownload() {
    return Flag(2, "RequestConfirmationBeforeDownload");
}
bool RequestConfirmationBeforeInstall() {
    return Flag(3, "RequestConfirmationBeforeInstall");
}
bool BackgroundUpdate() {
    return Flag(4, "BackgroundUpdate");
}
bool InformFinish() {
    return Flag(5, "InformFinish");
}
bool RestartProcess() {
    return Flag(6, "RestartProcess");
}
bool RequestConfirmationBeforeDownloadForce() {
    return Flag(7, "RequestConfirmationBeforeDownloadForce");
}
bool RequestConfirmationBeforeInstallForce() {
    return Flag(8, "RequestConfirmationBeforeInstallForce");
}
std::string ShutDownMethod() {
    return InfoString(kNewSetup, "ShutDownMethod");
}
std::string RunningProcess() {
    return InfoString(kNewSetup, "RunningProcess");
}
std::string InfoProgramName() {
    return InfoString(kNewSetup, "ProgramName");
}
std::string ValidVersions() {
    return InfoString(kNewSetup, "ValidVersions");
}
std::int64_t VersionNew() {
    return InfoInt(kNewSetup, "VersionNew");
}
std::string InfoStamp() {
    return InfoString(kNewSetup, "Stamp");
}
bool RemoveStartUpShortcut() {
    return ProgramSettings().Info(kNewSetup, "RemoveStartUpShortcut", "0") == "1";
}
bool RemoveCheckForNewUpdateShortcut() {
    return ProgramSettings().Info(kNewSetup, "RemoveCheckForNewUpdateShortcut", "0") == "1";
}
bool AutoInform() {
    return InfoInt("General", "AutoInform", 0) == 1;
}
std::string DownloadURL_INFORM() {
    return InfoString(kAutoInform, "DownloadURL_INFORM");
}
std::string NameOfInformFile() {
    return InfoString(kAutoInform, "NameOfInformFile");
}
std::int64_t SizeOfInformFile() {
    return InfoInt(kAutoInform, "SizeOfInformFile");
}
std::int64_t AutoInformW() {
    return InfoInt(kAutoInform, "AutoInformW", 360);
}
std::int64_t AutoInformH() {
    return InfoInt(kAutoInform, "AutoInformH", 360);
}

unsigned char Override(int number) {
    return number >= 1 && number <= 8 ? g_overrides[static_cast<std::size_t>(number - 1)] : 255;
}

void SetOverride(int number, unsigned char value) {
    if (number >= 1 && number <= 8)
        g_overrides[static_cast<std::size_t>(number - 1)] = value;
}

bool OverrideOne() {
    return Override(1) == 1;
}

std::string OverridesText() {
    std::string text = "|";
    for (unsigned char o : g_overrides)
        text += std::to_string(o) + "|";
    return text;
}

void SetOverridesFromText(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty())
        return;
    // Given bare ("1|0|..."), the text gets its delimiters around it.
    const char first = t.front();
    const bool delimited = t.size() > 1 && first == t.back() && !(first >= '0' && first <= '9');
    const std::string list = delimited ? t : "|" + t + "|";
    for (int i = 0; i < 8; ++i) {
        const std::int64_t v = ParseInt64(SUB::Field(list, i), -1);
        if (v >= 0 && v <= 255)
            g_overrides[static_cast<std::size_t>(i)] = static_cast<unsigned char>(v);
    }
}

void ResetOverrides() {
    g_overrides.fill(255);
}
