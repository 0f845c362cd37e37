// Downloads against a real HTTP server on loopback.
#include "LoopbackServer.h"
#include "dialogs/Progress.h"
#include "update/Sha256.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/window.h"
#include "update/HttpDownload.h"
#include "util/services.h"

#include "../../container/test/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

// A function run on a thread of its own, joined on destruction. (The win32
// thread model of the tool chain has no std::thread.)
class BackgroundThread {
public:
    // The thread starts at once and gets this object's address, so the object must outlive the
    // body; the destructor ensures that by waiting for it.
    explicit BackgroundThread(std::function<void()> body) : m_Body(std::move(body)) {
#ifdef _WIN32
        m_hThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
#else
        // Only a thread that was actually created is joined later.
        m_bStarted = pthread_create(&m_Thread, nullptr, Run, this) == 0;
#endif
    }
    // If the thread could not be created, the body never ran and there is nothing to wait for.
    ~BackgroundThread() {
#ifdef _WIN32
        if (m_hThread) {
            WaitForSingleObject(m_hThread, INFINITE);
            CloseHandle(m_hThread);
        }
#else
        if (m_bStarted)
            pthread_join(m_Thread, nullptr);
#endif
    }
    // Copies are forbidden because the running thread holds this object's address.
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

private:
#ifdef _WIN32
    // A static entry point with the calling convention the platform expects, forwarding to the
    // stored body.
    static DWORD WINAPI Run(void* self) {
        static_cast<BackgroundThread*>(self)->m_Body();
        return 0;
    }
    HANDLE m_hThread = nullptr;
#else
    static void* Run(void* self) {
        static_cast<BackgroundThread*>(self)->m_Body();
        return nullptr;
    }
    pthread_t m_Thread{};
    bool m_bStarted = false;
#endif
    std::function<void()> m_Body;
};

// The pause between two looks at the server's log.
void Pause() {
#ifdef _WIN32
    // Fifty milliseconds on both platforms.
    Sleep(50);
#else
    usleep(50000);
#endif
}

// One loopback server serves every test of the suite and of the Resume suite built on it; each
// test gets its own scratch folder.
class Download : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pServer = new LoopbackServer; }
    static void TearDownTestSuite() {
        delete s_pServer;
        s_pServer = nullptr;
    }
    void SetUp() override {
        // Port 0 means no server could be started, so the test is skipped rather than failed.
        if (s_pServer->Port() == 0)
            GTEST_SKIP() << "no loopback HTTP server (STUB_TEST_HTTP_PORT_FILE under Wine)";
        // The abort request is global and an earlier test may have left it set.
        SetAbortRequest(false);
        // The server's log is emptied, so later checks of /log see only this test's requests.
        Fetch("/clear");
    }
    void TearDown() override { SetAbortRequest(false); }

    static std::string Url(const std::string& path) { return s_pServer->Url(path); }

    // A body in content mode; the error text when it fails.
    static std::string Fetch(const std::string& path, std::string* error = nullptr) {
        std::string content, text;
        // An empty target selects content mode; the result is ignored and whatever ends up in
        // content is returned, which may be the body of a refused answer.
        HTTP_DownloadFile_Incremental(0, Url(path), "", text, nullptr, content);
        if (error)
            *error = text;
        return content;
    }

    std::set<std::string> Files() const {
        std::set<std::string> names;
        // Only the folder's direct entries are listed.
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder.Path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    static LoopbackServer* s_pServer;
    ScratchFolder m_Folder;
};

LoopbackServer* Download::s_pServer = nullptr;

// The server's Last-Modified: the validator of its /bytes answers.
constexpr char kServerDate[] = "Wed, 21 Oct 2015 07:28:00 GMT";

// Name of the partial transfer of a target from an address under a validator.
std::string PartialName(const std::string& target, const std::string& address,
                        const std::string& validator) {
    // The validator's bytes are written as lowercase hex, two digits per byte; for "v1" that is
    // "7631".
    std::string hex;
    for (unsigned char c : validator) {
        const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // The name joins the target, the first eight hex digits of the address's SHA-256 and the hex
    // validator, so transfers of one target from different addresses or versions never share a
    // partial file.
    return target + "." + Sha256Hex(address).substr(0, 8) + "-" + hex + ".part";
}

// One call of the progress callback, kept for checks after the transfer.
struct Report {
    int kind;
    std::int64_t maximum, position;
    std::string text;
};

// The old file stays in place while the body goes to the partial file beside it, and only a
// finished transfer replaces it.
TEST_F(Download, WholeFileThroughAStampedTemporaryFile) {
    const std::string target = m_Folder / "pkg.exe";
    WriteFile(target, "previous version");
    const std::uint64_t size = 300000;
    std::vector<Report> reports;
    std::set<std::string> duringTransfer;
    TProgBar bar([&](int kind, std::uintptr_t, std::int64_t maximum, std::int64_t position,
                     std::int64_t, const std::string& text) {
        reports.push_back({kind, maximum, position, text});
        // The first chunk report takes a snapshot of the folder, which shows both the old target
        // and the partial file.
        if (kind == 1 && duringTransfer.empty())
            duringTransfer = Files();
    });
    std::string error, content;
    EXPECT_TRUE(HTTP_DownloadFile_Incremental(0, Url("/bytes/300000/pkg.exe"), target, error, &bar,
                                              content));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFile(target), ServerBody(size));
    EXPECT_EQ(Files(), std::set<std::string>{"pkg.exe"});
    EXPECT_EQ(duringTransfer,
              (std::set<std::string>{
                  "pkg.exe", PartialName("pkg.exe", Url("/bytes/300000/pkg.exe"), kServerDate)}));

    // A tenth of the size per chunk: ten steps and one.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].kind, 0);
    EXPECT_EQ(reports[0].maximum, 11);
    EXPECT_EQ(reports[0].position, 1);
    // 300000 bytes are 292.97 KB, shown with one decimal as 293.0.
    EXPECT_EQ(reports.back().text.substr(0, 14), "293.0/293.0 KB");

    // The probe, then the transfer.
    std::string log = Fetch("/log");
    // The log lists each request in order as the client's connection name and the path.
    EXPECT_EQ(log, "HTTP_Connect_2 /bytes/300000/pkg.exe\nHTTP_Connect_3 /bytes/300000/pkg.exe\n");
}

TEST_F(Download, OwnerWindowIsShownOnceTheFileIsFound) {
    plat::WindowParams params;
    params.className = "stub-download-test-owner";
    params.proc = plat::default_window_proc;
    const plat::WindowHandle owner = plat::create_window(params);
    // create_window must have returned a usable handle before visibility can be judged.
    ASSERT_GT(owner, 10u);
    // The window starts hidden, so any later visibility comes from the download.
    plat::show_window(owner, plat::SHOW_HIDE);
    std::string error, content;
    EXPECT_FALSE(
        HTTP_DownloadFile_Incremental(owner, Url("/missing/pkg.exe"), "", error, nullptr, content));
    // A file that is not found leaves the owner hidden.
    EXPECT_FALSE(plat::window_visible(owner));
    EXPECT_TRUE(
        HTTP_DownloadFile_Incremental(owner, Url("/bytes/4000"), "", error, nullptr, content));
    EXPECT_TRUE(plat::window_visible(owner));
    plat::destroy_window(owner);
}

TEST_F(Download, ContentModeSmallFilesAndRedirects) {
    std::vector<std::string> texts;
    TProgBar bar([&](int kind, std::uintptr_t, std::int64_t, std::int64_t, std::int64_t,
                     const std::string& text) {
        if (kind == 1)
            texts.push_back(text);
    });
    std::string error, content;
    // Without a scheme the address is taken as http.
    std::string bare = Url("/bytes/5").substr(7);
    EXPECT_TRUE(HTTP_DownloadFile_Incremental(0, bare, "", error, &bar, content));
    EXPECT_EQ(error, "");
    EXPECT_EQ(content, ServerBody(5));
    // Five bytes come one byte a chunk.
    ASSERT_EQ(texts.size(), 5u);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].substr(0, 12), std::to_string(i + 1) + "/5 BytesArr");

    // The redirect is followed and the final body is returned with no error text.
    EXPECT_EQ(Fetch("/redirect/1000", &error), ServerBody(1000));
    EXPECT_EQ(error, "");
}

TEST_F(Download, FailuresLeaveTheTargetAlone) {
    struct Case {
        std::string url;
        std::string error;    // start of the error text
        bool errorPage;       // the body left in content is an HTML error page
        bool refused = false; // a non-2xx answer: its body stays in content
    } cases[] = {
        {Url("/missing/pkg.exe"), Url("/missing/pkg.exe") + " --- File Not Found !", true, true},
        {Url("/status/500"), Url("/status/500") + " --- Server answered 500", false, true},
        {Url("/bytes/0"), Url("/bytes/0") + " --- File Not Found !", false},
        {Url("/nolength/3000"), "3000 --- Error downloading file (the server sent no file size)",
         false},
        {Url("/short/70000"), "70000 --- Error downloading file", false},
        {"http://127.0.0.1:1/pkg.exe", "Unable to open Internet Connection: http://127.0.0.1:1/",
         false},
        {"ftp://127.0.0.1/pkg.exe", "Unable to open Internet Connection: ftp://", false},
    };
    const std::string target = m_Folder / "pkg.exe";
    for (const Case& c : cases) {
        // The target is rewritten for each case, so a case that touched it would be caught.
        WriteFile(target, "keep");
        std::string error, content;
        EXPECT_FALSE(HTTP_DownloadFile_Incremental(0, c.url, target, error, nullptr, content))
            << c.url;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.url;
        EXPECT_EQ(ReadFile(target), "keep") << c.url;
        EXPECT_EQ(Files(), std::set<std::string>{"pkg.exe"}) << c.url; // no partial file
        // With an absent file the content itself is judged, and only the not-found answer leaves
        // an HTML error page there.
        EXPECT_EQ(HtmlErrorPage(m_Folder / "absent", content), c.errorPage) << c.url;

        // In content mode nothing partial is handed out.
        content = "stale";
        EXPECT_FALSE(HTTP_DownloadFile_Incremental(0, c.url, "", error, nullptr, content));
        if (c.refused) {
            EXPECT_NE(content, "stale") << c.url;
        } else {
            EXPECT_EQ(content, "") << c.url;
        }
    }
}

// Only names made of the target, a dot and digits alone are removed: "pkg.exe.123" and the
// ten-digit one go, while a letter among the digits, another suffix or another base name keeps the
// file.
TEST_F(Download, OnlyEarlierPartialTransfersAreDeleted) {
    const std::string target = m_Folder / "pkg.exe";
    for (const char* name :
         {"pkg.exe.123", "pkg.exe.4294967295", "pkg.exe.bak", "pkg.exe.12a", "pkg.exeX.1"})
        WriteFile(m_Folder / name, "x");
    std::string error, content;
    EXPECT_TRUE(
        HTTP_DownloadFile_Incremental(0, Url("/bytes/4000"), target, error, nullptr, content));
    EXPECT_EQ(Files(),
              (std::set<std::string>{"pkg.exe", "pkg.exe.bak", "pkg.exe.12a", "pkg.exeX.1"}));
}

TEST_F(Download, TemporaryNameThatCannotBeCreatedFailsTheDownload) {
    const std::string target = m_Folder / "pkg.exe";
    WriteFile(target, "keep");
    // A folder under the temporary name is no leftover file: it stays, and
    // the transfer never writes through it.
    std::filesystem::create_directory(m_Folder /
                                      PartialName("pkg.exe", Url("/bytes/4000"), kServerDate));
    std::string error, content;
    EXPECT_FALSE(
        HTTP_DownloadFile_Incremental(0, Url("/bytes/4000"), target, error, nullptr, content));
    // rfind at position 0 is a starts-with test, so only the beginning of the message is fixed.
    EXPECT_EQ(error.rfind("Unable to create " + target + ".", 0), 0u) << error;
    EXPECT_EQ(ReadFile(target), "keep");
}

TEST_F(Download, CancelAndAbortStopAfterTheCurrentChunk) {
    struct Case {
        bool abort;
        const char* error;
    } cases[] = {{false, "Download Cancelled"}, {true, "Download Aborted"}};
    const std::string target = m_Folder / "pkg.exe";
    for (const Case& c : cases) {
        WriteFile(target, "keep");
        SetAbortRequest(false);
        int chunks = 0;
        // The lambda cannot name bar while bar is being built, so it reaches it through this
        // pointer, captured by reference and set after construction.
        TProgBar* self = nullptr;
        TProgBar bar([&](int kind, std::uintptr_t, std::int64_t, std::int64_t, std::int64_t,
                         const std::string&) {
            if (kind != 1)
                return;
            ++chunks;
            if (c.abort)
                SetAbortRequest(true);
            else
                self->m_bCancel = 1;
        });
        self = &bar;
        std::string error, content;
        EXPECT_FALSE(
            HTTP_DownloadFile_Incremental(0, Url("/bytes/2000000"), target, error, &bar, content));
        EXPECT_EQ(error, c.error);
        // The request made during the first chunk report ends the transfer before a second report.
        EXPECT_EQ(chunks, 1);
        EXPECT_EQ(ReadFile(target), "keep");
    }
}

TEST_F(Download, AbortEndsAReadThatWaitsOnAStalledServer) {
#ifdef _WIN32
    // Wine's Internet library ends a blocking read only when the read lets go
    // of its connection, not when another thread closes the handle as Windows
    // documents: there the read waits for the stall to end, so the stall is
    // kept short and only the outcome is checked.
    const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
#else
    const bool wine = false;
#endif
    // Half the body arrives, then the server sends nothing for a while.
    const std::string path = wine ? "/stall/200000/3" : "/stall/200000";
    // The server logs this line when the transfer reaches its stall.
    const std::string stalled = "HTTP_Connect_3 stalls " + path + "\n";
    std::atomic<bool> sawStall{false};
    const std::string target = m_Folder / "pkg.exe";
    std::string error, content;
    bool done = true;
    {
        BackgroundThread watcher([&] {
            // Up to 1200 looks, 50 ms apart, give the stall about a minute to appear in the log.
            for (int i = 0; i < 1200 && !sawStall; ++i) {
                if (Fetch("/log").find(stalled) != std::string::npos)
                    sawStall = true;
                else
                    Pause();
            }
            // Abort is requested even when the stall was never seen, so the download is always
            // told to stop.
            SetAbortRequest(true);
        });
        done = HTTP_DownloadFile_Incremental(0, Url(path), target, error, nullptr, content);
    }
    // The global request is cleared before any check can end the test early.
    SetAbortRequest(false);
    EXPECT_TRUE(sawStall);
    EXPECT_FALSE(done);
    EXPECT_EQ(error, "Download Aborted");
    // The target did not exist beforehand, and an aborted transfer does not create it.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(content, "");

    // The server saw the client go while it still stalled.
    const std::string left = "HTTP_Connect_3 left " + path + "\n";
    const std::string ended = "HTTP_Connect_3 stall ended " + path + "\n";
    std::string log;
    // Up to 1500 looks, about 75 seconds, wait for the server to log that the client left or that
    // the stall ended.
    for (int i = 0; i < 1500; ++i) {
        log = Fetch("/log");
        if (log.find(left) != std::string::npos || log.find(ended) != std::string::npos)
            break;
        Pause();
    }
    // Under Wine the read waits out the short stall, so the server may log its end rather than the
    // client leaving.
    if (!wine) {
        EXPECT_NE(log.find(left), std::string::npos) << log;
    }
}

// Transfers of a served file that break off and are continued.
class Resume : public Download {
protected:
    // Four MiB, 4194304 bytes.
    static constexpr std::size_t kSize = 4u << 20;

    void SetUp() override {
        Download::SetUp();
        if (IsSkipped())
            return;
        // The counter separates the tests of one process; the process id separates concurrent
        // runs.
        static std::atomic<int> serial{0};
        // The server reads the file by its Unix path; under Wine the same
        // folder is reached through drive Z:.
        m_sUnix = "/tmp/stub-resume-test-" + std::to_string(plat::process_id()) + "-" +
                  std::to_string(serial++);
#ifdef _WIN32
        m_sLocal = "Z:" + m_sUnix;
#else
        m_sLocal = m_sUnix;
#endif
        std::filesystem::create_directories(m_sLocal);
        // Every test starts with a fresh file on the server.
        Serve(RandomBytes(kSize, 3));
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_sLocal, ec);
        Download::TearDown();
    }

    void Serve(const std::string& data) {
        WriteFile(m_sLocal + "/pkg.exe", data);
        // The served bytes are kept to compare with what the download writes.
        m_sData = data;
    }
    std::string Address(const std::string& query) const {
        // The server reads the file by its Unix path; the query selects how it answers.
        return Url("/file" + m_sUnix + "/pkg.exe" + query);
    }
    bool Get(const std::string& address, std::string& error) {
        std::string content;
        return HTTP_DownloadFile_Incremental(0, address, m_Folder / "pkg.exe", error, nullptr,
                                             content);
    }
    // Body bytes the server sent to the transfers (not to the probes).
    std::uint64_t SentToTransfers() {
        // The number after the transfer connection's name is read; stoull stops at the first
        // non-digit, and a missing entry counts as 0.
        const std::string sent = Fetch("/sent");
        const std::string key = "HTTP_Connect_3 ";
        std::size_t at = sent.find(key);
        return at == std::string::npos ? 0 : std::stoull(sent.substr(at + key.size()));
    }
    std::vector<std::string> Partials() const {
        std::vector<std::string> names;
        // Anything besides the target is a partial transfer.
        for (const std::string& name : Files())
            if (name != "pkg.exe")
                names.push_back(name);
        return names;
    }

    std::string m_sUnix, m_sLocal, m_sData;
};

TEST_F(Resume, CutAtHalfContinuesFromTheBytesOnDisk) {
    const std::string address = Address("?cut=1");
    std::string error;
    // "?cut=1" ends the answer partway, so the first attempt fails without producing the target.
    EXPECT_FALSE(Get(address, error));
    EXPECT_NE(error.find("Error downloading file"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "pkg.exe"));
    const std::vector<std::string> partials = Partials();
    ASSERT_EQ(partials.size(), 1u);
    const std::string partial = m_Folder / partials[0];
    EXPECT_GT(std::filesystem::file_size(partial), 0u);
    EXPECT_LE(std::filesystem::file_size(partial), kSize / 2);
#ifndef _WIN32
    // Outside Windows the partial file is readable and writable by its owner alone.
    EXPECT_EQ(std::filesystem::status(partial).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif

    EXPECT_TRUE(Get(address, error)) << error;
    EXPECT_EQ(ReadFile(m_Folder / "pkg.exe"), m_sData);
    EXPECT_TRUE(Partials().empty());
    // A restart would cost about half the file again, around 1.5 times its size; continuing keeps
    // the total within a tenth over 4194304, at most 4613734 bytes.
    const std::uint64_t sent = SentToTransfers();
    EXPECT_GE(sent, kSize);
    EXPECT_LE(sent, kSize + kSize / 10) << "bytes sent for a file of " << kSize;
}

TEST_F(Resume, StartsOverWhenTheBytesOnDiskCannotBeContinued) {
    struct Case {
        const char* what;
        std::string query;
        bool changeFile;
    } cases[] = {
        {"the file changed on the server", "?cut=1", true},
        {"the server ignores ranges", "?cut=1&norange=1", false},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty log and no target.
        Fetch("/clear");
        std::filesystem::remove_all(m_Folder / "pkg.exe");
        const std::string address = Address(c.query);
        std::string error;
        EXPECT_FALSE(Get(address, error)) << c.what;
        EXPECT_EQ(Partials().size(), 1u) << c.what;
        if (c.changeFile)
            Serve(RandomBytes(kSize + 1000, 4));
        EXPECT_TRUE(Get(address, error)) << c.what << ": " << error;
        EXPECT_EQ(ReadFile(m_Folder / "pkg.exe"), m_sData) << c.what;
        EXPECT_TRUE(Partials().empty()) << c.what;
    }
}

// All five partials belong to another address, so none of them can be continued by this download,
// and only the cleanup touches them.
TEST_F(Download, PartialTransfersAreBoundedInCountAndAge) {
    const std::string other = "http://127.0.0.1:1/pkg.exe";
    const auto now = std::filesystem::file_time_type::clock::now();
    const char* validators[] = {"v1", "v2", "v3", "v4", "old"};
    for (int i = 0; i < 5; ++i) {
        const std::string path = m_Folder / PartialName("pkg.exe", other, validators[i]);
        WriteFile(path, "part");
        // Ages are one to four hours for the first four and eight days for the last.
        std::filesystem::last_write_time(
            path, now - (i < 4 ? std::chrono::hours(i + 1) : std::chrono::hours(24 * 8)));
    }
    std::string error, content;
    ASSERT_TRUE(HTTP_DownloadFile_Incremental(0, Url("/bytes/4000"), m_Folder / "pkg.exe", error,
                                              nullptr, content))
        << error;
    // The three newest stay; the oldest of four and the week-old one go.
    EXPECT_EQ(Files(), (std::set<std::string>{"pkg.exe", PartialName("pkg.exe", other, "v1"),
                                              PartialName("pkg.exe", other, "v2"),
                                              PartialName("pkg.exe", other, "v3")}));
}

TEST_F(Download, RemoteFileSize) {
    // Only a successful answer that states a length yields a size; no length, a missing file and
    // an unreachable host all give -1.
    EXPECT_EQ(HTTP_GetFileSize(Url("/bytes/123456")), 123456);
    EXPECT_EQ(HTTP_GetFileSize(Url("/nolength/10")), -1);
    EXPECT_EQ(HTTP_GetFileSize(Url("/missing")), -1);
    EXPECT_EQ(HTTP_GetFileSize("http://127.0.0.1:1/x"), -1);
    // Each address queried on this server was requested twice, both times through the probe
    // connection; the unreachable host never appears.
    EXPECT_EQ(Fetch("/log"), "HTTP_Connect_2 /bytes/123456\nHTTP_Connect_2 /bytes/123456\n"
                             "HTTP_Connect_2 /nolength/10\nHTTP_Connect_2 /nolength/10\n"
                             "HTTP_Connect_2 /missing\nHTTP_Connect_2 /missing\n");
}

// A scheme is recognized only at the start and in either case; "://" later in a query, or a host
// with a port, still gets http in front.
TEST(DownloadUrl, HttpGoesOnlyInFrontOfAnAddressWithoutScheme) {
    struct Case {
        const char* url;
        const char* expected;
    } cases[] = {
        {"example.com/a.exe", "http://example.com/a.exe"},
        {"HTTP://example.com/a.exe", "HTTP://example.com/a.exe"},
        {"https://example.com/a.exe", "https://example.com/a.exe"},
        {"example.com/get?from=http://x", "http://example.com/get?from=http://x"},
        {"127.0.0.1:8080/a", "http://127.0.0.1:8080/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadUrl(c.url), c.expected);
}

// Within the first 1000 characters a page counts when its title holds 404 or when a head comes
// before a title; 404 outside the title, or a title before the head, does not.
TEST(HtmlErrorPage, TitleWith404OrAPageWithHeadAndTitle) {
    struct Case {
        std::string text;
        bool page;
    } cases[] = {
        {"<html><head><title>404 Not Found</title></head>", true},
        {"<TITLE>Error 404</TITLE>", true},
        {"<html>\n<head>\n<title>Welcome</title>", true}, // any page with head and title
        {"<title>Files</title> 404 entries", false},
        {"404 <title>x</title>", false},
        {"<html><title>x</title><head>", false},
        {"MZ\x90", false},
        {"", false},
        {std::string(990, ' ') + "<title>404</title>", false}, // past the first 1000
    };
    // An empty path means no file on disk is consulted.
    for (const Case& c : cases)
        EXPECT_EQ(HtmlErrorPage("", c.text), c.page) << c.text;

    ScratchFolder folder;
    // An existing file at the path outweighs the content handed in.
    WriteFile(folder / "pkg.exe", "MZ binary");
    const std::string page = "<title>404</title>";
    // An existing file is judged, not the content.
    EXPECT_FALSE(HtmlErrorPage(folder / "pkg.exe", page));
    EXPECT_TRUE(HtmlErrorPage(folder / "absent.exe", page));
    // When the page counts as an error page, the message names the address; otherwise the default
    // text comes back.
    EXPECT_EQ(Http404Text(folder / "absent.exe", page, "http://h/p.exe", "def"),
              "<B>404 File Not Found...</B><P><P>URL:  http://h/p.exe.<P><P>Please make sure the "
              "file is available and access is allowed to this file.");
    EXPECT_EQ(Http404Text(folder / "pkg.exe", page, "http://h/p.exe", "def"), "def");
}

TEST(InternetConnected, GivesAReasonWhenNotConnected) {
    std::string error = "stale";
    // The error text starts as "stale" to show that the call always sets it.
    bool connected = InternetConnected(error);
#ifndef _WIN32
    EXPECT_TRUE(connected); // a loopback server must stay reachable
#endif
    // A reason is given exactly when there is no connection, and is cleared otherwise.
    EXPECT_EQ(error.empty(), connected);
}

} // namespace
