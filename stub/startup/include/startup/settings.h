// Stub's two settings files beside the program: the ".original" file of the
// installed package and the update information file the agent downloads,
// one typed view of both; the eight transient overrides of the agent's
// confirmation settings.
#ifndef STUB_STARTUP_SETTINGS_H
#define STUB_STARTUP_SETTINGS_H

#include <array>
#include <cstdint>
#include <string>

// The two settings files of one program folder, both named by header item 1
// of the package: "<base name>.original" (every extension dropped) and the
// update information file under its own file name. The running program has
// one pair (ProgramSettings()); the update agent holds the pair of its folder.
// Every key the program and the agent read or write has its accessor here,
// with its default, and nowhere else.
class SettingsFiles {
public:
    SettingsFiles(const std::string& folder, const std::string& headerItem1);

    const std::string& OriginalFile() const { return m_sOriginal; }
    // Empty when header item 1 names no file.
    const std::string& InfoFile() const { return m_sInfo; }

    // ---- ".original": [OriginalSetup] ----
    std::int64_t ProbeSecondsInterval() const;
    void SetProbeSecondsInterval(std::int64_t value) const;
    std::int64_t ProbeSecondsLast() const;
    // Also writes the readable copy "__ProbeSecondsLast".
    void SetProbeSecondsLast(std::int64_t value) const;
    std::int64_t ReAskSecondsInterval() const;
    void SetReAskSecondsInterval(std::int64_t value) const;
    std::int64_t ReAskSecondsLast() const;
    // Also writes the readable copy "__ReAskSecondsLast".
    void SetReAskSecondsLast(std::int64_t value) const;
    std::int64_t VersionOriginal() const;
    void SetVersionOriginal(std::int64_t value) const;
    // The stamps are the packager's texts, compared as they stand.
    std::string OriginalStamp() const;
    void SetOriginalStamp(const std::string& value) const;
    std::string OriginalProgramName() const;
    void SetOriginalProgramName(const std::string& value) const;
    // The Stamp of the newest signed INFO file accepted: an older one is an
    // old offer replayed.
    std::string SignedStamp() const;
    void SetSignedStamp(const std::string& value) const;
    // SHA-256 of the last INFO file refused for its signature, so that the
    // same file is refused without a box at the next probes.
    std::string RefusedInfo() const;
    void SetRefusedInfo(const std::string& value) const;
    // [Directories]
    std::string TargetDir() const;
    std::string SharedDir() const;
    std::string AuxiliaryDir() const;
    // [UnInstall]
    std::string StartUpLink() const;
    std::string CheckforNewUpdateLink() const;
    // [MsgBox]
    std::string MsgBoxBtnText() const;
    std::string MsgBoxError() const;
    std::string MsgBoxConfirm() const;
    std::string MsgBoxAttention() const;
    std::int64_t MsgBoxCharSet() const;
    std::string MsgBoxFontName() const;
    std::int64_t MsgBoxFontSize() const;
    // [AutoUpdate]: the agent's own texts; AgentText gives the built-in
    // default of the keys that have one.
    std::string AutoUpdateText(const std::string& key, const std::string& def) const;
    std::string AgentText(const std::string& key) const;

    // ---- The update information file ----
    std::string DownloadURL_UPDATE() const;
    std::string NameOfUpdateFile() const;
    std::int64_t SizeOfUpdateFile() const;
    std::string Sha256OfUpdateFile() const;
    bool RequestConfirmationBeforeDownload() const;      // override 2
    bool RequestConfirmationBeforeInstall() const;       // override 3
    bool BackgroundUpdate() const;                       // override 4
    bool InformFinish() const;                           // override 5
    bool RestartProcess() const;                         // override 6
    bool RequestConfirmationBeforeDownloadForce() const; // override 7
    bool RequestConfirmationBeforeInstallForce() const;  // override 8
    std::string ShutDownMethod() const;
    std::string RunningProcess() const;
    std::string InfoProgramName() const;
    std::string ValidVersions() const;
    std::int64_t VersionNew() const;
    std::string InfoStamp() const;
    // The Stamp of an information file not yet in place (the one fetched).
    static std::string InfoStampOf(const std::string& infoFile);
    bool RemoveStartUpShortcut() const;
    bool RemoveCheckForNewUpdateShortcut() const;
    // The offer is a notice (INFORM file) instead of an update.
    bool AutoInform() const;
    std::string DownloadURL_INFORM() const;
    std::string NameOfInformFile() const;
    std::int64_t SizeOfInformFile() const;
    std::string Sha256OfInformFile() const;
    std::int64_t AutoInformW() const;
    std::int64_t AutoInformH() const;

    // Any value by section and key, for what has no accessor of its own.
    std::string Original(const std::string& section, const std::string& key,
                         const std::string& def = "") const;
    std::string Info(const std::string& section, const std::string& key,
                     const std::string& def = "") const;

private:
    std::int64_t OriginalInt(const std::string& section, const std::string& key,
                             std::int64_t def = 0) const;
    std::int64_t InfoInt(const std::string& section, const std::string& key,
                         std::int64_t def = 0) const;
    void WriteOriginal(const std::string& key, std::int64_t value) const;
    void WriteOriginalText(const std::string& key, const std::string& value) const;
    // An instant in seconds, with its readable copy "__" + key.
    void WriteInstant(const std::string& key, std::int64_t seconds) const;
    // A confirmation flag of [NewSetup]: its override when that is not 255,
    // else the key ("1" on).
    bool Flag(int override, const std::string& key) const;

    std::string m_sOriginal;
    std::string m_sInfo;
};

// Header item 1 of the running program's container names both files; set
// once at start.
void SetSettingsSource(const std::string& headerItem1);
// The settings files beside the running program.
SettingsFiles ProgramSettings();
// The program folder + header item 1's base name + ".original".
std::string OriginalSettingsFile();
// The program folder + header item 1's file name.
std::string UpdateInfoFile();

// "dd-MMM-yyyy HH:NN:SS" of an instant in seconds since 1899-12-30.
std::string ReadableInstant(std::int64_t seconds);

// Overrides 1..8: 255 (the start value) means "read the key", 1 true, any
// other value false. Override 1 has no key.
unsigned char Override(int number);
void SetOverride(int number, unsigned char value);
bool OverrideOne();
// "|o1|o2|...|o8|".
std::string OverridesText();
// From the "/TRANSIENTx=" text: a separated list of eight numbers (with or
// without its delimiters); an item that is not a number 0..255 keeps its
// override.
void SetOverridesFromText(const std::string& text);
void ResetOverrides();

#endif
