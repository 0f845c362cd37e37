// The update agent end to end: INFO, UPDATE and INFORM files served by the
// loopback HTTP server (or copied from a test-mode folder), real stubpack
// packages as updates, and a host that records every box, report, install
// and started command line instead of showing or running them.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "LoopbackServer.h"
#include "PackageWriter.h"
#include "TrustedCertificate.h"
#include "container/TGFileInfo.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "sign/minisign.h"
#include "startup/agent_settings.h"
#include "testhelper/doubles.h"
#include "update/AutoUpdate.h"
#include "update/HttpDownload.h"
#include "update/Sha256.h"
#include "util/downloads.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/processes.h"
#include "util/programs.h"
#include "util/services.h"
#include "util/text.h"
#include "util/waits.h"

using namespace au;

namespace {

const char* const kToken = "family-42";
const char* const kTestSubkey = "Software\\Vendrel\\Harbix\\AutoUpdate";

// Every service of the agent, recorded; downloads and remote sizes are real.
struct Recorder : AgentWindow, Downloads, UpdateInstaller {
    std::vector<std::pair<int, int>> reports;
    stubtest::RecordingBoxes boxes;
    stubtest::ManualWaits waits;
    stubtest::RecordingPrograms programs;
    std::vector<InstallRequest> installs;
    std::vector<std::string> installedDigests; // SHA-256 of the package at install time
    bool installResult = true;
    std::vector<std::string> logs;
    std::vector<std::string> downloads;
    std::vector<InformRequest> informs;
    std::vector<std::pair<int, std::int64_t>> progress;
    int endAgent = 0;
    int quits = 0;

    AgentServices Services() {
        AgentServices s;
        s.window = this;
        s.boxes = &boxes;
        s.waits = &waits;
        s.programs = &programs;
        s.source = this;
        s.installer = this;
        return s;
    }

    // AgentWindow
    void Report(int c, int v) override { reports.emplace_back(c, v); }
    void Log(const std::string& l) override { logs.push_back(l); }
    void Trace(const std::string&) override {}
    void Show(bool) override {}
    void Status(const std::string&) override {}
    void Progress(int mode, std::int64_t max) override { progress.emplace_back(mode, max); }
    bool Inform(const InformRequest& r) override {
        informs.push_back(r);
        return true;
    }
    void PostQuit() override { ++quits; }
    void End() override { ++endAgent; }
    // Downloads
    bool Download(const std::string& url, const std::string& target, std::string& error,
                  std::string& content) override {
        downloads.push_back(url);
        return HTTP_DownloadFile_Incremental(0, url, target, error, nullptr, content);
    }
    std::int64_t RemoteSize(const std::string& url) override { return HTTP_GetFileSize(url); }
    bool Connected(std::string&) override { return true; }
    // UpdateInstaller
    bool Install(const InstallRequest& r) override {
        installs.push_back(r);
        std::string hex;
        FileSha256(r.package, hex);
        installedDigests.push_back(hex);
        return installResult;
    }
    std::string ProductPath(const std::string& path, const std::string&, const std::string&,
                            const std::string&) override {
        return path;
    }

    bool Logged(const std::string& line) const {
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }
};

void Registry(const std::string& name, const std::string& value) {
    plat::RegValue v;
    v.type = plat::REG_TYPE_SZ;
    v.data = value + std::string(1, '\0');
    plat::registry_write(plat::REG_ROOT_CURRENT_USER, kTestSubkey, name, v);
}

class AgentCycle : public ::testing::Test {
public:
    void SetUp() override {
        static std::atomic<int> serial{0};
        // The server reads the files by their Unix path; under Wine the same
        // folder is reached through drive Z:.
        m_sUnixRoot = "/tmp/stub-agent-test-" + std::to_string(plat::process_id()) + "-" +
                      std::to_string(serial++);
#ifdef _WIN32
        m_sRoot = "Z:" + m_sUnixRoot;
#else
        m_sRoot = m_sUnixRoot;
        setenv("STUB_REGISTRY", (m_sRoot + "/registry.ini").c_str(), 1);
#endif
        if (!m_pServer)
            m_pServer = MakeServer();
        m_sAgent = m_sRoot + "/agent";
        m_sServer = m_sRoot + "/server";
        std::filesystem::create_directories(m_sAgent);
        std::filesystem::create_directories(m_sServer);
        ASSERT_GT(Server().Port(), 0);
        m_sBaseUrl = Server().Url("/file" + m_sUnixRoot + "/server");

        WriteOrig("OriginalSetup", "ProbeSecondsInterval", "0");
        WriteOrig("OriginalSetup", "VersionOriginal", "4");
        WriteOrig("OriginalSetup", "Stamp", "S1");
        WriteOrig("OriginalSetup", "ProgramName", "Product");
        WriteOrig("AutoUpdate", "s16", "PROG_NAME is up to date.");
        WriteOrig("AutoUpdate", "s17", " Start it again?");

        BuildUpdate(kToken);
        WriteInfo("NewSetup", "DownloadURL_UPDATE", m_sBaseUrl);
        WriteInfo("NewSetup", "NameOfUpdateFile", "update.pkg");
        WriteInfo("NewSetup", "VersionNew", "5");
        WriteInfo("NewSetup", "Stamp", "S2");
        WriteInfo("NewSetup", "ProgramName", "Product");
        WriteInfo("NewSetup", "RunningProcess", m_sRoot + "/product/app.exe");
        WriteInfo("NewSetup", "ShutDownMethod", "Using WM_CLOSE");
        WriteInfo("NewSetup", "RestartProcess", "1");
    }

    void TearDown() override {
        ResetOverrides();
        for (const char* name : {"TestMode", "TestModeDate", "TestModeURL"})
            plat::registry_delete_value(plat::REG_ROOT_CURRENT_USER, kTestSubkey, name);
        std::error_code ec;
        std::filesystem::remove_all(m_sRoot, ec);
#ifndef _WIN32
        unsetenv("STUB_REGISTRY");
#endif
    }

    // The UPDATE package on the server, with its size and digest in the INFO
    // file.
    void BuildUpdate(const std::string& token) {
        std::ofstream(m_sRoot + "/image.bin", std::ios::binary) << std::string(3000, 'I');
        std::ofstream(m_sRoot + "/app.exe", std::ios::binary) << "new program";
        stubpack::BuildRequest r;
        r.sImage = m_sRoot + "/image.bin";
        stubpack::PackFile f;
        f.sSource = m_sRoot + "/app.exe";
        f.sName = "app.exe";
        f.bMain = true;
        r.files.push_back(f);
        r.languages.push_back({"English", {"Title=Update"}});
        r.sUpdateUrl = m_sBaseUrl;
        r.sInfoName = "product.ini";
        r.sAgentName = "agent.exe";
        r.sPackageToken = token;
        std::vector<std::string> written;
        std::string error;
        ASSERT_TRUE(stubpack::BuildPackage(r, UpdateOnServer(), written, error)) << error;
        std::string hex;
        ASSERT_TRUE(FileSha256(UpdateOnServer(), hex));
        m_sUpdateDigest = hex;
        WriteInfo("NewSetup", "SizeOfUpdateFile", std::to_string(FileSizeOrNone(UpdateOnServer())));
        WriteInfo("NewSetup", "Sha256OfUpdateFile", hex);
    }

    std::string UpdateOnServer() const {
        return m_sServer + "/update.pkg";
    }
    std::string OrigPath() const {
        return m_sAgent + "/product.original";
    }
    std::string InfoOnServer() const {
        return m_sServer + "/product.ini";
    }

    void WriteOrig(const std::string& s, const std::string& k, const std::string& v) {
        WriteIniString(OrigPath(), s, k, v);
    }
    void WriteInfo(const std::string& s, const std::string& k, const std::string& v) {
        WriteIniString(InfoOnServer(), s, k, v);
    }
    std::string Orig(const std::string& k) {
        return ReadIniString(OrigPath(), "OriginalSetup", k, "");
    }

    AgentConfig Config() const {
        AgentConfig c;
        c.folder = m_sAgent;
        c.infoUrl = m_sBaseUrl;
        c.infoName = "product.ini";
        c.agentName = "agent.exe";
        c.packageToken = kToken;
        return c;
    }

    // One tick that probes at once.
    void Probe(UpdateAgent& agent) {
        state.nCountdown = 0;
        state.bProbePermission = true;
        state.bUpdateRequest = true;
        agent.Tick();
    }

    // An agent command as another process sends it.
    void Command(plat::WParam code, plat::LParam value = 0) {
        RunAgentCommand(state, ProcessAgentSettings(), code, value);
    }

    std::string ServerLog() {
        std::string error, content;
        HTTP_DownloadFile_Incremental(0, Server().Url("/log"), "", error, nullptr, content);
        return content;
    }

    virtual std::unique_ptr<LoopbackServer> MakeServer() {
        return std::make_unique<LoopbackServer>();
    }
    LoopbackServer& Server() {
        return *m_pServer;
    }

    std::unique_ptr<LoopbackServer> m_pServer;
    std::string m_sUnixRoot, m_sRoot, m_sAgent, m_sServer, m_sBaseUrl, m_sUpdateDigest;
    AgentState state;
    Recorder rec;
};

TEST_F(AgentCycle, FullUpdateInstallsRestartsTheProductAndTheAgent) {
    rec.programs.running = true;
    // The agent's own package names the INFO file, the agent and the token.
    AgentConfig config = AgentConfigOf(container::TGFileInfo(UpdateOnServer()), m_sAgent);
    EXPECT_EQ(config.infoUrl, m_sBaseUrl);
    EXPECT_EQ(config.infoName, "product.ini");
    EXPECT_EQ(config.agentName, "agent.exe");
    EXPECT_EQ(config.packageToken, kToken);
    UpdateAgent agent(config, state, rec.Services());
    const std::int64_t before = NowSeconds();
    Probe(agent);

    EXPECT_TRUE(rec.Logged("GetOkToPerformAU = 6 - OK"));
    const std::vector<std::pair<int, int>> reports{{40, 1}, {40, 2}, {41, 1},
                                                   {41, 2}, {42, 1}, {42, 2}};
    EXPECT_EQ(rec.reports, reports);
    EXPECT_EQ(rec.programs.ended, "close");

    ASSERT_EQ(rec.installs.size(), 1u);
    const InstallRequest& r = rec.installs[0];
    EXPECT_EQ(LocalFileName(r.package), "update.pkg");
    EXPECT_EQ(rec.installedDigests[0], m_sUpdateDigest); // the whole package was there
    EXPECT_EQ(r.agentName, "agent.exe");
    EXPECT_TRUE(r.foreground);
    EXPECT_EQ(r.arguments, "/OriginalInfoFile=\"" + agent.InfoPath() + "\"");
    EXPECT_FALSE(std::filesystem::exists(r.package)); // deleted after the install

    EXPECT_EQ(Orig("VersionOriginal"), "5");
    EXPECT_EQ(Orig("Stamp"), "S2");
    for (const char* key : {"ProbeSecondsLast", "ReAskSecondsLast"}) {
        std::int64_t t = ParseInt64(Orig(key), 0);
        EXPECT_GE(t, before - 1) << key;
        EXPECT_LE(t, NowSeconds() + 1) << key;
        EXPECT_FALSE(Orig(std::string("__") + key).empty()) << key;
    }

    ASSERT_EQ(rec.programs.starts.size(), 2u);
    EXPECT_EQ(rec.programs.starts[0].first, "\"" + m_sRoot + "/product/app.exe\"");
    EXPECT_TRUE(rec.programs.starts[0].second);
    EXPECT_EQ(rec.programs.starts[1].first,
              "\"" + JoinLocal(m_sAgent, "agent.exe") +
                  "\" /_ZZ=99 /WAIT=10 /TRANSIENT=|255|255|255|255|255|255|"
                  "255|255|");
    EXPECT_FALSE(rec.programs.starts[1].second);
    EXPECT_EQ(rec.endAgent, 1);
    EXPECT_TRUE(rec.boxes.shown.empty()); // InformFinish off, background cycle
    // The INFO file the agent judged is kept beside it.
    EXPECT_EQ(ReadIniString(agent.InfoPath(), "NewSetup", "Stamp", ""), "S2");
}

TEST_F(AgentCycle, RefusedOffersRunNothing) {
    struct Case {
        const char* what;
        std::function<void(AgentCycle&)> change;
        const char* logged;  // decision line, or empty
        const char* boxPart; // error box, or empty
        bool answered;       // a refused file answers the offer: its stamp is recorded
    } cases[] = {
        {"same stamp", [](AgentCycle& t) { t.WriteInfo("NewSetup", "Stamp", "S1"); },
         "GetOkToPerformAU = 2 - Too early for retesting", "", false},
        {"version not higher", [](AgentCycle& t) { t.WriteInfo("NewSetup", "VersionNew", "4"); },
         "GetOkToPerformAU = 3 - New version is not higher then old version", "", false},
        {"valid versions",
         [](AgentCycle& t) {
             t.WriteOrig("OriginalSetup", "VersionOriginal", "34");
             t.WriteInfo("NewSetup", "VersionNew", "40");
             t.WriteInfo("NewSetup", "ValidVersions", "3,4");
         },
         "GetOkToPerformAU = 4 - \"Valid for version\" mismatch", "", false},
        {"size",
         [](AgentCycle& t) {
             t.WriteInfo("NewSetup", "SizeOfUpdateFile",
                         std::to_string(FileSizeOrNone(t.UpdateOnServer()) + 100));
         },
         "GetOkToPerformAU = 5 - Download file size error", "", false},
        {"token", [](AgentCycle& t) { t.BuildUpdate("another-family"); },
         "GetOkToPerformAU = 6 - OK", "Bad Secret Token!", true},
        {"digest",
         [](AgentCycle& t) {
             t.WriteInfo("NewSetup", "Sha256OfUpdateFile", Sha256Hex("something else"));
         },
         "GetOkToPerformAU = 6 - OK", "SHA-256", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        rec = Recorder();
        state = AgentState();
        c.change(*this);
        UpdateAgent agent(Config(), state, rec.Services());
        Probe(agent);
        EXPECT_TRUE(rec.Logged(c.logged));
        EXPECT_TRUE(rec.installs.empty());
        EXPECT_TRUE(rec.programs.starts.empty());
        EXPECT_EQ(rec.endAgent, 0);
        EXPECT_FALSE(std::filesystem::exists(m_sAgent + "/update.pkg"));
        // Nothing was installed; a bad file is not fetched again for the same
        // stamp, an offer that was never acted on stays open.
        EXPECT_EQ(Orig("Stamp"), c.answered ? "S2" : "S1");
        EXPECT_EQ(rec.Logged("Offer S2: refused"), c.answered);
        EXPECT_NE(Orig("VersionOriginal"), "5");
        if (*c.boxPart)
            EXPECT_TRUE(rec.boxes.Contains(c.boxPart))
                << (rec.boxes.shown.empty() ? "" : rec.boxes.shown[0]);
        else
            EXPECT_TRUE(rec.boxes.shown.empty());
        EXPECT_FALSE(Orig("ProbeSecondsLast").empty());
    }
}

TEST_F(AgentCycle, FailedUpdateIsOfferedAgainAndReAskReopensAProcessedOffer) {
    rec.installResult = false; // the installer did not confirm
    UpdateAgent agent(Config(), state, rec.Services());
    Probe(agent);
    ASSERT_EQ(rec.installs.size(), 1u);
    EXPECT_EQ(Orig("VersionOriginal"), "4");
    EXPECT_EQ(Orig("Stamp"), "S1");
    EXPECT_EQ(rec.endAgent, 0);

    rec.installResult = true;
    Probe(agent);
    ASSERT_EQ(rec.installs.size(), 2u);
    EXPECT_EQ(Orig("Stamp"), "S2");

    // Same stamp again: too early, until the re-ask time has passed.
    WriteOrig("OriginalSetup", "VersionOriginal", "4");
    Probe(agent);
    EXPECT_TRUE(rec.Logged("GetOkToPerformAU = 2 - Too early for retesting"));
    EXPECT_EQ(rec.installs.size(), 2u);
    WriteOrig("OriginalSetup", "ReAskSecondsInterval", "10");
    WriteOrig("OriginalSetup", "ReAskSecondsLast", std::to_string(NowSeconds() - 11));
    Probe(agent);
    EXPECT_EQ(rec.installs.size(), 3u);
}

TEST_F(AgentCycle, DeclinedOfferComesBackOnlyWithANewStampOrWhenReAskIsDue) {
    WriteOrig("OriginalSetup", "ReAskSecondsInterval", "3600");
    WriteInfo("NewSetup", "RequestConfirmationBeforeDownload", "1");
    WriteInfo("NewSetup", "RequestConfirmationBeforeInstall", "1");
    // Transfers of the UPDATE file (the size check and the connection probes
    // come with another agent name).
    const std::string updatePath = "HTTP_Connect_3 /file" + m_sUnixRoot + "/server/update.pkg";
    auto updateRequests = [&] {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = ServerLog().find(updatePath, at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    struct Case {
        const char* what;
        std::deque<bool> answers;
        std::size_t requests; // after the declined offer
    } cases[] = {
        {"download question", {false}, 0},
        {"install question", {true, false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec = Recorder();
        state = AgentState();
        WriteOrig("OriginalSetup", "Stamp", "S1");
        WriteOrig("OriginalSetup", "ReAskSecondsLast", "0");
        WriteInfo("NewSetup", "Stamp", "S2");
        std::string error, content;
        HTTP_DownloadFile_Incremental(0, Server().Url("/clear"), "", error, nullptr, content);
        UpdateAgent agent(Config(), state, rec.Services());
        rec.boxes.answers = c.answers;
        const std::int64_t before = NowSeconds();
        Probe(agent);
        ASSERT_EQ(rec.boxes.shown.size(), c.answers.size());
        // The package leaves the question's texts empty: a sentence stands in.
        EXPECT_EQ(rec.boxes.shown[0],
                  "confirm: A new version of Product is available. Download it now?");
        EXPECT_TRUE(rec.Logged("Offer S2: declined"));
        EXPECT_TRUE(rec.installs.empty());
        EXPECT_FALSE(std::filesystem::exists(m_sAgent + "/update.pkg"));
        EXPECT_EQ(Orig("Stamp"), "S2");
        EXPECT_GE(ParseInt64(Orig("ReAskSecondsLast"), 0), before - 1);
        EXPECT_EQ(Orig("VersionOriginal"), "4");
        EXPECT_EQ(updateRequests(), c.requests);

        // Within the re-ask interval: no question, no transfer.
        rec.boxes.shown.clear();
        Probe(agent);
        EXPECT_TRUE(rec.Logged("GetOkToPerformAU = 2 - Too early for retesting"));
        EXPECT_TRUE(rec.boxes.shown.empty());
        EXPECT_EQ(updateRequests(), c.requests);

        // A new stamp is a new offer.
        WriteInfo("NewSetup", "Stamp", "S3");
        rec.boxes.answers = {false};
        Probe(agent);
        ASSERT_EQ(rec.boxes.shown.size(), 1u);
        EXPECT_TRUE(rec.Logged("Offer S3: declined"));

        // The same stamp once the re-ask time has passed is asked again.
        WriteOrig("OriginalSetup", "ReAskSecondsLast", std::to_string(NowSeconds() - 3601));
        rec.boxes.answers = {false};
        Probe(agent);
        EXPECT_EQ(rec.boxes.shown.size(), 2u);
    }
}

TEST_F(AgentCycle, InfoNamingAnAgentFileIsRefusedAndNothingIsDeleted) {
    WriteInfo("NewSetup", "RequestConfirmationBeforeDownload", "1");
    rec.boxes.confirmAnswer = false;
    for (const char* own : {"agent.exe", "X_agent.exe", "X_agent.log"})
        std::ofstream(m_sAgent + "/" + own, std::ios::binary) << "mine";
    for (const char* name :
         {"Product.Original", "product.ini", "agent.exe", "X_agent.exe", "x_agent.LOG"}) {
        SCOPED_TRACE(name);
        // The server has the file under that name, with the right size.
        const std::string onServer = m_sServer + "/" + name;
        if (std::string(name) != "product.ini")
            std::filesystem::copy_file(UpdateOnServer(), onServer,
                                       std::filesystem::copy_options::overwrite_existing);
        // (The INFO file's own size changes by a digit or so when written.)
        WriteInfo("NewSetup", "SizeOfUpdateFile", std::to_string(FileSizeOrNone(onServer)));
        WriteInfo("NewSetup", "NameOfUpdateFile", name);
        WriteOrig("OriginalSetup", "Stamp", "S1");
        rec = Recorder();
        rec.boxes.confirmAnswer = false;
        state = AgentState();
        UpdateAgent agent(Config(), state, rec.Services());
        Probe(agent);
        EXPECT_TRUE(rec.Logged("GetOkToPerformAU = 6 - OK"));
        EXPECT_TRUE(
            rec.Logged("ERROR: The INFO file names a file of the agent: " + std::string(name)));
        EXPECT_TRUE(rec.boxes.shown.empty()); // not even asked
        EXPECT_TRUE(rec.installs.empty());
        EXPECT_EQ(rec.downloads.size(), 1u); // the INFO file only
        EXPECT_EQ(Orig("Stamp"), "S2");      // a bad offer is not fetched at every probe
        for (const char* own : {"agent.exe", "X_agent.exe", "X_agent.log"}) {
            std::ifstream in(m_sAgent + "/" + own, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine") << own;
        }
        EXPECT_EQ(Orig("VersionOriginal"), "4");
        EXPECT_EQ(ReadIniString(agent.InfoPath(), "NewSetup", "Stamp", ""), "S2");
    }
}

TEST_F(AgentCycle, InformCycleShowsTheTextAndRecordsTheVersion) {
    const std::string inform = stubpack::InformFileText(kToken, "Hello <B>news</B>");
    std::ofstream(m_sServer + "/news.txt", std::ios::binary) << inform;
    WriteInfo("General", "AutoInform", "1");
    WriteInfo("AutoInform", "NameOfInformFile", "news.txt");
    WriteInfo("AutoInform", "SizeOfInformFile", std::to_string(inform.size()));
    WriteInfo("AutoInform", "DownloadURL_INFORM", "http://127.0.0.1:1/get");
    WriteInfo("AutoInform", "AutoInformW", "400");
    UpdateAgent agent(Config(), state, rec.Services());
    Probe(agent);

    ASSERT_EQ(rec.informs.size(), 1u);
    EXPECT_EQ(rec.informs[0].text, "Hello <B>news</B>");
    EXPECT_EQ(rec.informs[0].link, "http://127.0.0.1:1/get");
    EXPECT_EQ(rec.informs[0].caption, "New Version");
    EXPECT_EQ(rec.informs[0].width, 400);
    EXPECT_EQ(rec.informs[0].height, 360);
    EXPECT_TRUE(rec.installs.empty());
    EXPECT_EQ(Orig("VersionOriginal"), "5");
    EXPECT_EQ(Orig("Stamp"), "S2");
    const std::vector<std::pair<int, int>> reports{{40, 1}, {40, 2}, {41, 1}, {41, 2}};
    EXPECT_EQ(rec.reports, reports);

    // An inform text of another family is refused and removed.
    std::ofstream(m_sServer + "/news.txt", std::ios::binary)
        << "x|" + stubpack::ScrambleToken("other") + "|a|b|Hello <B>news</B>";
    WriteInfo("NewSetup", "Stamp", "S3");
    WriteInfo("NewSetup", "VersionNew", "6");
    rec = Recorder();
    Probe(agent);
    EXPECT_TRUE(rec.informs.empty());
    EXPECT_TRUE(rec.boxes.Contains("Bad Secret Token!"));
    EXPECT_FALSE(std::filesystem::exists(m_sAgent + "/news.txt"));
    EXPECT_EQ(Orig("VersionOriginal"), "5");
}

TEST_F(AgentCycle, TestModeCopiesFromTheFolderWithoutAnyRequest) {
    Registry("TestMode", "1");
    Registry("TestModeDate", DayStamp());
    Registry("TestModeURL", m_sServer);
    std::string error, content;
    HTTP_DownloadFile_Incremental(0, Server().Url("/clear"), "", error, nullptr, content);
    // Asked before the download, the copy runs through the shown window's bar.
    WriteInfo("NewSetup", "RequestConfirmationBeforeDownload", "1");
    UpdateAgent agent(Config(), state, rec.Services());
    Probe(agent);
    EXPECT_TRUE(agent.TestMode());
    ASSERT_EQ(rec.installs.size(), 1u);
    EXPECT_EQ(rec.installedDigests[0], m_sUpdateDigest);
    EXPECT_TRUE(rec.downloads.empty());
    EXPECT_EQ(ServerLog(), "");
    std::vector<std::pair<int, std::int64_t>> bar{{0, 10}};
    bar.insert(bar.end(), 10, {1, 10});
    bar.emplace_back(0, 0);
    EXPECT_EQ(rec.progress, bar);

    // A file missing from the folder is not fetched, and a file of that name
    // left in the agent's folder is not taken for it.
    std::filesystem::copy_file(UpdateOnServer(), m_sAgent + "/gone.pkg");
    rec.boxes.shown.clear();
    std::string downloadError;
    EXPECT_FALSE(agent.DownloadFileAU(m_sBaseUrl, "gone.pkg", KIND_UPDATE, downloadError));
    EXPECT_TRUE(rec.boxes.Contains("Bad Secret Token!"));
    EXPECT_FALSE(std::filesystem::exists(m_sAgent + "/gone.pkg"));
    EXPECT_EQ(ServerLog(), "");

    // Test mode holds only on the day written.
    Registry("TestModeDate", DayStamp(NowDate() - 1));
    EXPECT_FALSE(agent.CheckTestMode(true));
}

TEST_F(AgentCycle, FailedInfoDownloadKeepsTheGoodInfoFile) {
    struct Case {
        const char* what;
        std::string url;
    } cases[] = {
        {"not found", Server().Url("/status/404")},
        {"larger than an INFO file", Server().Url("/bytes/5000000")},
        {"unreachable", "http://127.0.0.1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AgentConfig config = Config();
        config.infoUrl = c.url;
        UpdateAgent agent(config, state, rec.Services());
        std::ofstream(agent.InfoPath()) << "[NewSetup]\nStamp=GOOD\n";
        WriteOrig("OriginalSetup", "ProbeSecondsLast", "0");
        rec = Recorder();
        Probe(agent);
        EXPECT_EQ(ReadIniString(agent.InfoPath(), "NewSetup", "Stamp", ""), "GOOD");
        EXPECT_TRUE(rec.Logged("GetOkToPerformAU = 0 - Error downloading .INFO file"));
        EXPECT_NE(Orig("ProbeSecondsLast"), "0"); // the next probe waits a full interval
        EXPECT_FALSE(std::filesystem::exists(agent.InfoPath() + ".new"));
    }
}

TEST_F(AgentCycle, ScheduleFollowsIntervalRequestsAndForegroundCycles) {
    // A server that is there but serves nothing.
    stubtest::RecordingDownloads offline;
    offline.errorText = "offline";
    const std::vector<std::string>& infoFetches = offline.urls;
    AgentServices services = rec.Services();
    services.source = &offline;
    UpdateAgent agent(Config(), state, services);

    // Interval 0: one probe on the fourth tick, then none.
    for (int tick = 1; tick <= 8; ++tick) {
        agent.Tick();
        EXPECT_EQ(infoFetches.size(), tick >= 4 ? 1u : 0u) << tick;
    }
    // Agent command 31 asks for one more.
    Command(AC_PERFORM_UPDATE_CYCLE, 1);
    agent.Tick();
    EXPECT_EQ(infoFetches.size(), 2u);
    agent.Tick();
    EXPECT_EQ(infoFetches.size(), 2u);

    // Interval -1: never, except on request.
    WriteOrig("OriginalSetup", "ProbeSecondsInterval", "-1");
    state = AgentState();
    for (int tick = 1; tick <= 6; ++tick)
        agent.Tick();
    EXPECT_EQ(infoFetches.size(), 2u);

    // Command 31 with value 2: the next tick is a foreground cycle that asks
    // first and reports that nothing came of it.
    Command(AC_PERFORM_UPDATE_CYCLE, 2);
    rec.boxes.shown.clear();
    agent.Tick();
    EXPECT_EQ(infoFetches.size(), 3u);
    EXPECT_EQ(state.nExitMode, 0);
    ASSERT_GE(rec.boxes.shown.size(), 2u);
    EXPECT_EQ(rec.boxes.shown[0].rfind("confirm: ", 0), 0u);
    EXPECT_EQ(rec.boxes.shown.back(), "error: offline");

    // Declining the question skips the probe.
    rec.boxes.confirmAnswer = false;
    Command(AC_PERFORM_UPDATE_CYCLE, 2);
    agent.Tick();
    EXPECT_EQ(infoFetches.size(), 3u);

    // Override 1, set by agent command 20, asks before every probe.
    Command(AC_SET_OVERRIDE_FIRST, 1);
    rec.boxes.shown.clear();
    Command(AC_PERFORM_UPDATE_CYCLE, 1);
    agent.Tick();
    EXPECT_EQ(infoFetches.size(), 3u);
    ASSERT_EQ(rec.boxes.shown.size(), 1u);
    EXPECT_EQ(rec.boxes.shown[0].rfind("confirm: ", 0), 0u);
    rec.boxes.confirmAnswer = true;

    // A shutdown request of 3 quits on the fourth tick.
    ResetOverrides();
    state = AgentState();
    Command(AC_SHUTDOWN, 3);
    for (int tick = 1; tick <= 5; ++tick) {
        agent.Tick();
        EXPECT_EQ(rec.quits, tick >= 4 ? 1 : 0) << tick;
    }

    // Command 32: the next tick only fetches the INFO file.
    Command(AC_COMMAND_32);
    rec.reports.clear();
    agent.Tick();
    EXPECT_EQ(infoFetches.size(), 4u);
    const std::vector<std::pair<int, int>> reports{{40, 1}, {40, 2}};
    EXPECT_EQ(rec.reports, reports);
}

TEST_F(AgentCycle, RunningProductIsEndedByItsPathBeforeTheInstallAndStartedAgain) {
    // A copy of the recording program under the product's path, so that
    // ending it by path touches no other process. It has no window: on
    // Windows only terminating ends it, on POSIX the polite methods are
    // SIGTERM and terminating is SIGKILL.
    const std::string program = m_sRoot + "/product/app.exe";
    std::filesystem::create_directories(m_sRoot + "/product");
#ifdef _WIN32
    std::filesystem::copy_file(std::string("Z:") + RECORDER_EXE, program);
#else
    std::filesystem::copy_file(RECORDER_EXE, program);
#endif
    struct Case {
        const char* method;
        const char* logged;
        int exitCode; // of the ended product
    } cases[] = {
        {"Using Terminate Process", "Shut Down Process() - process terminated",
#ifdef _WIN32
         0},
#else
         128 + 9},
        {"Using WM_CLOSE", "Shut Down Process() - SIGTERM sent to its process", 128 + 15},
        {"Using WM_QUIT", "Shut Down Process() - SIGTERM sent to its process", 128 + 15},
#endif
    };
    const std::string record = program + ".txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        WriteInfo("NewSetup", "ShutDownMethod", c.method);
        WriteOrig("OriginalSetup", "Stamp", "S1");
        WriteOrig("OriginalSetup", "VersionOriginal", "4");
        std::filesystem::remove(record);
        rec = Recorder();
        state = AgentState();
        plat::ProcessHandle process;
        ASSERT_TRUE(StartProgram("\"" + program + "\" /stay", plat::SHOW_HIDE, process));
        // Ended by the test also when a check below fails.
        struct EndProduct {
            plat::ProcessHandle& process;
            ~EndProduct() {
                plat::terminate_process(process, 0);
                WaitProgram(process, 5000);
                plat::close_process(process);
            }
        } endProduct{process};
        for (int i = 0; i < 250 && !IsProcessRunning(program); ++i)
            YieldX(20);
        ASSERT_TRUE(IsProcessRunning(program));

        // The real programs, with the real waits.
        SystemPrograms programs;
        PumpingWaits waits;
        struct InstallChecksProduct : UpdateInstaller {
            const std::string& program;
            bool runningAtInstall = true;
            explicit InstallChecksProduct(const std::string& p) : program(p) {}
            bool Install(const InstallRequest&) override {
                runningAtInstall = IsProcessRunning(program);
                return true;
            }
            std::string ProductPath(const std::string& path, const std::string&, const std::string&,
                                    const std::string&) override {
                return path;
            }
        } installer(program);
        const bool& runningAtInstall = installer.runningAtInstall;
        AgentServices services = rec.Services();
        services.programs = &programs;
        services.waits = &waits;
        services.installer = &installer;
        UpdateAgent agent(Config(), state, services);
        Probe(agent);
        EXPECT_FALSE(runningAtInstall);
        ASSERT_TRUE(WaitProgram(process, 5000));
        EXPECT_EQ(ProgramExitCode(process, -1), c.exitCode);
        EXPECT_TRUE(rec.Logged(c.logged));
        EXPECT_TRUE(rec.Logged("Shut Down Process() - ended"));
        // It had to be ended, so it is started again (the restarted copy
        // records an empty line and ends).
        std::string lines;
        for (int i = 0; i < 250 && lines != "/stay\n\n"; ++i) {
            YieldX(20);
            std::ifstream in(record, std::ios::binary);
            lines.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        EXPECT_EQ(lines, "/stay\n\n");
        for (int i = 0; i < 250 && IsProcessRunning(program); ++i)
            YieldX(20);
    }
}

// https with a certificate made for the run, verified as any other: natively
// made here and trusted through STUB_CA_FILE (libcurl); under Wine made by
// the server's fixture and trusted in the prefix's root store (WinInet).
class AgentCycleTls : public AgentCycle {
public:
    std::unique_ptr<LoopbackServer> MakeServer() override {
        return TlsServer("STUB_TEST_HTTPS_CERT");
    }
    void TearDown() override {
        AgentCycle::TearDown();
        if (!m_sTls.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_sTls, ec);
        }
    }

    // fixtureCertificate: under Wine, the variable that names the
    // certificate of the fixture's server.
    std::unique_ptr<LoopbackServer> TlsServer(const char* fixtureCertificate) {
#ifdef _WIN32
        const char* cert = std::getenv(fixtureCertificate);
        m_sCert = cert && *cert ? std::string("Z:") + cert : std::string();
        return std::make_unique<LoopbackServer>(std::vector<std::string>{"--tls", m_sCert});
#else
        (void)fixtureCertificate;
        m_sTls = "/tmp/stub-agent-tls-" + std::to_string(plat::process_id());
        std::filesystem::create_directories(m_sTls);
        m_sCert = m_sTls + "/cert.pem";
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                              "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost "
                              "-keyout " +
                              m_sTls + "/key.pem -out " + m_sCert + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return std::make_unique<LoopbackServer>(
            std::vector<std::string>{"--tls", m_sCert, m_sTls + "/key.pem"});
#endif
    }
    std::string m_sTls, m_sCert;
};

// A server whose certificate is never trusted. Under Wine it is a server of
// its own, since a server once verified stays trusted in the process.
class AgentCycleUntrustedTls : public AgentCycleTls {
public:
    std::unique_ptr<LoopbackServer> MakeServer() override {
        return TlsServer("STUB_TEST_HTTPS_OTHER_CERT");
    }
};

TEST_F(AgentCycleTls, UpdateOverHttpsWithAVerifiedCertificate) {
    ASSERT_EQ(m_sBaseUrl.rfind("https://", 0), 0u);
    TrustedCertificate trusted(m_sCert);
    ASSERT_EQ(trusted.Error(), "");
    EXPECT_EQ(trusted.WindowsClosed(), 0);
    UpdateAgent agent(Config(), state, rec.Services());
    Probe(agent);
    ASSERT_EQ(rec.installs.size(), 1u);
    EXPECT_EQ(rec.installedDigests[0], m_sUpdateDigest);
    EXPECT_EQ(Orig("VersionOriginal"), "5");
}

TEST_F(AgentCycleUntrustedTls, DownloadIsRefusedAndNothingRuns) {
    ASSERT_EQ(m_sBaseUrl.rfind("https://", 0), 0u);
    UpdateAgent agent(Config(), state, rec.Services());
    Probe(agent);
    EXPECT_TRUE(rec.Logged("GetOkToPerformAU = 0 - Error downloading .INFO file"));
    EXPECT_EQ(rec.downloads.size(), 1u); // the INFO file only
    EXPECT_TRUE(rec.installs.empty());
    EXPECT_TRUE(rec.programs.starts.empty());
    EXPECT_EQ(rec.endAgent, 0);
    EXPECT_EQ(Orig("Stamp"), "S1");

    // The download names what it could not open and why, and leaves no file.
    const std::string target = m_sAgent + "/update.pkg";
    std::string error, content;
    EXPECT_FALSE(HTTP_DownloadFile_Incremental(0, m_sBaseUrl + "/update.pkg", target, error,
                                               nullptr, content));
    EXPECT_EQ(error.rfind("Unable to open Internet Connection: " + m_sBaseUrl, 0), 0u) << error;
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A package that carries the publisher's keys uses only files signed with
// one of them.
class SignedCycle : public AgentCycle {
public:
    void SetUp() override {
        AgentCycle::SetUp();
        if (HasFatalFailure())
            return;
        WriteInfo("NewSetup", "Stamp", "20261211");
        sign::PublicKey pub;
        sign::GenerateKeyPair(pub, m_Own);
        m_Keys.push_back(sign::PublicKeyBase64(pub));
        sign::GenerateKeyPair(pub, m_Stranger);
#ifdef _WIN32
        // The minisign tool runs natively only; here the second key is Stub's too.
        sign::GenerateKeyPair(pub, m_Second);
        m_Keys.push_back(sign::PublicKeyBase64(pub));
#else
        // The second key is the minisign tool's, and it signs with the tool.
        const std::string tool = "minisign -G -W -p '" + m_sRoot + "/tool.pub' -s '" + m_sRoot +
                                 "/tool.key' >/dev/null 2>&1";
        ASSERT_EQ(std::system(tool.c_str()), 0) << "the minisign tool is missing";
        std::string error;
        ASSERT_TRUE(sign::ParsePublicKey(ReadFileText(m_sRoot + "/tool.pub"), pub, error));
        m_Keys.push_back(sign::PublicKeyBase64(pub));
#endif
    }

    AgentConfig SignedConfig() const {
        AgentConfig c = Config();
        c.updateKeys = m_Keys;
        return c;
    }

    static std::string ReadFileText(const std::string& path) {
        std::string text;
        ReadFileCapped(path, 1 << 20, text);
        return text;
    }

    void Sign(const std::string& file, const sign::SecretKey& key) {
        sign::Signature sig;
        std::string error;
        ASSERT_TRUE(
            sign::SignFile(file, key, "timestamp:1\tfile:" + LocalFileName(file), sig, error))
            << error;
        std::ofstream(file + ".minisig", std::ios::binary) << sign::SignatureFileText(sig);
    }
    // Signs with the second trusted key: natively with the minisign tool.
    void SignWithSecond(const std::string& file) {
#ifdef _WIN32
        Sign(file, m_Second);
#else
        const std::string command = "minisign -S -s '" + m_sRoot + "/tool.key' -m '" + file +
                                    "' >/dev/null 2>&1 </dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
#endif
    }

    std::set<std::string> AgentFiles() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_sAgent))
            names.insert(entry.path().filename().string());
        return names;
    }

    void ServeInform() {
        const std::string inform = stubpack::InformFileText(kToken, "Hello <B>news</B>");
        std::ofstream(m_sServer + "/news.txt", std::ios::binary) << inform;
        WriteInfo("General", "AutoInform", "1");
        WriteInfo("AutoInform", "NameOfInformFile", "news.txt");
        WriteInfo("AutoInform", "SizeOfInformFile", std::to_string(inform.size()));
    }

    std::vector<std::string> m_Keys;
    sign::SecretKey m_Own, m_Stranger, m_Second;
};

TEST_F(SignedCycle, SignedUpdateInstallsWithEitherKey) {
    struct Case {
        const char* what;
        bool second;
    } cases[] = {{"Stub's own signature", false}, {"the second key (minisign tool)", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        rec = Recorder();
        state = AgentState();
        for (const std::string& file : {InfoOnServer(), UpdateOnServer()}) {
            if (c.second)
                SignWithSecond(file);
            else
                Sign(file, m_Own);
        }
        UpdateAgent agent(SignedConfig(), state, rec.Services());
        Probe(agent);
        EXPECT_TRUE(rec.boxes.shown.empty()) << rec.boxes.shown[0];
        ASSERT_EQ(rec.installs.size(), 1u);
        EXPECT_EQ(rec.installedDigests[0], m_sUpdateDigest);
        EXPECT_EQ(Orig("VersionOriginal"), "5");
        EXPECT_EQ(Orig("SignedStamp"), "20261211");
        EXPECT_EQ(
            std::count_if(rec.logs.begin(), rec.logs.end(),
                          [](const std::string& l) { return l.rfind("Signature good: ", 0) == 0; }),
            2);
        EXPECT_EQ(AgentFiles(), (std::set<std::string>{"product.original", "product.ini"}));
    }
}

TEST_F(SignedCycle, EveryUnsignedOrChangedFileIsRefusedAndLeavesNothing) {
    struct Case {
        const char* what;
        std::function<void(SignedCycle&)> arrange; // after everything was signed
        const char* box;
        bool infoTaken; // the INFO file passed and stays beside the agent
    } cases[] = {
        {"tampered INFO", [](SignedCycle& t) { t.WriteInfo("NewSetup", "VersionNew", "6"); },
         "Bad Signature!", false},
        {"INFO without signature",
         [](SignedCycle& t) { std::filesystem::remove(t.InfoOnServer() + ".minisig"); },
         "no signature", false},
        {"older signed INFO replayed",
         [](SignedCycle& t) { t.WriteOrig("OriginalSetup", "SignedStamp", "20261212"); },
         "Old offer refused!", false},
        {"tampered UPDATE",
         [](SignedCycle& t) {
             std::fstream f(t.UpdateOnServer(), std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(100);
             f.put('X');
         },
         "Bad Signature!", true},
        {"UPDATE without signature",
         [](SignedCycle& t) { std::filesystem::remove(t.UpdateOnServer() + ".minisig"); },
         "no signature", true},
        {"UPDATE signed by an unknown key",
         [](SignedCycle& t) { t.Sign(t.UpdateOnServer(), t.m_Stranger); }, "not trusted", true},
        {"tampered INFORM",
         [](SignedCycle& t) {
             std::ofstream(t.m_sServer + "/news.txt", std::ios::binary | std::ios::app) << "!";
             t.WriteInfo("AutoInform", "SizeOfInformFile",
                         std::to_string(FileSizeOrNone(t.m_sServer + "/news.txt")));
             t.Sign(t.InfoOnServer(), t.m_Own);
         },
         "Bad Signature!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        rec = Recorder();
        state = AgentState();
        if (std::string(c.what).find("INFORM") != std::string::npos) {
            ServeInform();
            Sign(m_sServer + "/news.txt", m_Own);
        }
        for (const std::string& file : {InfoOnServer(), UpdateOnServer()})
            Sign(file, m_Own);
        c.arrange(*this);
        UpdateAgent agent(SignedConfig(), state, rec.Services());
        Probe(agent);
        ASSERT_EQ(rec.boxes.shown.size(), 1u);
        EXPECT_NE(rec.boxes.shown[0].find(c.box), std::string::npos) << rec.boxes.shown[0];
        EXPECT_TRUE(rec.Logged("ERROR: " + rec.boxes.shown[0].substr(7))) << rec.boxes.shown[0];
        // Nothing run or shown, nothing left but the agent's settings.
        EXPECT_TRUE(rec.installs.empty());
        EXPECT_TRUE(rec.informs.empty());
        EXPECT_TRUE(rec.programs.starts.empty());
        EXPECT_NE(Orig("VersionOriginal"), "5");
        std::set<std::string> left{"product.original"};
        if (c.infoTaken)
            left.insert("product.ini");
        EXPECT_EQ(AgentFiles(), left);

        // The refusal is recorded: the next probe neither boxes again nor
        // fetches a refused UPDATE or INFORM file again.
        const std::size_t fetched = rec.downloads.size();
        Probe(agent);
        EXPECT_EQ(rec.boxes.shown.size(), 1u);
        EXPECT_EQ(rec.downloads.size(), fetched + 2) << "only the INFO file and its signature";
        EXPECT_EQ(AgentFiles(), left);
    }
}

} // namespace
