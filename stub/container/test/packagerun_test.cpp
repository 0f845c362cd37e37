// The package run with faked window, downloads and recorded boxes and
// programs: what is asked, what is started with which command line, which
// exit code ends the run and what is left behind.
#include "PackageWriter.h"
#include "TestFiles.h"
#include "container/PackageRun.h"
#include "container/TGFileInfo.h"
#include "sign/minisign.h"
#include "testhelper/doubles.h"
#include "util/text.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace container;
namespace fs = std::filesystem;

namespace {

// One object plays every service the run needs. It records what the run asks, starts, adds and
// removes, so each test can check the run's effects.
class FakeRun : public stubtest::ManualClock<RunServices> {
public:
    FakeRun() {
        programs.exitCode = 7;
        programs.pollsToEnd = 3;
    }

    // ExtractServices
    void Progress(int, int, int, int) override {}
    void Pump() override {
        // The pump count starts at 1, so the default of -1 never triggers a close request.
        if (++pumps == abortAtPump)
            aborted = true;
    }
    bool Aborted() override { return aborted; }
    void PrepareNextDisk(const std::string&, bool) override {}
    void Print(const std::string&) override {}
    // RunServices
    std::string Text(const std::string& sKey, const std::string& sDefault) override {
        // A key without a default comes back as "[key]", so tests can tell which text was used,
        // such as "[s3]".
        return sDefault.empty() ? "[" + sKey + "]" : sDefault;
    }
    void SetStatusText(const std::string&) override {}
    void ShowWindow() override { shown = true; }
    void HideWindow() override {}
    void ShowActivityBar() override {}
    double FreeSpace(const std::string&) override { return freeSpace; }
    std::string AlternativeFolder(double) override { return ""; }
    // Removal is recorded and done for real, so tests can check that the folder is gone.
    void RemoveFolder(const std::string& sFolder) override {
        removed.push_back(sFolder);
        fs::remove_all(sFolder);
    }
    bool ForcePrompt() override { return false; }
    void AddAtom(const std::string& sName) override { atoms.push_back(sName); }
    // With atomRemoved set, the atom is reported gone after the run, and the outcome's bAtomGone
    // depends on that.
    bool FindAtom(const std::string&) override { return !atomRemoved; }
    void DeleteAtom(const std::string&) override {}
    void NoteShortcuts() override {}
    void RemoveShortcuts() override { shortcutsRemoved = true; }
    bool WindowExists(const std::string&) override { return false; }
    std::string TempFolder() override { return temp; }
    std::string ErrorPageText(const std::string& sFile, const std::string& sContent,
                              const std::string&, const std::string& sDefault) override {
        // The page is read from the file when one is named, or else from the content. Text
        // starting with "<html>" counts as an error page.
        const std::string text = sFile.empty() ? sContent : ReadFile(sFile);
        return text.rfind("<html>", 0) == 0 ? "an error page" : sDefault;
    }

    // The command lines started.
    std::vector<std::string> Commands() const {
        std::vector<std::string> lines;
        for (const auto& start : programs.starts)
            lines.push_back(start.first);
        return lines;
    }
    // This reports whether the most recent start asked for a visible window.
    bool StartShown() const { return !programs.starts.empty() && programs.starts.back().second; }

    stubtest::RecordingBoxes boxes;       // answers Yes unless told otherwise
    stubtest::RecordingPrograms programs; // the main program ends with 7 at its third poll
    stubtest::RecordingDownloads downloads;
    // The user's close request: set from the start, at a pump of the
    // extraction, while the download question is open or during the transfer.
    bool aborted = false;
    int pumps = 0, abortAtPump = -1;
    bool abortInQuestion = false, abortInDownload = false;
    double freeSpace = 1e12;
    bool atomRemoved = true;
    std::string served;          // the file the server answers with; empty: 404
    std::string servedSignature; // the same for addresses ending in ".minisig"
    std::string temp;
    std::string sFolderSeen;
    bool shown = false, shortcutsRemoved = false;
    std::vector<std::string> removed, atoms, filesSeen;
};

class Run : public ::testing::Test {
protected:
    // The arguments include /SpanCdLvl=2, and the started command lines show it removed. The
    // folder watched at start is the extraction folder.
    Run() {
        WriteFile(m_Dir / "image.exe", std::string(2000, 'I'));
        WriteFile(m_Dir / "Setup.exe", "program");
        m_Fake.temp = m_Dir / "temp";
        fs::create_directories(m_Fake.temp);
        m_Facts.sFolder = m_Dir / "extract";
        m_Facts.sArguments = "/lang=en /SpanCdLvl=2";
        m_Facts.sThreadTag = "_77";
        m_Fake.sFolderSeen = m_Facts.sFolder;
    }

    // A package with a main program, written under name.
    std::string Package(const std::string& name, const std::string& token = "") {
        stubpack::BuildRequest request;
        request.sImage = m_Dir / "image.exe";
        stubpack::PackFile main;
        main.sSource = m_Dir / "Setup.exe";
        main.sName = "Setup.exe";
        main.bMain = true;
        main.sParams = "/S";
        request.files.push_back(main);
        if (!token.empty()) {
            request.bDownload = true;
            request.sDownloadToken = token;
        }
        std::vector<std::string> written;
        std::string error;
        EXPECT_TRUE(stubpack::BuildPackage(request, m_Dir / name, written, error)) << error;
        return m_Dir / name;
    }

    // The launcher holds no files. It names a remote Real.exe of 3 MB, and its flags decide
    // whether the user is asked and whether the file is fetched even when a local copy exists.
    std::string Launcher(const std::string& token, bool ask, bool always,
                         const std::vector<std::string>& keys = {}) {
        stubpack::BuildRequest request;
        request.updateKeys = keys;
        request.sImage = m_Dir / "image.exe";
        request.bDownload = true;
        request.sDownloadUrl = "http://127.0.0.1:9/files";
        request.sDownloadName = "Real.exe";
        request.sDownloadToken = token;
        request.nDownloadSize = 3 * 1048576;
        request.bAskDownload = ask;
        request.bAlwaysDownload = always;
        std::vector<std::string> written;
        std::string error;
        EXPECT_TRUE(stubpack::BuildPackage(request, m_Dir / "Launcher.exe", written, error))
            << error;
        return m_Dir / "Launcher.exe";
    }

    RunOutcome Start(const std::string& program) {
        m_Facts.sProgramPath = program;
        // A close request made while a question is open.
        m_Fake.boxes.onBox = [this](const std::string& box) {
            if (m_Fake.abortInQuestion && box.rfind("confirm: ", 0) == 0) {
                m_Fake.aborted = true;
                m_Fake.boxes.confirmAnswer = false;
            }
        };
        // What the main program sees beside itself while it runs.
        m_Fake.programs.onStart = [this](const std::string&) {
            if (!m_Fake.sFolderSeen.empty())
                for (const auto& entry : fs::directory_iterator(fs::path(m_Fake.sFolderSeen)))
                    m_Fake.filesSeen.push_back(entry.path().filename().string());
        };
        // The launcher's server: the real package and its signature, else a 404
        // page; a close request during the transfer stops it.
        const std::string url = "http://127.0.0.1:9/files/Real.exe";
        // The server's files are rebuilt on each start from served and servedSignature. These hold
        // file paths, and the path goes in as the address's entry.
        m_Fake.downloads.files.clear();
        if (!m_Fake.served.empty())
            m_Fake.downloads.files[url] = m_Fake.served;
        if (!m_Fake.servedSignature.empty())
            m_Fake.downloads.files[url + ".minisig"] = m_Fake.servedSignature;
        m_Fake.downloads.errorText = "404 page for " + url;
        // Returning false with an error text stands for a transfer stopped by the close request.
        m_Fake.downloads.onDownload = [this](const std::string&, std::string& error) {
            if (!m_Fake.abortInDownload)
                return true;
            m_Fake.aborted = true;
            error = "Download Aborted";
            return false;
        };
        // The run gets its package through a TGFileInfo read from the program path.
        return StartSetup(TGFileInfo(program), m_Facts, m_Fake, m_Fake.boxes, m_Fake.programs,
                          m_Fake.downloads);
    }

    ScratchFolder m_Dir;
    FakeRun m_Fake;
    RunFacts m_Facts;
};

TEST_F(Run, StartsTheMainProgramPassesItsExitCodeOnAndRemovesTheFolder) {
    RunOutcome outcome = Start(Package("Product.exe"));
    EXPECT_TRUE(outcome.bStarted);
    EXPECT_EQ(outcome.nExitCode, 7);
    EXPECT_TRUE(outcome.bAtomGone);
    EXPECT_TRUE(m_Fake.shortcutsRemoved);
    ASSERT_EQ(m_Fake.Commands().size(), 1u);
    std::string setup = WithBackslash(m_Facts.sFolder, true) + "Setup.exe";
    // The folder is quoted and ends with a separator. The user's /lang stays, /SpanCdLvl is gone,
    // and /S comes from the entry's parameters.
    EXPECT_EQ(m_Fake.Commands()[0], "\"" + setup + "\" /lang=en /S /TH_ID=_77 /OriginExe=\"" +
                                        m_Facts.sProgramPath + "\"");
    // The atom's name ends with the thread tag from the facts.
    EXPECT_EQ(m_Fake.atoms, std::vector<std::string>{"AutoUpdateAtomTokenByHarbix_77"});
    EXPECT_EQ(m_Fake.filesSeen, std::vector<std::string>{"Setup.exe"});
    EXPECT_TRUE(m_Fake.shown);
    EXPECT_TRUE(m_Fake.StartShown());
    EXPECT_TRUE(m_Fake.boxes.Texts("confirm").empty());
    // Once the program has ended, the extraction folder is removed.
    EXPECT_FALSE(fs::exists(m_Facts.sFolder));
}

TEST_F(Run, QuietRunsAskNothingAndStartHidden) {
    m_Facts.bHide = true;
    // In a hidden run no space question appears even with no free space reported.
    m_Fake.freeSpace = 0; // would ask in the foreground
    m_Fake.atomRemoved = false;
    RunOutcome outcome = Start(Package("Product.exe"));
    EXPECT_EQ(outcome.nExitCode, 7);
    EXPECT_TRUE(m_Fake.boxes.Texts("confirm").empty());
    EXPECT_FALSE(m_Fake.shown);
    EXPECT_FALSE(m_Fake.StartShown());
    // Because the atom is still present, bAtomGone stays false and the shortcuts are kept.
    EXPECT_FALSE(outcome.bAtomGone);
    EXPECT_FALSE(m_Fake.shortcutsRemoved);
}

TEST_F(Run, RunsThatStartNothingEndWithTheirOwnCode) {
    std::string package = Package("Product.exe");

    m_Fake.freeSpace = 0;
    m_Fake.boxes.confirmAnswer = false;
    RunOutcome declined = Start(package);
    EXPECT_EQ(declined.nExitCode, PKG_EXIT_SPACE_DECLINED);
    ASSERT_EQ(m_Fake.boxes.Texts("confirm").size(), 1u);
    // With no free space the shortage key s3 is used, and declining leaves no error box.
    EXPECT_EQ(m_Fake.boxes.Texts("confirm")[0].substr(0, 4), "[s3]");
    EXPECT_TRUE(m_Fake.boxes.Texts("error").empty());

    m_Fake.freeSpace = 1e12;
    m_Fake.programs.startWorks = false;
    RunOutcome notStarted = Start(package);
    EXPECT_FALSE(notStarted.bStarted);
    // When the program cannot be started, the run ends with its own exit code and bStarted stays
    // false.
    EXPECT_EQ(notStarted.nExitCode, PKG_EXIT_START_FAILED);

    // A damaged package: the check-sum box, its cause, and no start.
    std::string data = ReadFile(package);
    data.replace(data.size() - 74 + 16, 4, U32(5)); // a sum that cannot match
    WriteFile(m_Dir / "Broken.exe", data);
    m_Fake.programs.starts.clear();
    RunOutcome broken = Start(m_Dir / "Broken.exe");
    EXPECT_EQ(broken.nExitCode, PKG_EXIT_BAD_CHECKSUM);
    ASSERT_FALSE(m_Fake.boxes.Texts("error").empty());
    EXPECT_EQ(m_Fake.boxes.Texts("error").back().substr(0, 8), "Bad CRC!");
    EXPECT_TRUE(m_Fake.Commands().empty());
    // A bad checksum stops the run before the main program starts, and the extraction folder is
    // removed.
    EXPECT_FALSE(fs::exists(m_Facts.sFolder));
}

TEST_F(Run, DownloadModeFetchesChecksTheTokenAndRunsTheRealPackage) {
    std::string launcher = Launcher("tok-1", true, true);
    m_Fake.served = Package("Real-served.exe", "tok-1");
    RunOutcome outcome = Start(launcher);
    EXPECT_EQ(outcome.nExitCode, 7)
        << (m_Fake.boxes.Texts("error").empty() ? "" : m_Fake.boxes.Texts("error")[0]);
    // The address is the launcher's URL followed by the download name.
    EXPECT_EQ(m_Fake.downloads.urls, std::vector<std::string>{"http://127.0.0.1:9/files/Real.exe"});
    ASSERT_EQ(m_Fake.boxes.Texts("confirm").size(), 1u);
    EXPECT_EQ(m_Fake.boxes.Texts("confirm")[0], "[s11]"); // the size goes into the language's text
    EXPECT_EQ(m_Fake.Commands().size(), 1u);
    // Each confirm box is Yes by default, so the download goes ahead.
    EXPECT_FALSE(fs::exists(fs::path(m_Fake.temp) / "Real.exe")); // the download is deleted
    EXPECT_TRUE(m_Fake.boxes.Texts("error").empty());
}

TEST_F(Run, ALauncherWithKeysRunsOnlyARealPackageSignedWithOne) {
    sign::PublicKey pub, otherPub;
    sign::SecretKey sec, other;
    sign::GenerateKeyPair(pub, sec);
    sign::GenerateKeyPair(otherPub, other);
    // Two keys are listed and the package is signed with the second, so any listed key is
    // accepted.
    const std::string launcher = Launcher(
        "tok-1", false, true, {sign::PublicKeyBase64(otherPub), sign::PublicKeyBase64(pub)});
    const std::string real = Package("Real-served.exe", "tok-1");
    auto signWith = [&](const sign::SecretKey& key) {
        sign::Signature sig;
        std::string error;
        EXPECT_TRUE(sign::SignFile(real, key, "c", sig, error)) << error;
        WriteFile(real + ".minisig", sign::SignatureFileText(sig));
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int code;
        const char* box; // part of the error box, or "" for none
    } cases[] = {
        {"signed", [&] { signWith(sec); }, 7, ""},
        {"tampered after signing",
         [&] {
             signWith(sec);
             std::string data = ReadFile(real);
             // The image is 2000 bytes, so byte 2100 lies inside the container data that the
             // signature covers.
             data[2100] ^= 1;
             WriteFile(real, data);
         },
         PKG_EXIT_BAD_SIGNATURE, "signature verification failed"},
        {"no signature", [&] { fs::remove(real + ".minisig"); }, PKG_EXIT_BAD_SIGNATURE,
         "no signature (http://127.0.0.1:9/files/Real.exe.minisig)"},
        {"signed by an unknown key",
         [&] {
             sign::PublicKey strangerPub;
             sign::SecretKey stranger;
             sign::GenerateKeyPair(strangerPub, stranger);
             signWith(stranger);
         },
         PKG_EXIT_BAD_SIGNATURE, "which is not trusted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The package is rebuilt on each case because the tampering case changed it on disk.
        Package("Real-served.exe", "tok-1");
        c.arrange();
        // A fresh fake clears the boxes, starts and downloads from the last case. The temp folder
        // has to be set again after the reset.
        m_Fake = FakeRun();
        m_Fake.temp = m_Dir / "temp";
        m_Fake.served = real;
        // The signature is served only if one exists, so the "no signature" case gets no file at
        // its address.
        if (fs::exists(real + ".minisig"))
            m_Fake.servedSignature = real + ".minisig";
        RunOutcome outcome = Start(launcher);
        EXPECT_EQ(outcome.nExitCode, c.code);
        if (*c.box) {
            EXPECT_TRUE(m_Fake.Commands().empty());
            ASSERT_EQ(m_Fake.boxes.Texts("error").size(), 1u);
            EXPECT_EQ(m_Fake.boxes.Texts("error")[0].rfind(
                          "Bad Signature!<P><P>http://127.0.0.1:9/files/Real.exe", 0),
                      0u)
                << m_Fake.boxes.Texts("error")[0];
            EXPECT_NE(m_Fake.boxes.Texts("error")[0].find(c.box), std::string::npos)
                << m_Fake.boxes.Texts("error")[0];
        } else {
            EXPECT_EQ(m_Fake.Commands().size(), 1u);
            EXPECT_TRUE(m_Fake.boxes.Texts("error").empty()) << m_Fake.boxes.Texts("error")[0];
        }
        // Neither the package nor its signature stays.
        EXPECT_TRUE(fs::is_empty(m_Fake.temp));
    }
}

TEST_F(Run, DownloadFailuresShowTheirCauseAndStartNothing) {
    struct Case {
        const char* what;
        std::function<void(FakeRun&)> arrange;
        int code;
        const char* box; // start of the error box, or "" for none
    } cases[] = {
        {"declined", [](FakeRun& f) { f.boxes.confirmAnswer = false; }, PKG_EXIT_DOWNLOAD_DECLINED,
         ""},
        {"no connection",
         [](FakeRun& f) {
             f.downloads.connected = false;
             f.downloads.connectError = "offline";
         },
         PKG_EXIT_NO_CONNECTION,
         "No valid Internet Connection.<p>Can not Download File!<P><P>offline"},
        {"404", [](FakeRun& f) { f.served.clear(); }, PKG_EXIT_DOWNLOAD_FAILED,
         "404 page for http://"},
        {"other token", [](FakeRun&) {}, PKG_EXIT_BAD_TOKEN, "Bad Secret Token!"},
        {"error page", [&](FakeRun& f) { f.served = m_Dir / "page.html"; },
         PKG_EXIT_DOWNLOAD_FAILED, "an error page"},
    };
    std::string launcher = Launcher("tok-1", true, true);
    std::string other = Package("Other.exe", "tok-2");
    WriteFile(m_Dir / "page.html", "<html>not found</html>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Fake = FakeRun();
        m_Fake.temp = m_Dir / "temp";
        m_Fake.served = other;
        c.arrange(m_Fake);
        RunOutcome outcome = Start(launcher);
        EXPECT_EQ(outcome.nExitCode, c.code);
        EXPECT_FALSE(outcome.bStarted);
        EXPECT_TRUE(m_Fake.Commands().empty());
        if (*c.box) {
            ASSERT_EQ(m_Fake.boxes.Texts("error").size(), 1u);
            EXPECT_EQ(m_Fake.boxes.Texts("error")[0].substr(0, std::strlen(c.box)), c.box);
        } else {
            EXPECT_TRUE(m_Fake.boxes.Texts("error").empty());
        }
        EXPECT_TRUE(fs::is_empty(m_Fake.temp));
    }
}

TEST_F(Run, ACloseRequestCancelsTheRunWhereverItComes) {
    const std::string package = Package("Product.exe", "tok");
    struct Case {
        const char* what;
        bool launcher;
        std::function<void(FakeRun&)> arrange;
        // The number of questions asked before the close request comes in.
        std::size_t questions; // asked before the close request
    };
    const Case cases[] = {
        {"before the first tick", false, [](FakeRun& f) { f.aborted = true; }, 0},
        {"during the extraction", false, [](FakeRun& f) { f.abortAtPump = 2; }, 1},
        {"at the download question", true, [](FakeRun& f) { f.abortInQuestion = true; }, 1},
        {"during the download", true, [](FakeRun& f) { f.abortInDownload = true; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Fake = FakeRun();
        m_Fake.temp = m_Dir / "temp";
        m_Fake.served = package;
        m_Fake.freeSpace = 0; // a space question would be due
        c.arrange(m_Fake);
        // The launcher is rebuilt for each case that uses it.
        const RunOutcome outcome = Start(c.launcher ? Launcher("tok", true, true) : package);
        EXPECT_EQ(outcome.nExitCode, PKG_EXIT_CANCELLED);
        EXPECT_FALSE(outcome.bStarted);
        EXPECT_TRUE(m_Fake.Commands().empty());
        EXPECT_TRUE(m_Fake.boxes.Texts("error").empty()) << m_Fake.boxes.Texts("error")[0];
        // A cancelled run still removes its extraction folder and leaves temp empty.
        EXPECT_FALSE(fs::exists(m_Facts.sFolder));
        EXPECT_TRUE(fs::is_empty(m_Fake.temp));
        EXPECT_EQ(m_Fake.boxes.Texts("confirm").size(), c.questions);
    }
}

TEST_F(Run, APackageBesideTheLauncherIsUsedWithoutDownload) {
    // When download is not forced, a Real.exe beside the launcher is used. The ask flag then never
    // matters, because no transfer happens.
    std::string launcher = Launcher("tok-1", true, false);
    fs::copy_file(Package("Real-local.exe", "tok-1"), m_Dir / "Real.exe");
    RunOutcome outcome = Start(launcher);
    EXPECT_EQ(outcome.nExitCode, 7);
    EXPECT_TRUE(m_Fake.downloads.urls.empty());
    EXPECT_TRUE(m_Fake.boxes.Texts("confirm").empty());
    EXPECT_TRUE(fs::exists(m_Dir / "Real.exe")); // not ours to delete
}

} // namespace
