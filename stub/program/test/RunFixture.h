// The common ground of the whole-run tests: a scratch folder with a small
// image, a package of a recording main program and a data file, and a run
// of StartSetup bound as the program binds it, with a fixed thread tag, work
// folders in the scratch folder and a runtime folder of its own for the
// run's shared atom. Each platform's tests bring their own recording program.
#ifndef STUB_CONTAINER_TEST_RUNFIXTURE_H
#define STUB_CONTAINER_TEST_RUNFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../container/test/TestFiles.h"
#include "PackageWriter.h"
#include "RunBinding.h"
#include "runtime_fixture.h"
#include "startup/folders.h"
#include "util/programs.h"

class RunFixture : public stubtest::RuntimeFolderTest {
protected:
    RunFixture() {
        WriteFile(m_Dir / "image.exe", std::string(4000, 'I'));
        WriteFile(m_Dir / "data.txt", "data");
        // No other drive is looked at for room.
        m_Folders.bases.clear();
        m_Facts.sArguments = "/lang=en";
        m_Facts.sThreadTag = "_4242";
        m_Facts.pSaveErrors = &m_nSaveErrors;
    }

    // The main program (started with "/S") and "data.txt".
    stubpack::BuildRequest Request(const std::string& mainSource, const std::string& mainName,
                                   std::uint32_t mainStamp) {
        stubpack::BuildRequest request;
        request.sImage = m_Dir / "image.exe";
        stubpack::PackFile main;
        main.sSource = mainSource;
        main.sName = mainName;
        main.bMain = true;
        main.sParams = "/S";
        main.nStamp = mainStamp;
        stubpack::PackFile data;
        data.sSource = m_Dir / "data.txt";
        data.sName = "data.txt";
        request.files = {main, data};
        return request;
    }

    std::vector<std::string> Build(const stubpack::BuildRequest& request, const std::string& out) {
        std::vector<std::string> written;
        std::string error;
        EXPECT_TRUE(stubpack::BuildPackage(request, out, written, error)) << error;
        return written;
    }

    // Each run in a fresh extraction folder, as the program's runs are.
    container::RunOutcome Start(const std::string& program) {
        m_Facts.sProgramPath = program;
        m_Facts.sFolder = m_Folders.Extraction();
        container::TGFileInfo self(program);
        ProgramRunServices services(self, 0, m_Folders);
        DialogBoxes boxes = PackageBoxes(self);
        SystemPrograms programs;
        HttpDownloads downloads = RunDownloads(0);
        return container::StartSetup(self, m_Facts, services, boxes, programs, downloads);
    }

    // What the recording main program wrote.
    std::string Record() const { return ReadFile(m_Dir / "record.txt"); }

    ScratchFolder m_Dir;
    WorkFolders m_Folders{m_Dir / "temp", m_Dir / "image.exe"};
    container::RunFacts m_Facts;
    unsigned m_nSaveErrors = 0;
};

#endif
