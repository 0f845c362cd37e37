// The start of each role with the system replaced by a scripted fake: which
// copies are made and started, what is forwarded, and the exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "startup/agent.h"
#include "startup/exitcodes.h"
#include "startup/program.h"
#include "startup/runlog.h"
#include "testhelper/doubles.h"

namespace {

// The window class under which the fake shows the running copy; the AgentCopy test expects
// StubStartup's ClassName for "/apps/X_tool" to be this same text, so the stub's lookups and
// FindWindow meet on it.
const std::string kCopyClass = ".AutoUpdate.X_tool";

// One recorded Post call, kept in call order so the tests can check each message with its wParam
// and lParam.
struct Posted {
    plat::WindowHandle w;
    std::uint32_t msg;
    plat::WParam wp;
    plat::LParam lp;
};

// ManualClock makes each Wait of the stub advance `now` at once, so waits cost no real time. The
// windows and files sets stand in for the system. A started copy only becomes visible through
// FindWindow once the clock has moved far enough.
class FakeServices : public stubtest::ManualClock<StartupServices> {
public:
    // Windows that exist, by class.
    std::set<std::string> windows;
    // Paths that exist; CopyProgram adds its target, and a copy that ends on close removes
    // copyPath from it.
    std::set<std::string> files;
    // When false, CopyProgram fails before recording anything; the tests then expect
    // STUB_EXIT_COPY_FAILED.
    bool copyOk = true;
    // After a start, the copy's window appears this many ms later (-1: never).
    int copyWindowAfterMs = 400;
    // The running copy ends when asked to close (else it hangs on).
    bool copyEndsOnClose = true;
    // The answer of RunWindow; false makes a package run end with STUB_EXIT_NO_WINDOW.
    bool windowOk = true;

    // The clock at the last successful Start. The copy's window appears at startedAt +
    // copyWindowAfterMs: a start at 0 with 1200 shows it to the first lookup at now >= 1200.
    std::uint64_t startedAt = 0;
    bool started = false;
    // The copy made is the program started; it runs while its window is up.
    struct CopyPrograms : stubtest::RecordingPrograms {
        FakeServices& sys;
        explicit CopyPrograms(FakeServices& s) : sys(s) {}
        // The path is ignored; the copy counts as running only while its class is in windows,
        // whether a test put it there or FindWindow added it.
        bool IsRunning(const std::string&) override { return sys.windows.count(kCopyClass) > 0; }
        bool Start(const std::string& commandLine, bool shown) override {
            // A refused start (startWorks false) leaves started unset, so the copy's window never
            // appears.
            if (!RecordingPrograms::Start(commandLine, shown))
                return false;
            sys.started = true;
            sys.startedAt = sys.now;
            return true;
        }
    } programs{*this};
    // Each successful copy as (from, to).
    std::vector<std::pair<std::string, std::string>> copies;
    std::vector<Posted> posts;
    std::vector<std::string> ranWindows;
    // The folder flag of each DeleteMySelf call: true for the restarted spanned copy, false for
    // the agent copy.
    std::vector<bool> deletes;
    std::string overrides;
    bool testModeChecked = false;

    bool CopyProgram(const std::string& from, const std::string& to) override {
        if (!copyOk)
            return false;
        copies.emplace_back(from, to);
        files.insert(to);
        return true;
    }
    bool FileExists(const std::string& path) override { return files.count(path) > 0; }
    // The copy's class is added lazily, at the first lookup once its delay has passed after a
    // start; -1 means never. A std::set count is 0 or 1, so a present class yields handle 0x501
    // and a missing one 0.
    plat::WindowHandle FindWindow(const std::string& cls) override {
        if (cls == kCopyClass && started && copyWindowAfterMs >= 0 &&
            now >= startedAt + static_cast<std::uint64_t>(copyWindowAfterMs))
            windows.insert(cls);
        return windows.count(cls) ? 0x500 + windows.count(cls) : 0;
    }
    // The copy's window belongs to the program at this path.
    plat::WindowHandle FindProgramWindow(const std::string& path) override {
        // FindWindow runs first so the delayed appearance still applies; the handle is then given
        // only for copyWindowPath, so a class owned by another folder's program yields 0.
        const plat::WindowHandle w = FindWindow(kCopyClass);
        return path == copyWindowPath ? w : 0;
    }
    bool Post(plat::WindowHandle w, std::uint32_t msg, plat::WParam wp, plat::LParam lp) override {
        posts.push_back({w, msg, wp, lp});
        // CountPosts already includes this post, so only the second close ends the copy, removing
        // its window and file; the first is ignored. With copyEndsOnClose false nothing ends, and
        // the stub's wait for the end runs out.
        if (msg == plat::MSG_CLOSE && copyEndsOnClose && CountPosts(plat::MSG_CLOSE) == 2) {
            windows.erase(kCopyClass);
            files.erase(copyPath);
        }
        return true;
    }
    // The fixed folder under which the spanned first disk builds its copy's path.
    std::string ExtractionFolder() override { return "/tmp/SETUP_77"; }
    void DeleteMySelf(bool folder) override { deletes.push_back(folder); }
    void CheckTestMode() override { testModeChecked = true; }
    bool RunWindow(const std::string& cls) override {
        ranWindows.push_back(cls);
        return windowOk;
    }
    // Differs from every STUB_EXIT code, so a run returning 17 shows the package's code was passed
    // on.
    int PackageExitCode() override { return 17; }
    void SetOverrides(const std::string& list) override { overrides = list; }

    // Each bool comparison adds 0 or 1, giving the number of posts of msg.
    int CountPosts(std::uint32_t msg) const {
        int n = 0;
        for (const Posted& p : posts)
            n += p.msg == msg;
        return n;
    }

    std::string copyPath = "/apps/X_tool";
    // Declared after copyPath, so it is initialized from it; the copy's window then belongs to
    // this installation's copy unless a test changes it.
    std::string copyWindowPath = copyPath;
};

// Facts of an agent container named "tool": the default path /apps/tool gives the PlainAgent role,
// while "/apps/X_tool" gives AgentCopy.
StartupFacts AgentFacts(const std::string& args, const std::string& program = "/apps/tool") {
    StartupFacts f;
    f.sProgramPath = program;
    f.sArgs = args;
    f.bContainer = true;
    f.bAgent = true;
    f.sAgentName = "tool";
    return f;
}

// Neither agent nor self copy: the window's class is the program path, and nothing is deleted.
TEST(PackageRun, RunsItsWindowAndPassesTheExitCodeOn) {
    FakeServices sys;
    StartupFacts f;
    f.sProgramPath = "/pkg/setup";
    f.bContainer = true;
    StubStartup s(f, sys, sys.programs);
    EXPECT_EQ(s.Run(), 17);
    ASSERT_EQ(sys.ranWindows.size(), 1u);
    EXPECT_EQ(sys.ranWindows[0], "/pkg/setup");
    EXPECT_TRUE(sys.deletes.empty());
}

// The missing container is reported before any window runs; the same fake is then reused with a
// failing window.
TEST(PackageRun, FailuresEndWithTheirOwnCodes) {
    FakeServices sys;
    StartupFacts f;
    f.sProgramPath = "/pkg/setup";
    f.bContainer = false;
    EXPECT_EQ(StubStartup(f, sys, sys.programs).Run(), STUB_EXIT_NO_CONTAINER);
    EXPECT_TRUE(sys.ranWindows.empty());

    f.bContainer = true;
    sys.windowOk = false;
    EXPECT_EQ(StubStartup(f, sys, sys.programs).Run(), STUB_EXIT_NO_WINDOW);
}

// The class is the program path, so an existing window of it ends the run with OK and no window of
// its own.
TEST(PackageRun, SecondInstanceOfOneClassDoesNothing) {
    FakeServices sys;
    sys.windows.insert("/pkg/setup");
    StartupFacts f;
    f.sProgramPath = "/pkg/setup";
    f.bContainer = true;
    EXPECT_EQ(StubStartup(f, sys, sys.programs).Run(), STUB_EXIT_OK);
    EXPECT_TRUE(sys.ranWindows.empty());
}

// Started from the extraction folder with a span level, the copy runs the package and deletes
// itself with its folder.
TEST(PackageRun, RestartedCopyOfASpannedPackageDeletesItself) {
    FakeServices sys;
    StartupFacts f;
    f.sProgramPath = "/tmp/SETUP_77/Y_setup";
    f.sArgs = "/SpanCdLvl=2 /OriginExe=\"/media/cd/setup\"";
    f.bContainer = true;
    f.bSelfCopy = true;
    EXPECT_EQ(StubStartup(f, sys, sys.programs).Run(), 17);
    ASSERT_EQ(sys.deletes.size(), 1u);
    EXPECT_TRUE(sys.deletes[0]);
}

// The copy named Y_setup goes into the extraction folder and is started hidden. Its command line
// keeps the original switches, then adds the span level, the first disk's next file (the program
// path plus ".001") and the origin, both quoted because the path holds a space.
TEST(SpannedFirstDisk, CopiesItselfAndRestartsTheCopy) {
    FakeServices sys;
    StartupFacts f;
    f.sProgramPath = "/media/my cd/setup";
    f.sArgs = "/hide";
    f.bContainer = true;
    f.bSelfCopy = true;
    StubStartup s(f, sys, sys.programs);
    EXPECT_EQ(s.Role(), StubRole::SpannedFirstDisk);
    EXPECT_EQ(s.Run(), STUB_EXIT_OK);
    ASSERT_EQ(sys.copies.size(), 1u);
    const std::string target = std::string("/tmp/SETUP_77") + plat::kPathSeparator + "Y_setup";
    EXPECT_EQ(sys.copies[0].second, target);
    ASSERT_EQ(sys.programs.starts.size(), 1u);
    EXPECT_EQ(sys.programs.starts[0].first,
              target + " /hide /SpanCdLvl=2 /SpanDiskFName1=\"/media/my cd/setup.001\" "
                       "/OriginExe=\"/media/my cd/setup\"");
    EXPECT_FALSE(sys.programs.starts[0].second);
    EXPECT_TRUE(sys.ranWindows.empty());

    FakeServices failing;
    failing.programs.startWorks = false;
    // The copy is made but the start fails; the next run fails at the copy, so no start is tried.
    EXPECT_EQ(StubStartup(f, failing, failing.programs).Run(), STUB_EXIT_START_FAILED);
    failing.copyOk = false;
    EXPECT_EQ(StubStartup(f, failing, failing.programs).Run(), STUB_EXIT_COPY_FAILED);
}

// /WAIT=2 moves the clock by at least 2000 ms. /TRANSIENT becomes /TRANSIENTx and /DELAY becomes
// /SleepX on the hidden copy's command line, and no message is posted.
TEST(PlainAgent, MakesAndStartsItsCopyWithTheHandedOverSwitches) {
    FakeServices sys;
    StubStartup s(AgentFacts("/WAIT=2 /TRANSIENT=1|1|0 /DELAY=30"), sys, sys.programs);
    EXPECT_EQ(s.Role(), StubRole::PlainAgent);
    EXPECT_EQ(s.Run(), STUB_EXIT_OK);
    EXPECT_GE(sys.now, 2000u);
    ASSERT_EQ(sys.copies.size(), 1u);
    EXPECT_EQ(sys.copies[0].first, "/apps/tool");
    EXPECT_EQ(sys.copies[0].second, "/apps/X_tool");
    ASSERT_EQ(sys.programs.starts.size(), 1u);
    EXPECT_EQ(sys.programs.starts[0].first, "/apps/X_tool /TRANSIENTx=1|1|0 /SleepX=30");
    EXPECT_FALSE(sys.programs.starts[0].second);
    EXPECT_TRUE(sys.posts.empty());
    EXPECT_TRUE(sys.ranWindows.empty()); // the plain agent never opens a window
}

// A copy whose file and window are already there is neither made again nor started; each switch
// becomes one post, in the order given.
TEST(PlainAgent, ReusesARunningCopyAndForwardsEachSwitch) {
    FakeServices sys;
    sys.windows.insert(kCopyClass);
    sys.files.insert("/apps/X_tool");
    EXPECT_EQ(StubStartup(AgentFacts("/STOP=3 /wm_msg=100:2 /TEST=0"), sys, sys.programs).Run(),
              STUB_EXIT_OK);
    EXPECT_TRUE(sys.copies.empty());
    EXPECT_TRUE(sys.programs.starts.empty());
    ASSERT_EQ(sys.posts.size(), 3u);
    EXPECT_EQ(sys.posts[0].msg, wm_ShutDown);
    EXPECT_EQ(sys.posts[0].wp, 3u);
    EXPECT_EQ(sys.posts[1].msg, wm_LocalMsg);
    EXPECT_EQ(sys.posts[1].wp, 100u);
    EXPECT_EQ(sys.posts[1].lp, 2);
    EXPECT_EQ(sys.posts[2].msg, wm_AgentMsg);
    EXPECT_EQ(sys.posts[2].wp, 31u);
    EXPECT_EQ(sys.posts[2].lp, 0);
}

TEST(PlainAgent, SwitchesNeverReachAnotherInstallationsCopy) {
    // The copy's class is taken by a copy of the same name in another folder;
    // this installation's copy file is there but does not run.
    FakeServices sys;
    sys.windows.insert(kCopyClass);
    sys.copyWindowPath = "/other/X_tool";
    sys.files.insert("/apps/X_tool");
    // FindProgramWindow gives 0 for /apps/X_tool, so the switches are reported undelivered and
    // nothing is posted.
    EXPECT_EQ(StubStartup(AgentFacts("/STOP=3 /TEST=0"), sys, sys.programs).Run(),
              STUB_EXIT_NOT_DELIVERED);
    EXPECT_TRUE(sys.posts.empty());
}

TEST(PlainAgent, NewCopyGetsTheUpdateCycleOnlyOnceItsWindowIsUp) {
    FakeServices sys;
    sys.copyWindowAfterMs = 1200;
    // /TEST=1 is posted only once the window shows at 1200 ms; a wm_ShutDown with 2 follows,
    // though no /STOP was given.
    EXPECT_EQ(StubStartup(AgentFacts("/TEST=1"), sys, sys.programs).Run(), STUB_EXIT_OK);
    ASSERT_EQ(sys.programs.starts.size(), 1u);
    ASSERT_EQ(sys.posts.size(), 2u);
    EXPECT_GE(sys.now, 1200u);
    EXPECT_EQ(sys.posts[0].msg, wm_AgentMsg);
    EXPECT_EQ(sys.posts[0].wp, 31u);
    EXPECT_EQ(sys.posts[0].lp, 1);
    EXPECT_EQ(sys.posts[1].msg, wm_ShutDown);
    EXPECT_EQ(sys.posts[1].wp, 2u);
}

TEST(PlainAgent, UndeliverableMessagesAreReportedAfterABoundedWait) {
    FakeServices sys;
    sys.copyWindowAfterMs = -1;
    // The window never shows: the stub gives up after kCopyWindowWaitMs, less than a second beyond
    // it, and posts nothing.
    EXPECT_EQ(StubStartup(AgentFacts("/STOP=0"), sys, sys.programs).Run(), STUB_EXIT_NOT_DELIVERED);
    EXPECT_TRUE(sys.posts.empty());
    EXPECT_GE(sys.now, kCopyWindowWaitMs);
    EXPECT_LT(sys.now, kCopyWindowWaitMs + 1000);

    FakeServices none; // no copy at all, and none can be made
    none.copyOk = false;
    // With no copy running, a copy that cannot be made ends the run before any wait.
    EXPECT_EQ(StubStartup(AgentFacts("/TEST=0"), none, none.programs).Run(), STUB_EXIT_COPY_FAILED);
}

TEST(PlainAgent, ReplacingARunningCopyWaitsForItsEnd) {
    FakeServices sys;
    sys.windows.insert(kCopyClass);
    sys.files.insert("/apps/X_tool");
    // /_ZZ=99 makes the stub close the running copy (two closes, the second ending it), then copy
    // and start it anew.
    EXPECT_EQ(StubStartup(AgentFacts("/_ZZ=99"), sys, sys.programs).Run(), STUB_EXIT_OK);
    EXPECT_EQ(sys.CountPosts(plat::MSG_CLOSE), 2);
    ASSERT_EQ(sys.copies.size(), 1u);
    ASSERT_EQ(sys.programs.starts.size(), 1u);

    FakeServices stuck;
    stuck.windows.insert(kCopyClass);
    stuck.files.insert("/apps/X_tool");
    stuck.copyEndsOnClose = false;
    // A copy that never ends leaves the run busy within a second past kCopyEndWaitMs, and nothing
    // is copied over it.
    EXPECT_EQ(StubStartup(AgentFacts("/_ZZ=99"), stuck, stuck.programs).Run(), STUB_EXIT_COPY_BUSY);
    EXPECT_TRUE(stuck.copies.empty());
    EXPECT_LT(stuck.now, kCopyEndWaitMs + 1000);
}

TEST(AgentCopy, RunsTheAgentWindowTakesItsOverridesAndRemovesItself) {
    FakeServices sys;
    // Run as the copy itself, the stub checks test mode, runs its window, takes the /TRANSIENTx
    // text as overrides and deletes itself without its folder.
    StubStartup s(AgentFacts("/TRANSIENTx=1|0|1|1|1|1|0|0 /SleepX=5", "/apps/X_tool"), sys,
                  sys.programs);
    EXPECT_EQ(s.Role(), StubRole::AgentCopy);
    EXPECT_EQ(s.ClassName(), ".AutoUpdate.X_tool");
    EXPECT_EQ(s.Run(), STUB_EXIT_OK);
    EXPECT_TRUE(sys.testModeChecked);
    ASSERT_EQ(sys.ranWindows.size(), 1u);
    EXPECT_EQ(sys.overrides, "1|0|1|1|1|1|0|0");
    ASSERT_EQ(sys.deletes.size(), 1u);
    EXPECT_FALSE(sys.deletes[0]);
}

TEST(RunLog, PlainAgentWritesItsSteps) {
    const std::string log = plat::temp_folder() + "/X_runlog-test.log";
    // An old log is removed first, so the text read back comes from this run only.
    std::remove(log.c_str());
    // The third argument leads every logged line, as the expected lines show; each ends in "\r\n".
    TheRunLog().Configure(true, log, "   ");
    FakeServices sys;
    sys.windows.insert(kCopyClass);
    sys.files.insert("/apps/X_tool");
    StubStartup(AgentFacts("/STOP=1"), sys, sys.programs).Run();
    // Logging is turned off before the file is read, so later runs in the process write nothing to
    // it.
    TheRunLog().Configure(false, "", "   ");

    std::ifstream in(log, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::remove(log.c_str());
    const char* expected[] = {
        "   DoRunStubWin() --- Start\r\n",
        "   X_ExeIsRunning=TRUE\r\n",
        "   ThisIs_Plain_AutoUpdate_Exe=TRUE\r\n",
        "   ThisIs_X_AutoUpdate_Exe=FALSE\r\n",
        "   HandleParamOK() --- Start\r\n",
        "   PostProcessMessage(wm_ShutDown) to: /apps/X_tool\r\n",
        "   HandleParamOK() --- End\r\n",
        "   DoRunStubWin() --- End\r\n",
    };
    // Each line is searched for from where the previous one was found, so the expected lines must
    // appear in this order.
    std::size_t at = 0;
    for (const char* line : expected) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
    // The running copy is reused, not made again.
    EXPECT_NE(text.find("CreateAndRun_X_Exe() --- Start"), std::string::npos);
    // The file and window exist, so the step that creates the copy's file is never logged.
    EXPECT_EQ(text.find("Create X_ File"), std::string::npos);
}

} // namespace
