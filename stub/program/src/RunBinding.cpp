/*
 * Binds the package run to this process. Window hooks act only when the start-up window is
 * nonzero. Folder removal is handed to WorkFolders, and only for the alternative folder or the
 * extraction folder. Shortcut paths are noted from the settings and removed later if the settings
 * then ask for it. Free functions build the run's boxes, downloads and thread tag.
 */
#include "RunBinding.h"

#include "container/FileOutput.h"
#include "dialogs/Progress.h"
#include "language/LanguageTable.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/identity.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/window.h"
#include "startup/folders.h"
#include "startup/mainwindow.h"
#include "startup/settings.h"
#include "update/HttpDownload.h"
#include "util/debug.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/services.h"

ProgramRunServices::ProgramRunServices(const container::TGFileInfo& self, plat::WindowHandle window,
                                       WorkFolders& folders)
    : m_Self(self), m_Window(window), m_Folders(folders) {}

// Without a window there is nothing to show: the window's own state (the
// activity bar's position) stays as it is.
void ProgramRunServices::Progress(int nMode, int nMax, int nPos, int nStep) {
    // Forwards the report with id 0 and empty text.
    if (m_Window != 0)
        ProgressCallback(nMode, 0, nMax, nPos, nStep, "");
}

void ProgramRunServices::Pump() {
    plat::pump_messages();
}

void ProgramRunServices::PrepareNextDisk(const std::string& sPath, bool bEject) {
    SetAutoPlayCancel(true);
    if (bEject)
        EjectCD(sPath); // only a CD drive's medium
}

void ProgramRunServices::Print(const std::string& sLine) {
    DebugLine(sLine);
}

bool ProgramRunServices::Aborted() {
    return AbortRequested();
}

std::string ProgramRunServices::Text(const std::string& sKey, const std::string& sDefault) {
    return sDefault.empty() ? language::LanguageString(m_Self.LanguageBlock(), sKey)
                            : m_Self.LanguageString(sKey, sDefault);
}

void ProgramRunServices::SetStatusText(const std::string& sText) {
    if (m_Window != 0)
        ::SetStatusText(sText, m_Self.FontName(), m_Self.Charset(), m_Self.FontSize());
}

void ProgramRunServices::ShowWindow() {
    if (m_Window != 0)
        plat::show_window(m_Window, plat::SHOW_SHOW);
}

void ProgramRunServices::HideWindow() {
    if (m_Window != 0)
        plat::show_window(m_Window, plat::SHOW_HIDE);
}

void ProgramRunServices::ShowActivityBar() {
    if (m_Window != 0)
        ::ShowActivityBar();
}

double ProgramRunServices::FreeSpace(const std::string& sFolder) {
    return FreeDiskSpace(sFolder);
}

std::string ProgramRunServices::AlternativeFolder(double) {
    // The needed size is ignored. The answer is remembered so RemoveFolder can recognise it, and
    // it is empty when there is no alternative drive.
    m_sAlternative = m_Folders.AlternativeTempDrive() ? m_Folders.Alternative() : "";
    return m_sAlternative;
}

void ProgramRunServices::RemoveFolder(const std::string& sFolder) {
    // The emptiness check stops an empty path from matching when no alternative was given. Folders
    // that are neither alternative nor extraction are left in place.
    if (!m_sAlternative.empty() && sFolder == m_sAlternative)
        m_Folders.RemoveAlternative();
    else if (m_Folders.IsExtraction(sFolder))
        m_Folders.RemoveExtraction();
}

bool ProgramRunServices::ForcePrompt() {
    return ReadRegistryValue("HKEY_CURRENT_USER\\Software\\Vendrel\\Harbix\\SpanDisk",
                             "ForcePrompt", "0") == "1";
}

void ProgramRunServices::AddAtom(const std::string& sName) {
    // Unlike the platform binding, the atom number is not kept: DeleteAtom finds it by name.
    plat::global_add_atom(sName);
}

bool ProgramRunServices::FindAtom(const std::string& sName) {
    return plat::global_find_atom(sName) != 0;
}

void ProgramRunServices::DeleteAtom(const std::string& sName) {
    std::uint16_t atom = plat::global_find_atom(sName);
    if (atom != 0)
        plat::global_delete_atom(atom);
}

void ProgramRunServices::NoteShortcuts() {
    // The link paths are read at this point, so the links removed later are the ones noted here.
    const SettingsFiles settings = ProgramSettings();
    m_sStartUpLink = settings.StartUpLink();
    m_sUpdateLink = settings.CheckforNewUpdateLink();
}

void ProgramRunServices::RemoveShortcuts() {
    const SettingsFiles settings = ProgramSettings();
    // The settings are read again at removal time. Each link goes only if its flag is set, its
    // path was noted and FileSizeOrNone finds the file (a size of 0 or more).
    if (settings.RemoveStartUpShortcut() && !m_sStartUpLink.empty() &&
        FileSizeOrNone(m_sStartUpLink) >= 0)
        plat::remove_file(m_sStartUpLink, false);
    if (settings.RemoveCheckForNewUpdateShortcut() && !m_sUpdateLink.empty() &&
        FileSizeOrNone(m_sUpdateLink) >= 0)
        plat::remove_file(m_sUpdateLink, false);
}

bool ProgramRunServices::WindowExists(const std::string& sClass) {
    return plat::find_window(sClass) != 0;
}

std::string ProgramRunServices::TempFolder() {
    return ::TempFolder(false);
}

std::string ProgramRunServices::ErrorPageText(const std::string& sFile, const std::string& sContent,
                                              const std::string& sUrl,
                                              const std::string& sDefault) {
    return Http404Text(sFile, sContent, sUrl, sDefault);
}

DialogBoxes PackageBoxes(const container::TGFileInfo& self) {
    // self is captured by reference, so the container must outlive the boxes. The look is read at
    // each box.
    return DialogBoxes([&self] {
        return BoxLook{language::LanguageString(self.LanguageBlock(), "BtnText"), self.Charset()};
    });
}

std::string ThreadTag() {
    // For example, thread id 1234 gives "_1234".
    return "_" + std::to_string(plat::current_thread_id());
}

HttpDownloads RunDownloads(plat::WindowHandle window) {
    // The owner is always window. Progress is forwarded only for a nonzero window, as in Progress
    // above.
    return HttpDownloads([window] { return window; },
                         [window](int kind, std::uintptr_t, std::int64_t maximum,
                                  std::int64_t position, std::int64_t step, const std::string&) {
                             if (window != 0)
                                 ProgressCallback(kind, 0, maximum, position, step, "");
                         });
}
