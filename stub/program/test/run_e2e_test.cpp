// Whole package runs against the system: real files, a recording main
// program started as a process, real downloads from loopback HTTP servers.
// Only the start-up window is left out (no window, thread tag given).
#include "../../update/test/LoopbackServer.h"
#include "RunFixture.h"
#include "platform/settings.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace container;
namespace fs = std::filesystem;

namespace {

// Each test packs record.sh as the main program, runs the package through the fixture's Start and
// reads back what the script wrote. The environment variables set here are cleared in the
// destructor, so they do not carry over into later tests.
class RunE2E : public RunFixture {
protected:
    // The script writes each argument on its own line, then "--", then its own modification time
    // as YYYYMMDDHHMMSS, then the names in its folder, and exits with 7. Exit code 7 therefore
    // shows that the main program itself ran to its end.
    RunE2E() {
        // The recording main program: its arguments, its folder's files, its exit code.
        WriteFile(m_Dir / "record.sh",
                  "#!/bin/sh\n"
                  "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --;\n"
                  "  date -r \"$0\" +%Y%m%d%H%M%S; ls \"$(dirname \"$0\")\"; } > \"" +
                      m_Dir / "record.txt" +
                      "\"\n"
                      "exit 7\n");
        // Every test starts with an empty answers file of its own instead of whatever file an
        // earlier test left in STUB_ANSWERS.
        Answers("");
    }
    ~RunE2E() override {
        // STUB_REGISTRY is set only by the ForcePrompt test, but both are cleared here so no later
        // test sees either path.
        unsetenv("STUB_ANSWERS");
        unsetenv("STUB_REGISTRY");
    }

    // The answers of the boxes to come, one a line (a fresh file: the boxes
    // read on where they stopped in the previous one).
    void Answers(const std::string& lines) {
        // The counter gives each call a new name: the constructor makes answers-1.txt and a test's
        // first call makes answers-2.txt. Reusing one name would let a box resume partway through
        // the older answers.
        std::string path = m_Dir / ("answers-" + std::to_string(++m_nAnswers) + ".txt");
        WriteFile(path, lines);
        setenv("STUB_ANSWERS", path.c_str(), 1);
    }

    // The DOS stamp passed here is what the script's date line must show after unpacking, which
    // proves that the stamp is carried onto the extracted main program.
    stubpack::BuildRequest Request() {
        return RunFixture::Request(m_Dir / "record.sh", "Setup.sh",
                                   stubpack::DosStamp(2020, 2, 29, 23, 59, 58));
    }

    int m_nAnswers = 0;
};

TEST_F(RunE2E, UnpacksStartsTheMainProgramAndCleansUp) {
    Build(Request(), m_Dir / "Product.exe");
    m_Facts.sArguments = "/lang=en /OriginExe=/first/copy.exe";
    RunOutcome outcome = Start(m_Dir / "Product.exe");
    EXPECT_TRUE(outcome.bStarted);
    EXPECT_EQ(outcome.nExitCode, 7);
    // "/OriginExe=" is passed on once, as given.
    // The main program carries its stamp and sees the other files beside it.
    EXPECT_EQ(Record(), "/lang=en\n/OriginExe=/first/copy.exe\n/S\n/TH_ID=_4242\n--\n"
                        "20200229235958\nSetup.sh\ndata.txt\n");
    // The unpack folder is gone once the main program has exited.
    EXPECT_FALSE(fs::exists(m_Facts.sFolder));
}

TEST_F(RunE2E, SpannedPackageFromItsFirstDiskLosesTheSpanSwitches) {
    stubpack::BuildRequest request = Request();
    WriteFile(m_Dir / "big.bin", RandomBytes(50000, 5));
    stubpack::PackFile big;
    big.sSource = m_Dir / "big.bin";
    big.sName = "big.bin";
    request.files.push_back(big);
    // Packing 50000 bytes into 30000-byte pieces needs at least two pieces, which the ASSERT below
    // checks before anything relies on it.
    request.nPieceSize = 30000;
    request.nBlockSize = 8192;
    std::vector<std::string> pieces = Build(request, m_Dir / "Product.exe");
    ASSERT_GE(pieces.size(), 2u);
    m_Facts.sFirstDisk = pieces[0];
    m_Facts.sArguments = "/SpanCdLvl=2 /lang=en /SpanDiskFName1=" + pieces[0];
    // The package is started from a path other than the first piece, while m_Facts.sFirstDisk
    // still names pieces[0].
    RunOutcome outcome = Start(m_Dir / "copy-of-first-disk.exe");
    EXPECT_EQ(outcome.nExitCode, 7);
    std::string record = Record();
    EXPECT_EQ(record.find("Span"), std::string::npos) << record;
    // The /Span switches are removed, and /OriginExe= is added after the package's own /S and
    // /TH_ID.
    EXPECT_NE(record.find("/lang=en\n/S\n/TH_ID=_4242\n/OriginExe="), std::string::npos) << record;
    EXPECT_NE(record.find("big.bin"), std::string::npos);
}

TEST_F(RunE2E, ForcePromptAsksForTheSecondDiskEvenWhenItIsThere) {
    // Points the registry at a file in the test folder, so the ForcePrompt value written below
    // stays inside this test.
    setenv("STUB_REGISTRY", (m_Dir / "registry.ini").c_str(), 1);
    plat::RegValue one;
    one.type = plat::REG_TYPE_SZ;
    one.data = "1";
    ASSERT_TRUE(plat::registry_write(plat::REG_ROOT_CURRENT_USER,
                                     "Software\\Vendrel\\Harbix\\SpanDisk", "ForcePrompt", one));
    stubpack::BuildRequest request = Request();
    WriteFile(m_Dir / "big.bin", RandomBytes(40000, 6));
    stubpack::PackFile big;
    big.sSource = m_Dir / "big.bin";
    big.sName = "big.bin";
    request.files.push_back(big);
    request.nPieceSize = 30000;
    request.nBlockSize = 8192;
    std::vector<std::string> pieces = Build(request, m_Dir / "Product.exe");
    // Packing 40000 bytes into 30000-byte pieces gives exactly two pieces, so a second disk exists
    // and the prompt is still asked for it.
    ASSERT_EQ(pieces.size(), 2u);

    Answers("O\n"); // OK: the disk is there
    EXPECT_EQ(Start(pieces[0]).nExitCode, 7);
    // The record is removed so that the cancelled run below has to be the one that fails to
    // recreate it.
    fs::remove(m_Dir / "record.txt");
    Answers("C\n");
    // Cancelling at the disk prompt stops the run before the main program starts, and the folder
    // is still removed.
    EXPECT_EQ(Start(pieces[0]).nExitCode, PKG_EXIT_DISK_CANCELLED);
    EXPECT_FALSE(fs::exists(m_Dir / "record.txt"));
    EXPECT_FALSE(fs::exists(m_Facts.sFolder));
}

TEST_F(RunE2E, RefusedPackagesStartNothingAndLeaveNothing) {
    // A stream name that climbs out of the folder.
    std::string image(300, 'I');
    std::string stream = "|../escape.sh|0|" + std::string(1, '\0') + "x";
    // The block is the stream text prefixed with its length negated into a 32-bit value.
    std::string blocks =
        U32(static_cast<std::uint32_t>(-static_cast<std::int32_t>(stream.size()))) + stream;
    std::string trailer(74, '\0');
    trailer[0] = 1;
    trailer[1] = 2;
    trailer.replace(4, 4, U32(300));
    trailer.replace(8, 4, U32(1));
    trailer.replace(12, 4, U32(0x4A3B2C1D));
    trailer.replace(16, 4, U32(1234));
    trailer.replace(70, 4, U32(74));
    WriteFile(m_Dir / "Evil.exe", image + U32(0) + U32(0) + blocks + trailer);
    RunOutcome evil = Start(m_Dir / "Evil.exe");
    EXPECT_EQ(evil.nExitCode, PKG_EXIT_UNSAFE_NAME);
    // The refusal writes nothing into m_Dir, where the "../" in the stream name would have led.
    EXPECT_FALSE(fs::exists(m_Dir / "escape.sh"));

    // The space question answered No.
    Answers("N\n");
    stubpack::BuildRequest request = Request();
    request.nOptions = 0x01; // always show the notice about the temporary drive
    Build(request, m_Dir / "Noticed.exe");
    // Answering No to the notice ends the run before the main program starts, with its own exit
    // code.
    EXPECT_EQ(Start(m_Dir / "Noticed.exe").nExitCode, PKG_EXIT_SPACE_DECLINED);

    EXPECT_FALSE(fs::exists(m_Dir / "record.txt"));
    EXPECT_FALSE(fs::exists(m_Facts.sFolder));
}

TEST_F(RunE2E, DownloadModeFetchesTheRealPackage) {
    fs::create_directories(m_Dir / "www");
    stubpack::BuildRequest real = Request();
    real.bDownload = true;
    real.sDownloadToken = "secret-7";
    // Two packages differ only in their token. A launcher built with "secret-7" should accept
    // Real.exe and refuse Other.exe.
    Build(real, m_Dir / "www/Real.exe");
    real.sDownloadToken = "other";
    Build(real, m_Dir / "www/Other.exe");
    LoopbackServer server;
    ASSERT_GT(server.Port(), 0);
    std::string files = server.Url("/file" + (m_Dir / "www"));

    // Each call rebuilds Launcher.exe over the previous one. The launcher always downloads, and
    // ask decides whether it first asks the question that the answers file replies to.
    auto launcher = [&](const std::string& url, const std::string& name, bool ask) {
        stubpack::BuildRequest request;
        request.sImage = m_Dir / "image.exe";
        request.bDownload = true;
        request.sDownloadUrl = url;
        request.sDownloadName = name;
        request.sDownloadToken = "secret-7";
        request.nDownloadSize = 1048576;
        request.bAlwaysDownload = true;
        request.bAskDownload = ask;
        Build(request, m_Dir / "Launcher.exe");
        return m_Dir / "Launcher.exe";
    };
    Answers("Y\n");
    RunOutcome fetched = Start(launcher(files, "Real.exe", true));
    EXPECT_EQ(fetched.nExitCode, 7);
    EXPECT_NE(Record().find("/S\n/TH_ID=_4242"), std::string::npos);
    // Removed so that each failing case below proves on its own that no record was written.
    fs::remove(m_Dir / "record.txt");

    struct Case {
        const char* what;
        std::string url, name;
        const char* answers;
        int code;
    } cases[] = {
        {"declined", files, "Real.exe", "N\n", PKG_EXIT_DOWNLOAD_DECLINED},
        {"other token", files, "Other.exe", "Y\n", PKG_EXIT_BAD_TOKEN},
        {"404 page", files, "Missing.exe", "Y\n", PKG_EXIT_DOWNLOAD_FAILED},
        {"short transfer", server.Url("/short"), "5000", "Y\n", PKG_EXIT_DOWNLOAD_FAILED},
        {"error status", server.Url("/status"), "500", "Y\n", PKG_EXIT_DOWNLOAD_FAILED},
    };
    // Every case must fail before the main program starts: bStarted is false, no record exists and
    // no unpack folder is left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answers(c.answers);
        RunOutcome outcome = Start(launcher(c.url, c.name, true));
        EXPECT_EQ(outcome.nExitCode, c.code);
        EXPECT_FALSE(outcome.bStarted);
        EXPECT_FALSE(fs::exists(m_Dir / "record.txt"));
        EXPECT_FALSE(fs::exists(m_Facts.sFolder));
    }
}

} // namespace
