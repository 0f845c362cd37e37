// The real program with real packages: each role started as a process, and
// the messages between Stub processes through their sockets.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <richedit.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LoopbackServer.h"
#include "container/ExtractPackage.h"
#include "platform/clock.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/window.h"
#include "project_version.h"
#include "runtime_fixture.h"
#include "startup/agent.h"
#include "startup/exitcodes.h"
#include "startup/mainwindow.h"

#ifdef _WIN32
#include "testhelper/window_driver.h"
#endif

namespace fs = std::filesystem;

namespace {

struct Report {
    plat::WParam code;
    plat::LParam value;
};
std::vector<Report> g_reports;
const std::uint32_t kReportMsg = plat::MSG_USER + 300;

plat::MsgResult ListenerProc(plat::WindowHandle w, std::uint32_t m, plat::WParam wp,
                             plat::LParam lp) {
    if (m == kReportMsg)
        g_reports.push_back({wp, lp});
    return plat::default_window_proc(w, m, wp, lp);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

#ifdef _WIN32
const char kExe[] = ".exe";

// The build gives Unix paths; Wine finds them on drive Z:.
std::string NativePath(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return (!p.empty() && p[0] == '\\') ? "Z:" + p : p;
}

// The loopback server reads files by their Unix path: drive Z: is the root.
std::string UnixPath(const std::string& path) {
    std::string p = path.rfind("Z:", 0) == 0 ? path.substr(2) : path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// The system's temporary folder lies inside the Wine prefix, out of the
// server's sight; the Unix one is reached through drive Z:.
std::string TempRoot() {
    return NativePath("/tmp");
}

bool SamePath(const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Diagnostic lines reach the ".HDebug." viewer: this test is one.
std::string g_diagnostics;
plat::MsgResult ViewerProc(plat::WindowHandle w, std::uint32_t m, plat::WParam wp,
                           plat::LParam lp) {
    if (m == plat::register_window_message(".H_DebugMsg.") && wp == 1)
        g_diagnostics += plat::global_atom_name(static_cast<std::uint16_t>(lp));
    return plat::default_window_proc(w, m, wp, lp);
}

class DiagnosticCapture {
public:
    explicit DiagnosticCapture(const std::string&) {
        g_diagnostics.clear();
        plat::WindowParams params;
        params.className = ".HDebug.";
        params.proc = ViewerProc;
        m_viewer = plat::create_window(params);
    }
    ~DiagnosticCapture() {
        plat::destroy_window(m_viewer);
        // Other tests register the viewer class with a procedure of their own.
        UnregisterClassA(".HDebug.", GetModuleHandleA(nullptr));
    }
    const std::string* Target() const { return nullptr; }
    std::string Text() const { return g_diagnostics; }

private:
    plat::WindowHandle m_viewer = 0;
};

// Waits for the process while serving messages: the program sends its
// diagnostic lines to this process's viewer window.
int RunProcess(const std::vector<std::string>& args, const std::string* = nullptr) {
    std::string command;
    for (const std::string& a : args)
        command += "\"" + a + "\" ";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return -1;
    const std::uint64_t start = plat::monotonic_ms();
    while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           plat::monotonic_ms() - start < 60000)
        plat::pump_messages();
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}
#else
const char kExe[] = "";

std::string NativePath(const std::string& path) {
    return path;
}

std::string UnixPath(const std::string& path) {
    return path;
}

std::string TempRoot() {
    return fs::temp_directory_path().string();
}

bool SamePath(const std::string& a, const std::string& b) {
    return a == b;
}

// Diagnostic lines go to standard error while STUB_DEBUG is set.
class DiagnosticCapture {
public:
    explicit DiagnosticCapture(const std::string& file) : m_file(file) {
        setenv("STUB_DEBUG", "1", 1);
    }
    ~DiagnosticCapture() { unsetenv("STUB_DEBUG"); }
    const std::string* Target() const { return &m_file; }
    std::string Text() const { return ReadAll(m_file); }

private:
    std::string m_file;
};

int RunProcess(const std::vector<std::string>& args, const std::string* errors = nullptr) {
    std::string command;
    for (const std::string& a : args)
        command += "'" + a + "' ";
    if (errors)
        command += "2>'" + *errors + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// A program this test starts itself; ended and reaped when the test leaves,
// also after a failure.
class StartedProcess {
public:
    explicit StartedProcess(const std::string& commandLine) {
        m_bStarted = plat::start_process(commandLine, plat::SHOW_HIDE, &m_process);
    }
    ~StartedProcess() {
        if (!m_bStarted)
            return;
        if (!plat::wait_process(m_process, 0)) {
            plat::terminate_process(m_process, 1);
            plat::wait_process(m_process, 5000);
        }
        plat::close_process(m_process);
    }
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    bool Started() const { return m_bStarted; }
    // True once it has ended (and, on POSIX, been reaped).
    bool AwaitEnd(std::uint32_t ms) { return plat::wait_process(m_process, ms); }

private:
    plat::ProcessHandle m_process;
    bool m_bStarted = false;
};

// Pumps this process's messages until done() or the bound.
template <typename Done> bool Await(Done done, std::uint32_t ms = 8000) {
    const std::uint64_t start = plat::monotonic_ms();
    while (!done()) {
        if (plat::monotonic_ms() - start > ms)
            return false;
        plat::pump_messages();
        plat::sleep_ms(20);
    }
    return true;
}

// The processes whose program lies in folder.
std::vector<std::uint32_t> ProcessesIn(const std::string& folder) {
    std::vector<std::uint32_t> ids;
    for (const plat::ProcessEntry& e : plat::list_processes())
        if (e.path.size() > folder.size() && SamePath(e.path.substr(0, folder.size()), folder) &&
            (e.path[folder.size()] == '/' || e.path[folder.size()] == '\\'))
            ids.push_back(e.id);
    return ids;
}

// Agent copies, products and installers that a failed test left running get
// a moment to end on their own, then are ended; that is a failure too.
void EndLeftoverProcesses(const std::string& folder) {
    if (Await([&] { return ProcessesIn(folder).empty(); }, 10000))
        return;
    ADD_FAILURE() << "processes of the test still run";
    for (std::uint32_t id : ProcessesIn(folder))
        plat::terminate_process_id(id, 1);
}

// Declared after a LoopbackServer: natively an agent copy inherits the
// server's input and would keep the server, and so the test, waiting.
class LeftoverGuard {
public:
    explicit LeftoverGuard(std::string folder) : m_sFolder(std::move(folder)) {}
    ~LeftoverGuard() { EndLeftoverProcesses(m_sFolder); }
    LeftoverGuard(const LeftoverGuard&) = delete;
    LeftoverGuard& operator=(const LeftoverGuard&) = delete;

private:
    std::string m_sFolder;
};

// The update package's name on the server and in the agent's folder.
const std::string kUpdateName = std::string("update") + kExe;

class StubProgram : public stubtest::RuntimeFolderTest {
protected:
    void SetUp() override {
        RuntimeFolderTest::SetUp();
        static int serial = 0;
        m_dir = (fs::path(TempRoot()) /
                 ("stub-program-test-" + std::to_string(plat::current_process_id()) + "-" +
                  std::to_string(plat::monotonic_ms()) + "-" + std::to_string(++serial)))
                    .string();
        ASSERT_TRUE(fs::create_directory(m_dir));
        std::ofstream(Path("english.txt")) << "s0=Program test\n";
        g_reports.clear();
    }
    void TearDown() override {
        EndLeftoverProcesses(m_dir);
        // A program that has just ended may still hold the folder for a moment
        // (under Wine its end reaches the host's files late): the removal is
        // repeated until the folder is gone, within a bound.
        std::error_code ec;
        Await(
            [&] {
                fs::remove_all(m_dir, ec);
                return !fs::exists(m_dir, ec);
            },
            10000);
        RuntimeFolderTest::TearDown();
    }

    std::string Package(const std::string& name, const std::vector<std::string>& options) {
        const std::string path = Path(name + kExe);
        std::vector<std::string> args = {NativePath(STUBPACK_EXE),
                                         "build",
                                         "--stub",
                                         NativePath(STUB_EXE),
                                         "-o",
                                         path,
                                         "--language",
                                         "English=" + Path("english.txt")};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(RunProcess(args), 0);
#ifndef _WIN32
        // The builder writes a plain file; a POSIX package is run as a program.
        if (fs::exists(path))
            fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
#endif
        return path;
    }

    std::string Path(const std::string& name) const {
        return (fs::path(m_dir) / name).string();
    }

    // The update server's folder "server" and the options that the agent
    // package and its update package share.
    struct UpdateSite {
        std::string base; // the folder's URL
        std::vector<std::string> common;
    };
    UpdateSite Site(const LoopbackServer& server) {
        fs::create_directory(Path("server"));
        UpdateSite site;
        site.base = server.Url("/file" + UnixPath(Path("server")));
        site.common = {"--update-url", site.base,      "--info-file",
                       "tool.ini",     "--agent-file", std::string("tool") + kExe,
                       "--token",      "fam-1"};
        return site;
    }
    // The agent package "tool", which fetches from site.
    std::string AgentPackage(const UpdateSite& site) {
        std::vector<std::string> options = {"--agent", "--run-log"};
        options.insert(options.end(), site.common.begin(), site.common.end());
        return Package("tool", options);
    }

    std::string m_dir;
};

TEST_F(StubProgram, PackageRunEndsAfterItsFirstTick) {
    const std::string setup = Package("setup", {});
    std::string lines;
    {
        const DiagnosticCapture capture(Path("err.txt"));
        // A package without files names no main program: nothing is started.
        EXPECT_EQ(RunProcess({setup, "/hide"}, capture.Target()),
                  container::PKG_EXIT_NO_MAIN_PROGRAM);
        lines = capture.Text();
    }
    EXPECT_NE(lines.find(" ==== STUB START ====> "), std::string::npos) << lines;
    EXPECT_NE(lines.find(" ==== ThisIs_AutoUpdateProg=FALSE"), std::string::npos);
    EXPECT_NE(lines.find("- wm_Destroy -"), std::string::npos);
    EXPECT_NE(lines.find(" ==== STUB END ====> "), std::string::npos);
}

// A package run started by this test with its temporary folder pointed at
// tmp, asked to close the way its user would: natively Ctrl+C in its
// terminal (SIGINT to its process group), under Wine WM_CLOSE to its
// start-up window.
class CloseablePackageRun {
public:
    CloseablePackageRun(const std::string& program, const std::string& tmp,
                        const std::string* errors)
        : m_sProgram(program) {
#ifdef _WIN32
        // The child inherits the environment at its start.
        SetEnvironmentVariableA("TMP", tmp.c_str());
        SetEnvironmentVariableA("TEMP", tmp.c_str());
        std::string command = "\"" + program + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        m_bStarted = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &si, &m_pi) != FALSE;
        SetEnvironmentVariableA("TMP", nullptr);
        SetEnvironmentVariableA("TEMP", nullptr);
        (void)errors; // the diagnostics come to this process's viewer window
#else
        m_Pid = fork();
        if (m_Pid == 0) {
            setpgid(0, 0);
            setenv("TMPDIR", tmp.c_str(), 1);
            const int err = errors ? open(errors->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : -1;
            if (err >= 0)
                dup2(err, 2);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_Pid > 0)
            setpgid(m_Pid, m_Pid); // either side may come first
        m_bStarted = m_Pid > 0;
#endif
    }
    ~CloseablePackageRun() {
        int code = 0;
        if (m_bStarted && !Ended(30000, code))
            ADD_FAILURE() << "the package run did not end";
#ifdef _WIN32
        if (m_bStarted && !m_bEnded)
            TerminateProcess(m_pi.hProcess, 1);
        if (m_bStarted) {
            CloseHandle(m_pi.hProcess);
            CloseHandle(m_pi.hThread);
        }
#else
        if (m_bStarted && !m_bEnded) {
            kill(-m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
#endif
    }
    CloseablePackageRun(const CloseablePackageRun&) = delete;
    CloseablePackageRun& operator=(const CloseablePackageRun&) = delete;

    bool Started() const {
        return m_bStarted;
    }

    bool Close() {
#ifdef _WIN32
        const plat::WindowHandle window = plat::find_window(m_sProgram);
        return window != 0 && plat::post_message(window, plat::MSG_CLOSE, 0, 0);
#else
        return kill(-m_Pid, SIGINT) == 0;
#endif
    }

    // True once the run has ended within ms; code is then its exit code.
    bool Ended(std::uint32_t ms, int& code) {
        if (m_bEnded) {
            code = m_nCode;
            return true;
        }
        const std::uint64_t start = plat::monotonic_ms();
        do {
#ifdef _WIN32
            // This process is the diagnostic viewer: its messages are served.
            plat::pump_messages();
            if (WaitForSingleObject(m_pi.hProcess, 20) == WAIT_OBJECT_0) {
                DWORD exit = 0;
                GetExitCodeProcess(m_pi.hProcess, &exit);
                m_nCode = static_cast<int>(exit);
                m_bEnded = true;
            }
#else
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_nCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                m_bEnded = true;
            } else {
                plat::sleep_ms(20);
            }
#endif
        } while (!m_bEnded && plat::monotonic_ms() - start < ms);
        code = m_nCode;
        return m_bEnded;
    }

private:
    std::string m_sProgram;
    bool m_bStarted = false;
    bool m_bEnded = false;
    int m_nCode = -1;
#ifdef _WIN32
    PROCESS_INFORMATION m_pi{};
#else
    pid_t m_Pid = -1;
#endif
};

// A launcher whose download is under way is closed once (the user's cancel)
// or twice (the window is destroyed): the download stops, nothing is
// started, and no extraction folder is left in the temporary folder; only
// the partial download stays, to be continued.
TEST_F(StubProgram, ClosingALauncherDuringItsDownloadCancelsTheRun) {
    LoopbackServer server;
    ASSERT_NE(server.Port(), 0);
    const LeftoverGuard guard(m_dir);
    const std::string record = Path("started.txt");
    // Random bytes: the real package is large enough to be mid-transfer.
    std::string noise(400000, '\0');
    std::uint32_t x = 7;
    for (char& c : noise)
        c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    std::ofstream(Path("noise.bin"), std::ios::binary) << noise;
    const std::string productName = std::string("product") + kExe;
    Package("product", {"--main", NativePath(RECORDER_EXE), "--params", "/record=" + record,
                        "--file", Path("noise.bin"), "--download-token", "tok-9"});
    const std::string launcher = Package(
        "launcher", {"--download-url", server.Url("/slowfile" + UnixPath(m_dir)), "--download-file",
                     productName, "--download-token", "tok-9", "--always-download"});

    for (int closes : {1, 2}) {
        SCOPED_TRACE("close requests: " + std::to_string(closes));
        const std::string tmp = Path("tmp" + std::to_string(closes));
        fs::create_directory(tmp);
        const DiagnosticCapture capture(Path("err.txt"));
        CloseablePackageRun run(launcher, tmp, capture.Target());
        ASSERT_TRUE(run.Started());
        // The partial file appears once the server has answered.
        auto downloading = [&] {
            for (const auto& entry : fs::directory_iterator(tmp))
                if (entry.path().filename().string().rfind(productName + ".", 0) == 0)
                    return true;
            return false;
        };
        int code = -1;
        ASSERT_TRUE(Await([&] { return downloading() || run.Ended(0, code); }, 20000));
        ASSERT_TRUE(downloading()) << "the run ended with " << code;
        for (int i = 0; i < closes; ++i)
            ASSERT_TRUE(run.Close());
        ASSERT_TRUE(run.Ended(20000, code)) << "the run went on";
        EXPECT_EQ(code, container::PKG_EXIT_CANCELLED);
        EXPECT_FALSE(fs::exists(record)) << "the main program was started";
        // Only the partial transfer stays, for the next run to continue.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(tmp)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(productName + ".", 0) != 0 || name.size() < 5 ||
                name.compare(name.size() - 5, 5, ".part") != 0)
                left.push_back(name);
        }
        EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
        EXPECT_NE(capture.Text().find("Download Aborted"), std::string::npos) << capture.Text();
    }
}

// The main program runs from the extraction folder; closing the run twice
// meanwhile destroys the start-up window but leaves the folder to the main
// program. The run removes it once the main program has ended, and ends with
// that program's exit code.
TEST_F(StubProgram, ClosingWhileTheMainProgramRunsLeavesItsFolderUntilItEnds) {
    const LeftoverGuard guard(m_dir);
    const std::string record = Path("started.txt"), release = Path("release.txt");
    std::ofstream(Path("data.bin"), std::ios::binary) << "data";
    const std::string product = Package("product", {"--main", NativePath(RECORDER_EXE), "--params",
                                                    "/record=" + record + " /until=" + release,
                                                    "--file", Path("data.bin")});
    const std::string tmp = Path("tmp");
    fs::create_directory(tmp);
    const DiagnosticCapture capture(Path("err.txt"));
    CloseablePackageRun run(product, tmp, capture.Target());
    ASSERT_TRUE(run.Started());
    int code = -1;
    ASSERT_TRUE(Await([&] { return fs::exists(record) || run.Ended(0, code); }, 20000));
    ASSERT_TRUE(fs::exists(record)) << "the run ended with " << code;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(tmp))
        if (entry.path().filename().string().rfind("SETUP_", 0) == 0)
            folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);

    // The first request only cancels; a further one destroys the window. Two
    // signals sent at once may arrive as one, so the second is repeated until
    // the window is gone.
    ASSERT_TRUE(run.Close());
    auto destroyed = [&] { return capture.Text().find("- wm_Destroy -") != std::string::npos; };
    for (int i = 0; i < 50 && !destroyed(); ++i) {
        ASSERT_TRUE(run.Close());
        Await(destroyed, 400);
    }
    ASSERT_TRUE(destroyed()) << capture.Text();
    EXPECT_FALSE(run.Ended(0, code)) << "the run did not wait for its main program";
    EXPECT_TRUE(fs::exists(folders[0] / "data.bin")) << "the main program's folder was removed";

    std::ofstream(release) << "go";
    ASSERT_TRUE(run.Ended(20000, code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(folders[0]));
}

#ifdef _WIN32
// The default character format of a RichEdit control of another process: the
// message's buffer must lie in that process.
CHARFORMATA RemoteCharFormat(HWND edit) {
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    DWORD pid = 0;
    GetWindowThreadProcessId(edit, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        return cf;
    void* remote = VirtualAllocEx(process, nullptr, sizeof cf, MEM_COMMIT, PAGE_READWRITE);
    if (remote && WriteProcessMemory(process, remote, &cf, sizeof cf, nullptr)) {
        SendMessageA(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(remote));
        ReadProcessMemory(process, remote, &cf, sizeof cf, nullptr);
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return cf;
}

// The boxes of a package run are drawn in the font of the package's
// language: here the download question, answered No.
TEST_F(StubProgram, PackageRunBoxesUseTheLanguagesFont) {
    struct Seen {
        testhelper::WindowInfo box;
        CHARFORMATA text = {};
        int code = -1;
    };
    auto question = [&](const std::string& language) {
        std::ofstream(Path("english.txt"), std::ios::trunc) << "s0=Font test\n" << language;
        const std::string launcher =
            Package("launcher",
                    {"--download-url", "http://127.0.0.1:9/files", "--download-file", "product.exe",
                     "--download-size", "2m", "--ask-download", "--always-download"});
        Seen seen;
        CloseablePackageRun run(launcher, Path(""), nullptr);
        EXPECT_TRUE(run.Started());
        const testhelper::Handle box = testhelper::wait_window("HMsgBox", 20000);
        EXPECT_NE(box, 0u) << "no box";
        if (box == 0)
            return seen;
        seen.box = testhelper::read_window(box);
        seen.text = RemoteCharFormat(
            FindWindowExA(reinterpret_cast<HWND>(box), nullptr, "RICHEDIT", nullptr));
        EXPECT_EQ(seen.box.buttons.size(), 2u);
        testhelper::press_button(box, 1); // No
        EXPECT_TRUE(run.Ended(20000, seen.code));
        return seen;
    };
    const Seen plain = question("");
    const Seen courier = question("FontName=Courier New\nFontSize=12\n");
    EXPECT_EQ(plain.code, container::PKG_EXIT_DOWNLOAD_DECLINED);
    EXPECT_EQ(courier.code, container::PKG_EXIT_DOWNLOAD_DECLINED);
    EXPECT_STREQ(plain.text.szFaceName, "Tahoma");
    EXPECT_LT(plain.text.yHeight, courier.text.yHeight); // 8 points, in whole pixels
    EXPECT_STREQ(courier.text.szFaceName, "Courier New");
    EXPECT_EQ(courier.text.yHeight, 12 * 20);
    EXPECT_GT(courier.box.textArea.height, plain.box.textArea.height);
}
#endif

TEST_F(StubProgram, ProgramWithoutPackageFails) {
    EXPECT_EQ(RunProcess({NativePath(STUB_EXE)}), STUB_EXIT_NO_CONTAINER);
}

#ifndef _WIN32
// Only the bare program answers --help and --version (on standard output, with 0); a package
// passes them on to its main program like any other argument.
TEST_F(StubProgram, BareProgramAnswersHelpAndVersionAPackagePassesThemOn) {
    const auto run = [&](const std::string& program, const std::string& arg) {
        const std::string command = "'" + program + "' " + arg + " >'" + Path("out") + "' 2>'" +
                                    Path("err") + "' </dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(STUB_EXE, "--version"), 0);
    EXPECT_EQ(ReadAll(Path("out")), std::string("stub ") + PROJECT_VERSION_TEXT + "\n");
    EXPECT_EQ(ReadAll(Path("err")), "");
    for (const char* help : {"--help", "-h"}) {
        EXPECT_EQ(run(STUB_EXE, help), 0);
        EXPECT_EQ(ReadAll(Path("out")).rfind("usage: stub --help | --version\n", 0), 0u) << help;
        EXPECT_EQ(ReadAll(Path("err")), "");
    }

    const std::string record = Path("record.txt");
    std::ofstream(Path("record.sh"))
        << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << record << ".part' && mv '"
        << record << ".part' '" << record << "'\n";
    const std::string setup = Package("setup", {"--quiet", "--main", Path("record.sh")});
    EXPECT_EQ(run(setup, "--help --version"), 0);
    ASSERT_TRUE(Await([&] { return fs::exists(record); }));
    EXPECT_EQ(ReadAll(record).rfind("--help\n--version\n", 0), 0u) << ReadAll(record);
    EXPECT_EQ(ReadAll(Path("out")), "");
}
#endif

#ifndef _WIN32
// The first disk of a spanned package restarts from a copy in an extraction
// folder, which reads the pieces from the disk, starts the main program (a
// script here) and removes itself with its folder afterwards.
TEST_F(StubProgram, SpannedFirstDiskRunsFromACopyThatRemovesItself) {
    const std::string record = Path("record.txt");
    std::ofstream(Path("record.sh"))
        << "#!/bin/sh\n{ echo \"$0\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << record
        << ".part' && mv '" << record << ".part' '" << record << "'\n";
    // Bytes that do not compress, so that they fill further pieces.
    std::string big(200000, '\0');
    std::uint32_t x = 1;
    for (char& c : big)
        c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    std::ofstream(Path("big.bin"), std::ios::binary) << big;
    const std::string pieceSize = std::to_string(fs::file_size(STUB_EXE) + 60000);
    const std::string pieces =
        Package("disk", {"--quiet", "--self-copy", "--main", Path("record.sh"), "--file",
                         Path("big.bin"), "--piece-size", pieceSize, "--block-size", "16k"});
    ASSERT_TRUE(fs::exists(pieces + ".002"));
    // The disk's program is its first piece under the package's name.
    const std::string setup = Path("setup");
    fs::copy_file(pieces + ".001", setup);
    fs::rename(pieces + ".001", setup + ".001");
    for (int i = 2; fs::exists(pieces + ".00" + std::to_string(i)); ++i)
        fs::rename(pieces + ".00" + std::to_string(i), setup + ".00" + std::to_string(i));
    fs::permissions(setup, fs::perms::owner_exec, fs::perm_options::add);

    EXPECT_EQ(RunProcess({setup, "/lang=en"}), 0);
    ASSERT_TRUE(Await([&] { return fs::exists(record); }, 30000)) << "the main program did not run";
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> l;
        std::istringstream in(ReadAll(record));
        for (std::string line; std::getline(in, line);)
            l.push_back(line);
        return l;
    }();
    ASSERT_GE(lines.size(), 2u);
    const fs::path folder = fs::path(lines[0]).parent_path();
    EXPECT_NE(folder, fs::path(m_dir));
    EXPECT_EQ(lines[1], "/lang=en");
    const std::string args = ReadAll(record);
    EXPECT_EQ(args.find("SpanCdLvl"), std::string::npos) << args;
    EXPECT_NE(args.find("/OriginExe=" + setup), std::string::npos) << args;
    EXPECT_TRUE(Await([&] { return !fs::exists(folder); }, 20000))
        << "the copy's folder stayed: " << folder;
    EXPECT_TRUE(fs::exists(setup)); // the disk itself is left alone
}
#endif

TEST_F(StubProgram, SecondInstanceOfOnePathDoesNothing) {
    const std::string setup = Package("setup", {});
    // This process holds the window class the package run would use.
    plat::WindowParams params;
    params.className = setup;
    params.proc = ListenerProc;
    const plat::WindowHandle holder = plat::create_window(params);
    ASSERT_NE(holder, 0u);
    std::string lines;
    {
        const DiagnosticCapture capture(Path("err.txt"));
        EXPECT_EQ(RunProcess({setup}, capture.Target()), 0);
        lines = capture.Text();
    }
    plat::destroy_window(holder);
    EXPECT_NE(lines.find(" ==== STUB END ====> "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("- wm_Destroy -"), std::string::npos) << "a second window ran";
}

TEST_F(StubProgram, PlainAgentStartsItsCopyAndForwardsSwitches) {
    const std::string tool = Package("tool", {"--agent", "--agent-file", std::string("tool") + kExe,
                                              "--info-file", "tool.ini", "--run-log"});
    const std::string copy = Path(std::string("X_tool") + kExe);
    const std::string copyClass = ".AutoUpdate.X_tool";

    plat::WindowParams params;
    params.className = "stub-program-test-listener";
    params.proc = ListenerProc;
    const plat::WindowHandle listener = plat::create_window(params);
    ASSERT_NE(listener, 0u);

    // The first start makes the copy and hands it the listener.
    const std::string wmMsg =
        "/WM_MSG=" + std::to_string(listener) + ":" + std::to_string(kReportMsg);
    EXPECT_EQ(RunProcess({tool, wmMsg, "/DELAY=5"}), 0);
    EXPECT_TRUE(fs::exists(copy));
    ASSERT_TRUE(Await([&] { return g_reports.size() >= 2; })) << "no listener reports";
    EXPECT_EQ(g_reports[0].code, 50u);
    const plat::WindowHandle agent = plat::find_window(copyClass);
    ASSERT_NE(agent, 0u);
    EXPECT_EQ(static_cast<plat::WindowHandle>(g_reports[0].value), agent);
    EXPECT_EQ(g_reports[1].code, 51u);
    EXPECT_EQ(g_reports[1].value, 1125);
#ifdef _WIN32
    // The agent's window as another process sees it: hidden, centred, its
    // title from the package, the three children in their places.
    HWND hwnd = reinterpret_cast<HWND>(agent);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    const plat::Rect want = CentredFrame(plat::work_area());
    EXPECT_EQ(frame.left, want.x);
    EXPECT_EQ(frame.top, want.y);
    EXPECT_EQ(frame.right - frame.left, 492);
    EXPECT_EQ(frame.bottom - frame.top, 110);
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "Program test");
    plat::WindowInfo info;
    ASSERT_TRUE(plat::describe_window(agent, info));
    ASSERT_EQ(info.children.size(), 3u);
    EXPECT_EQ(info.children[0].className, "Static");
    EXPECT_EQ(info.children[0].rect.x, 70);
    EXPECT_EQ(info.children[1].className, "msctls_progress32");
    EXPECT_EQ(info.children[1].rect.y, 38);
    EXPECT_EQ(info.children[2].rect.x, 416);
    EXPECT_EQ(info.children[2].style & 0x10000000u, 0u);
#endif

    // A setter through message 1125 lands in the settings file.
    ASSERT_TRUE(plat::post_message(agent, wm_AgentMsg, AC_SET_PROBE_INTERVAL, 3600));
    const std::string settings = Path("tool.original");
    EXPECT_TRUE(Await(
        [&] { return ReadAll(settings).find("ProbeSecondsInterval=3600") != std::string::npos; }));

    // A second start reuses the copy; its stop request ends it.
    EXPECT_EQ(RunProcess({tool, "/STOP=0"}), 0);
    EXPECT_TRUE(Await([&] { return plat::find_window(copyClass) == 0; })) << "copy still runs";
    ASSERT_TRUE(Await([&] { return g_reports.size() >= 3; }));
    EXPECT_EQ(g_reports[2].code, 43u);
    plat::destroy_window(listener);

    const std::string log = ReadAll(Path("X_tool.log"));
    EXPECT_NE(log.find("   CreateAndRun_X_Exe() --- Start"), std::string::npos) << log;
    EXPECT_NE(log.find("   WinExec: " + copy + " /SleepX=5"), std::string::npos) << log;
    EXPECT_NE(log.find(" X WinMain"), std::string::npos) << log;
    EXPECT_NE(log.find("   PostProcessMessage(wm_ShutDown) to: " + copy), std::string::npos);
    EXPECT_NE(log.find(" X .. DestroyMainWindow() - Start"), std::string::npos);
}

TEST_F(StubProgram, PlainAgentReplacesItsRunningCopyOnRequest) {
    const std::string tool =
        Package("tool", {"--agent", "--agent-file", std::string("tool") + kExe, "--run-log"});
    const std::string copyClass = ".AutoUpdate.X_tool";
    EXPECT_EQ(RunProcess({tool}), 0);
    plat::WindowHandle first = 0;
    ASSERT_TRUE(Await([&] { return (first = plat::find_window(copyClass)) != 0; }));

    // The running copy is asked to end and replaced by a new one.
    EXPECT_EQ(RunProcess({tool, "/_ZZ=99"}), 0);
    plat::WindowHandle second = 0;
    EXPECT_TRUE(Await([&] {
        second = plat::find_window(copyClass);
        return second != 0 && second != first;
    }));
    EXPECT_FALSE(plat::is_window(first));

    EXPECT_EQ(RunProcess({tool, "/STOP=0"}), 0);
    EXPECT_TRUE(Await([&] { return plat::find_window(copyClass) == 0; }));
    // The copy removes its own file once it has ended.
    EXPECT_TRUE(Await([&] { return !fs::exists(Path(std::string("X_tool") + kExe)); }));
    const std::string log = ReadAll(Path("X_tool.log"));
    EXPECT_NE(log.find("   ThisIs_Plain_AutoUpdate_Exe=TRUE"), std::string::npos) << log;
    // The version comes from the program's version data (a resource on
    // Windows, a marked text in the ELF file).
    EXPECT_NE(log.find(std::string("   Agent Version=") + PROJECT_VERSION_TEXT + "\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" X DeleteMySelf"), std::string::npos) << log;
}

TEST_F(StubProgram, MessageToAnAgentCopyThatCannotBeMadeIsReported) {
    const std::string tool =
        Package("tool", {"--agent", "--agent-file", std::string("tool") + kExe, "--run-log"});
    // A folder in the copy's place: the copy cannot be written.
    fs::create_directory(Path(std::string("X_tool") + kExe));
    EXPECT_EQ(RunProcess({tool, "/STOP=1"}), STUB_EXIT_COPY_FAILED);
    EXPECT_NE(ReadAll(Path("X_tool.log")).find("Create X_ File failed"), std::string::npos);
}

TEST_F(StubProgram, AgentCopyProbesDownloadsAndChecksAnUpdate) {
    LoopbackServer server;
    const LeftoverGuard leftovers(m_dir);
    ASSERT_GT(server.Port(), 0);
    const UpdateSite site = Site(server);
    const std::string& base = site.base;
    const std::string tool = AgentPackage(site);
    const std::string update = Package("server/update", site.common);

    std::ofstream(Path("server/tool.ini"))
        << "[NewSetup]\nDownloadURL_UPDATE=" << base << "\nNameOfUpdateFile=" << kUpdateName
        << "\nSizeOfUpdateFile=" << fs::file_size(update)
        << "\nVersionNew=5\nStamp=7\nShutDownMethod=Don't Shut Down\n";
    std::ofstream(Path("tool.original"))
        << "[OriginalSetup]\nProbeSecondsInterval=0\nVersionOriginal=4\nStamp=6\n";

    plat::WindowParams params;
    params.className = "stub-program-test-listener";
    params.proc = ListenerProc;
    const plat::WindowHandle listener = plat::create_window(params);
    ASSERT_NE(listener, 0u);
    const std::string wmMsg =
        "/WM_MSG=" + std::to_string(listener) + ":" + std::to_string(kReportMsg);
    // "/DELAY=0" gives the copy "/SleepX=0": it probes on its first tick.
    EXPECT_EQ(RunProcess({tool, wmMsg, "/DELAY=0"}), 0);
    auto reported = [&](plat::WParam code, plat::LParam value) {
        for (const Report& r : g_reports)
            if (r.code == code && r.value == value)
                return true;
        return false;
    };
    EXPECT_TRUE(Await([&] { return reported(42, 2); }, 20000)) << "no install step";
    for (plat::WParam code : {40u, 41u, 42u})
        EXPECT_TRUE(reported(code, 1) && reported(code, 2)) << code;

    EXPECT_EQ(RunProcess({tool, "/STOP=0"}), 0);
    EXPECT_TRUE(Await([&] { return plat::find_window(".AutoUpdate.X_tool") == 0; }));
    plat::destroy_window(listener);

    const std::string log = ReadAll(Path("X_tool.log"));
    EXPECT_NE(log.find("GetOkToPerformAU = 6 - OK"), std::string::npos) << log;
    // The start line names the source as first tried, a file path joined
    // with the system's separator; the end line names the URL fetched.
    EXPECT_NE(log.find("Download END:   " + base + "/" + kUpdateName), std::string::npos) << log;
    // The probe time is recorded with its readable copy; the downloaded
    // package is gone after the install step.
    const std::string original = ReadAll(Path("tool.original"));
    EXPECT_NE(original.find("__ProbeSecondsLast="), std::string::npos) << original;
    EXPECT_FALSE(fs::exists(Path(kUpdateName)));
}

#ifndef _WIN32
// Counts the occurrences of part in text.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A No to the download question is an answer: the next agent run within
// the re-ask interval neither asks nor fetches; a new stamp is asked again.
// The boxes are answered from a script (STUB_ANSWERS), which only the
// terminal boxes of POSIX read.
TEST_F(StubProgram, DeclinedUpdateIsNotOfferedAgainUntilANewStamp) {
    LoopbackServer server;
    const LeftoverGuard leftovers(m_dir);
    ASSERT_GT(server.Port(), 0);
    const UpdateSite site = Site(server);
    const std::string tool = AgentPackage(site);
    const std::string update = Package("server/update", site.common);
    auto publish = [&](int stamp) {
        std::ofstream(Path("server/tool.ini"))
            << "[NewSetup]\nDownloadURL_UPDATE=" << site.base
            << "\nNameOfUpdateFile=" << kUpdateName
            << "\nSizeOfUpdateFile=" << fs::file_size(update) << "\nVersionNew=5\nStamp=" << stamp
            << "\nProgramName=Tool\nRequestConfirmationBeforeDownload=1\n";
    };
    std::ofstream(Path("tool.original"))
        << "[OriginalSetup]\nProbeSecondsInterval=0\n"
           "ReAskSecondsInterval=3600\nVersionOriginal=4\nStamp=6\n";
    std::ofstream(Path("answers.txt")) << "n\n";
    setenv("STUB_ANSWERS", Path("answers.txt").c_str(), 1);
    struct Unset {
        ~Unset() { unsetenv("STUB_ANSWERS"); }
    } unset;
    const std::string copyClass = ".AutoUpdate.X_tool";
    // One agent run: its single probe, then it is stopped and gone.
    auto agentRun = [&](std::size_t probe) {
        EXPECT_EQ(RunProcess({tool, "/DELAY=0"}), 0);
        EXPECT_TRUE(Await(
            [&] {
                const std::string log = ReadAll(Path("X_tool.log"));
                return Count(log, "Offer ") + Count(log, "GetOkToPerformAU = 2") >= probe;
            },
            20000))
            << ReadAll(Path("X_tool.log"));
        EXPECT_EQ(RunProcess({tool, "/STOP=0"}), 0);
        EXPECT_TRUE(Await([&] { return plat::find_window(copyClass) == 0; }));
        EXPECT_TRUE(Await([&] { return !fs::exists(Path(std::string("X_tool") + kExe)); }));
    };

    publish(7);
    agentRun(1);
    std::string log = ReadAll(Path("X_tool.log"));
    EXPECT_EQ(Count(log, "Offer 7: declined"), 1u) << log;
    EXPECT_NE(ReadAll(Path("tool.original")).find("Stamp=7"), std::string::npos);

    agentRun(2); // within the re-ask interval
    log = ReadAll(Path("X_tool.log"));
    EXPECT_NE(log.find("GetOkToPerformAU = 2 - Too early for retesting"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "Offer 7: declined"), 1u) << log;

    publish(8);
    agentRun(3);
    log = ReadAll(Path("X_tool.log"));
    EXPECT_EQ(Count(log, "Offer 8: declined"), 1u) << log;

    // Nothing but the INFO file was ever transferred.
    FILE* requests = popen(("curl -s " + server.Url("/log")).c_str(), "r");
    ASSERT_NE(requests, nullptr);
    std::string lines;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, requests)) > 0;)
        lines.append(buf, n);
    pclose(requests);
    EXPECT_EQ(Count(lines, "HTTP_Connect_3 /file" + Path("server/tool.ini")), 3u) << lines;
    EXPECT_EQ(Count(lines, "HTTP_Connect_3 /file" + Path("server/" + kUpdateName)), 0u) << lines;
    EXPECT_FALSE(fs::exists(Path(kUpdateName)));
}
#endif

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The whole install: the running product is ended, the update package's
// installer runs and removes the shared atom, the new version is recorded,
// and the product and the agent start again.
TEST_F(StubProgram, AgentCopyInstallsAnUpdateAndRestartsTheProductAndItself) {
    LoopbackServer server;
    const LeftoverGuard leftovers(m_dir);
    ASSERT_GT(server.Port(), 0);
    const UpdateSite site = Site(server);
    const std::string& base = site.base;
    const std::string tool = AgentPackage(site);
    std::vector<std::string> updateOptions = site.common;
    for (const std::string& o :
         {std::string("--main"), NativePath(RECORDER_EXE), std::string("--name"),
          std::string("install") + kExe, std::string("--params"), "/record=" + Path("install.txt")})
        updateOptions.push_back(o);
    const std::string update = Package("server/update", updateOptions);

    // The product: a copy of the recorder, so that it is found by its path.
    const std::string product = Path(std::string("product") + kExe);
    fs::copy_file(NativePath(RECORDER_EXE), product);
    StartedProcess productRun("\"" + product + "\" /stay");
    ASSERT_TRUE(productRun.Started());
    ASSERT_TRUE(Await([&] { return !ReadAll(product + ".txt").empty(); }));

    std::ofstream(Path("server/tool.ini"))
        << "[NewSetup]\nDownloadURL_UPDATE=" << base << "\nNameOfUpdateFile=" << kUpdateName
        << "\nSizeOfUpdateFile=" << fs::file_size(update)
        << "\nVersionNew=5\nStamp=7\nRunningProcess=" << product << "\nShutDownMethod="
#ifdef _WIN32
        << "Using Terminate Process" // the product has no window to close
#else
        << "Using WM_CLOSE" // a program without a window: SIGTERM
#endif
        << "\nRestartProcess=1\n";
    std::ofstream(Path("tool.original"))
        << "[OriginalSetup]\nProbeSecondsInterval=0\nVersionOriginal=4\nStamp=6\n";

    const std::string copyClass = ".AutoUpdate.X_tool";
    EXPECT_EQ(RunProcess({tool, "/DELAY=0"}), 0);
    plat::WindowHandle first = 0;
    ASSERT_TRUE(Await([&] { return (first = plat::find_window(copyClass)) != 0; }));
    // The product ended by the agent is reaped here; then it runs again.
    EXPECT_TRUE(productRun.AwaitEnd(20000)) << ReadAll(Path("X_tool.log"));
    EXPECT_TRUE(Await([&] { return Lines(ReadAll(product + ".txt")).size() >= 2; }, 20000))
        << ReadAll(Path("X_tool.log"));
    plat::WindowHandle second = 0;
    EXPECT_TRUE(Await(
        [&] {
            second = plat::find_window(copyClass);
            return second != 0 && second != first;
        },
        30000))
        << "the agent did not start again";

    EXPECT_EQ(RunProcess({tool, "/STOP=0"}), 0);
    EXPECT_TRUE(Await([&] { return plat::find_window(copyClass) == 0; }));

    EXPECT_EQ(Lines(ReadAll(product + ".txt")), (std::vector<std::string>{"/stay", ""}));
    const std::string install = ReadAll(Path("install.txt"));
    EXPECT_EQ(install.rfind("/OriginalInfoFile=", 0), 0u) << install;
    EXPECT_NE(install.find(Path("tool.ini")), std::string::npos) << install;
    EXPECT_NE(install.find("/TH_ID=_"), std::string::npos) << install;
    const std::string original = ReadAll(Path("tool.original"));
    EXPECT_NE(original.find("VersionOriginal=5"), std::string::npos) << original;
    EXPECT_NE(original.find("Stamp=7"), std::string::npos) << original;
    EXPECT_FALSE(fs::exists(Path(kUpdateName)));
    const std::string log = ReadAll(Path("X_tool.log"));
    EXPECT_NE(log.find("PerformAutoUpdate() - END    Result=TRUE"), std::string::npos) << log;
#ifndef _WIN32
    EXPECT_NE(log.find("Shut Down Process() - SIGTERM sent to its process"), std::string::npos)
        << log;
#endif
    EXPECT_NE(log.find("Shut Down Process() - ended"), std::string::npos) << log;
    // The plain agent starts again; it makes the new copy after its wait.
    EXPECT_NE(log.find(".. WinExec - \"" + tool + "\" /_ZZ=99 /WAIT=10"), std::string::npos) << log;
}

} // namespace
