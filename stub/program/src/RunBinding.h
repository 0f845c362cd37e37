// The package run bound to this process: its start-up window, its work
// folders, the settings, atoms and the language of the running package; and
// the run's boxes and downloads. The whole-run tests bind it as the program
// does, with a window of 0 (nothing to show) and work folders of their own.
#ifndef STUB_PROGRAM_RUNBINDING_H
#define STUB_PROGRAM_RUNBINDING_H

#include "DialogBoxes.h"
#include "HttpDownloads.h"
#include "container/PackageRun.h"
#include "container/TGFileInfo.h"
#include "platform/types.h"
#include "util/waits.h"

#include <string>

class WorkFolders;

class ProgramRunServices : public PumpingClock<container::RunServices> {
public:
    // self is the running program's container; window the start-up window
    // (0 for none: nothing is shown); folders make and remove the run's
    // folders: only the ones they made are removed.
    ProgramRunServices(const container::TGFileInfo& self, plat::WindowHandle window,
                       WorkFolders& folders);

    void Progress(int nMode, int nMax, int nPos, int nStep) override;
    void Pump() override;
    void PrepareNextDisk(const std::string& sPath, bool bEject) override;
    void Print(const std::string& sLine) override;
    bool Aborted() override;

    std::string Text(const std::string& sKey, const std::string& sDefault) override;
    void SetStatusText(const std::string& sText) override;
    void ShowWindow() override;
    void HideWindow() override;
    void ShowActivityBar() override;
    double FreeSpace(const std::string& sFolder) override;
    std::string AlternativeFolder(double nNeeded) override;
    void RemoveFolder(const std::string& sFolder) override;
    bool ForcePrompt() override;
    void AddAtom(const std::string& sName) override;
    bool FindAtom(const std::string& sName) override;
    void DeleteAtom(const std::string& sName) override;
    void NoteShortcuts() override;
    void RemoveShortcuts() override;
    bool WindowExists(const std::string& sClass) override;
    std::string TempFolder() override;
    std::string ErrorPageText(const std::string& sFile, const std::string& sContent,
                              const std::string& sUrl, const std::string& sDefault) override;

private:
    const container::TGFileInfo& m_Self;
    plat::WindowHandle m_Window;
    WorkFolders& m_Folders;
    std::string m_sAlternative;
    std::string m_sStartUpLink;
    std::string m_sUpdateLink;
};

// The run's boxes: the dialogs with the package's button texts ("BtnText")
// and character set.
DialogBoxes PackageBoxes(const container::TGFileInfo& self);

// The run's downloads: owned by window, whose bar shows them (0: none).
HttpDownloads RunDownloads(plat::WindowHandle window);

// "_" and the calling thread's id: the run's tag, from the UI thread.
std::string ThreadTag();

#endif
