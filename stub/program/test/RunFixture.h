// The common ground of the whole-run tests: a scratch folder with a small
// image, a package of a recording main program and a data file, and a run
// of StartSetup with a fixed thread tag, and a runtime folder of its own for
// the run's shared atom. Each platform's tests bring their own recording
// program.
#ifndef STUB_CONTAINER_TEST_RUNFIXTURE_H
#define STUB_CONTAINER_TEST_RUNFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackageWriter.h"
#include "PlatformRun.h"
#include "../../container/test/TestFiles.h"
#include "runtime_fixture.h"

class TestRunServices : public container::PlatformRunServices {
public:
    using PlatformRunServices::PlatformRunServices;
    std::string ThreadTag() override { return "_4242"; }
};

class RunFixture : public stubtest::RuntimeFolderTest {
protected:
    RunFixture() {
        WriteFile(m_Dir / "image.exe", std::string(4000, 'I'));
        WriteFile(m_Dir / "data.txt", "data");
        m_Facts.sFolder = m_Dir / "extract";
        m_Facts.sArguments = "/lang=en";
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

    container::RunOutcome Start(const std::string& program) {
        m_Facts.sProgramPath = program;
        container::TGFileInfo self(program);
        TestRunServices services(self, 0);
        return container::StartSetup(self, m_Facts, services);
    }

    // What the recording main program wrote.
    std::string Record() const { return ReadFile(m_Dir / "record.txt"); }

    ScratchFolder m_Dir;
    container::RunFacts m_Facts;
    unsigned m_nSaveErrors = 0;
};

#endif
