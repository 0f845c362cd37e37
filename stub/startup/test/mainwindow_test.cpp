// The start-up window in this process: its layout for both reading
// directions, the progress entry, the status line, messages from other
// processes, the listener reports and the two-step close.
#include <gtest/gtest.h>

#include <vector>

#include "dialogs/MsgBox.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "runtime_fixture.h"
#include "startup/agent.h"
#include "startup/agent_settings.h"
#include "startup/mainwindow.h"
#include "util/services.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

// The expected positions match the work-area origin plus half the room left around a fixed 492 by
// 110 frame.
TEST(MainWindowLayout, CentredInTheWorkArea) {
    struct Case {
        plat::Rect work;
        int x, y;
    };
    // (1024-492)/2 = 266 and (768-110)/2 = 329. Offset by the origin: 10 + 509/2 = 264 and 20 +
    // 391/2 = 215. Too small: -91/2 = -45 and -10/2 = -5.
    const Case cases[] = {{{0, 0, 1024, 768}, 266, 329},
                          {{10, 20, 1001, 501}, 264, 215},
                          // Narrower than the window: the division rounds toward zero.
                          {{0, 0, 401, 100}, -45, -5}};
    for (const Case& c : cases) {
        const plat::Rect r = CentredFrame(c.work);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, 492);
        EXPECT_EQ(r.height, 110);
    }
}

// Negative pixel heights, points times dpi over 72 rounded to nearest. 8*96/72 = 10.67 gives -11,
// and 10*120/72 = 16.67 gives -17.
TEST(MainWindowLayout, FontHeightRoundsLikeMulDiv) {
    EXPECT_EQ(FontHeight(8, 96), -11);
    EXPECT_EQ(FontHeight(9, 96), -12);
    EXPECT_EQ(FontHeight(10, 120), -17);
    EXPECT_EQ(FontHeight(12, 72), -12);
}

struct Seen {
    std::uint32_t msg;
    plat::WParam wp;
    plat::LParam lp;
};
// Filled only by ListenerProc and cleared in SetUp, so each test sees only its own reports.
std::vector<Seen> g_listener;
// The message number the listener is registered with. The window's reports arrive under it.
const std::uint32_t kListenerMsg = plat::MSG_USER + 77;

plat::MsgResult ListenerProc(plat::WindowHandle w, std::uint32_t m, plat::WParam wp,
                             plat::LParam lp) {
    // Records only its own message. Everything else goes to default handling, so the window can be
    // created and destroyed normally.
    if (m == kListenerMsg)
        g_listener.push_back({m, wp, lp});
    return plat::default_window_proc(w, m, wp, lp);
}

// What the tick saw, checked after the window has gone.
struct TickRecord {
    // Captured inside the tick, because the window is gone by the time RunMainWindow returns.
    plat::WindowInfo created;
    std::vector<int> activity;
    std::uint32_t activityStyle = 0;
    int progressMax = 0;
    int progressPos = 0;
    plat::ChildInfo status;
    plat::MsgResult agentAnswer = 0;
    bool stillThereAfterFirstClose = false;
    bool abortAfterFirstClose = false;
#ifdef _WIN32
    RECT frame{};
    LONG style = 0;
    DWORD classStyle = 0;
    bool icon = false;
    char title[64] = {};
#endif
};

// Returns nullptr when no child has that id.
const plat::ChildInfo* Child(const plat::WindowInfo& info, int id) {
    for (const plat::ChildInfo& c : info.children)
        if (c.id == id)
            return &c;
    return nullptr;
}

class MainWindowRun : public stubtest::RuntimeFolderTest {
protected:
    void SetUp() override {
        RuntimeFolderTest::SetUp();
        g_listener.clear();
        // Resets the agent state, so values such as nLastResult and nShutdownRequest start from
        // the defaults in every test.
        Agent() = AgentState();
        plat::WindowParams params;
        params.className = "stub-startup-test-listener";
        params.title = "listener";
        params.proc = ListenerProc;
        m_listener = plat::create_window(params);
        ASSERT_NE(m_listener, 0u);
    }
    void TearDown() override {
        plat::destroy_window(m_listener);
        // Clears the hooks, so one test's tick or destroy callback never runs in the next.
        MainWindowCallbacks() = MainWindowHooks();
        RuntimeFolderTest::TearDown();
    }
    plat::WindowHandle m_listener = 0;
};

TEST_F(MainWindowRun, LeftToRightWindowServesProgressMessagesAndTheTwoStepClose) {
    TickRecord rec;
    const plat::WindowHandle listener = m_listener;
    MainWindowCallbacks().onTimer = [&rec, listener] {
        const plat::WindowHandle h = MainWindow().hWnd;
        // Killed first, so the whole check runs in a single tick within the running loop.
        plat::kill_timer(h, kTimerId);
        plat::describe_window(h, rec.created);
#ifdef _WIN32
        HWND hwnd = reinterpret_cast<HWND>(h);
        GetWindowRect(hwnd, &rec.frame);
        rec.style = GetWindowLongA(hwnd, GWL_STYLE);
        rec.classStyle = static_cast<DWORD>(GetClassLongPtrA(hwnd, GCL_STYLE));
        rec.icon = GetClassLongPtrA(hwnd, GCLP_HICON) != 0;
        GetWindowTextA(hwnd, rec.title, sizeof rec.title);
#endif
        // Another process registers as listener and asks a getter.
        plat::send_message(h, wm_LocalMsg, listener, kListenerMsg);
        // Getter 7 answers with Agent().nLastResult, which is set to 5 before the run.
        rec.agentAnswer = plat::send_message(h, wm_AgentMsg, 7, 0);

        // Sets the range to 22. Each of the seven step calls then moves the bar one place, ending
        // at 7.
        ProgressCallback(0, 0, 22, 0, 1, "");
        for (int i = 0; i < 7; ++i) {
            ProgressCallback(1, 0, 0, 0, 0, "");
            plat::WindowInfo now;
            plat::describe_window(h, now);
            // The activity bar cycles through six positions: 1..5, then 0 again, then 1.
            rec.activity.push_back(Child(now, CHILD_ACTIVITY_BAR)->pos);
            rec.progressMax = Child(now, CHILD_PROGRESS_BAR)->rangeMax;
            rec.progressPos = Child(now, CHILD_PROGRESS_BAR)->pos;
        }
        SetStatusText("Unpacking", "Tahoma", 0, 8);
        ShowActivityBar();
        plat::WindowInfo now;
        plat::describe_window(h, now);
        rec.status = *Child(now, CHILD_STATUS_LINE);
        rec.activityStyle = Child(now, CHILD_ACTIVITY_BAR)->style;

        // The first close only requests an abort and keeps the window. The second one destroys it
        // and ends the loop.
        plat::send_message(h, plat::MSG_CLOSE, 0, 0);
        rec.stillThereAfterFirstClose = plat::is_window(h);
        rec.abortAfterFirstClose = AbortRequested();
        plat::send_message(h, plat::MSG_CLOSE, 0, 0);
    };
    Agent().nLastResult = 5;
    ASSERT_TRUE(RunMainWindow("stub-startup-test-ltr", "Setup title", 0, "Tahoma", 8));
    // Delivers anything still queued after the loop, such as the listener's final report, before
    // the checks.
    plat::pump_messages();

    const plat::WindowInfo& info = rec.created;
    // The window was never shown during the run.
    EXPECT_FALSE(info.visible);
    ASSERT_EQ(info.children.size(), 3u);
    const struct {
        int id;
        const char* cls;
        std::uint32_t style;
        plat::Rect rect;
    } expected[] = {{CHILD_STATUS_LINE, "Static", 0x50000000u, {70, 20, 340, 18}},
                    {CHILD_PROGRESS_BAR, "msctls_progress32", 0x50000000u, {70, 38, 392, 13}},
                    {CHILD_ACTIVITY_BAR, "msctls_progress32", 0x40000000u, {416, 20, 46, 13}}};
    for (std::size_t i = 0; i < 3; ++i) {
        const plat::ChildInfo& c = info.children[i];
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_EQ(c.className, expected[i].cls);
        // Only the high 16 style bits are compared. Control-specific low bits may differ.
        EXPECT_EQ(c.style & 0xFFFF0000u, expected[i].style) << c.id;
        EXPECT_EQ(c.rect.x, expected[i].rect.x) << c.id;
        EXPECT_EQ(c.rect.y, expected[i].rect.y) << c.id;
        EXPECT_EQ(c.rect.width, expected[i].rect.width) << c.id;
        EXPECT_EQ(c.rect.height, expected[i].rect.height) << c.id;
    }

    EXPECT_EQ(rec.activity, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
    EXPECT_EQ(rec.progressMax, 22);
    EXPECT_EQ(rec.progressPos, 7);
    EXPECT_EQ(rec.status.text, "Unpacking");
    EXPECT_EQ(rec.status.style & 0xFFFF000Fu, 0x50000000u);
    EXPECT_EQ(rec.activityStyle & 0xFFFF0000u, 0x50000000u); // shown on request
    EXPECT_EQ(rec.agentAnswer, 5);

    EXPECT_TRUE(rec.stillThereAfterFirstClose);
    EXPECT_TRUE(rec.abortAfterFirstClose);
    // The handle is reset to 0 once the window is destroyed.
    EXPECT_EQ(MainWindow().hWnd, 0u);

    // Registered: (50, window) and (51, 1125); the loop's end: (43, 0).
    ASSERT_EQ(g_listener.size(), 3u);
    EXPECT_EQ(g_listener[0].wp, 50u);
    EXPECT_NE(g_listener[0].lp, 0);
    EXPECT_EQ(g_listener[1].wp, 51u);
    EXPECT_EQ(g_listener[1].lp, 1125);
    EXPECT_EQ(g_listener[2].wp, 43u);
    EXPECT_EQ(g_listener[2].lp, 0);

#ifdef _WIN32
    const plat::Rect want = CentredFrame(plat::work_area());
    EXPECT_EQ(rec.frame.left, want.x);
    EXPECT_EQ(rec.frame.top, want.y);
    EXPECT_EQ(rec.frame.right - rec.frame.left, 492);
    EXPECT_EQ(rec.frame.bottom - rec.frame.top, 110);
    EXPECT_EQ(static_cast<std::uint32_t>(rec.style) & 0x02CF0000u, 0x02C80000u);
    EXPECT_EQ(rec.classStyle, static_cast<DWORD>(CS_DBLCLKS));
    EXPECT_TRUE(rec.icon);
    EXPECT_STREQ(rec.title, "Setup title");
#endif
}

TEST_F(MainWindowRun, RightToLeftCharsetMirrorsTheStatusLineAndActivityBar) {
    plat::WindowInfo info;
    plat::ChildInfo status;
    // Starts at -1, so an unanswered query is visible in the result.
    plat::MsgResult autoPlay[2] = {-1, -1};
    MainWindowCallbacks().onTimer = [&info, &status, &autoPlay] {
        const plat::WindowHandle h = MainWindow().hWnd;
        plat::kill_timer(h, kTimerId);
        plat::describe_window(h, info);
        // The shell's AutoPlay question is answered "cancel" only while a
        // disk change is expected.
        const std::uint32_t query = plat::register_window_message("QueryCancelAutoPlay");
        autoPlay[0] = plat::send_message(h, query, 0, 0);
        SetAutoPlayCancel(true);
        autoPlay[1] = plat::send_message(h, query, 0, 0);
        SetAutoPlayCancel(false);
        SetStatusText("x", "Arial", 177, 8);
        plat::WindowInfo now;
        plat::describe_window(h, now);
        status = *Child(now, CHILD_STATUS_LINE);
        // Ends the loop directly, without the two-step close.
        plat::post_quit_message(0);
    };
    ASSERT_TRUE(RunMainWindow("stub-startup-test-rtl", "t", 177, "Arial", 8));
    ASSERT_EQ(info.children.size(), 3u);
    // Mirrored so the row's right edge stays at 462: the status line starts at 462-340 = 122, and
    // the activity bar moves to the left end at 70.
    EXPECT_EQ(Child(info, CHILD_STATUS_LINE)->rect.x, 122);
    EXPECT_EQ(Child(info, CHILD_PROGRESS_BAR)->rect.x, 70);
    EXPECT_EQ(Child(info, CHILD_ACTIVITY_BAR)->rect.x, 70);
    // The mask keeps the high word and the low four bits, so the status line's alignment bits are
    // checked here, unlike the left-to-right case.
    EXPECT_EQ(status.style & 0xFFFF000Fu, 0x50000002u);
    EXPECT_EQ(status.exStyle & 0x2000u, 0x2000u);
    EXPECT_EQ(autoPlay[0], 0);
    EXPECT_EQ(autoPlay[1], 1);
}

TEST_F(MainWindowRun, PostedShutdownRequestIsKeptAndTheEndCleansUp) {
    bool cleaned = false;
    // Proves the destroy hook still runs when the loop ends through a quit message.
    MainWindowCallbacks().onDestroy = [&cleaned] { cleaned = true; };
    MainWindowCallbacks().onTimer = [] {
        // The first tick posts to the window found by its class, as another
        // process does; a later tick ends the run once the request is in.
        if (Agent().nShutdownRequest == -1) {
            // Found by class name and posted rather than sent, so the request arrives through the
            // queue as it would from another process.
            plat::post_message(plat::find_window("stub-startup-test-shutdown"), wm_ShutDown, 6, 0);
            return;
        }
        plat::kill_timer(MainWindow().hWnd, kTimerId);
        plat::post_quit_message(0);
    };
    ASSERT_TRUE(RunMainWindow("stub-startup-test-shutdown", "t", 0, "Tahoma", 8));
    // The posted value 6 is kept as the shutdown request.
    EXPECT_EQ(Agent().nShutdownRequest, 6);
    EXPECT_TRUE(cleaned);
}

#ifndef _WIN32
// Standard output on a pseudo-terminal while the test runs; the text the
// window drew is read from the terminal's other end.
class TerminalOutput {
public:
    TerminalOutput() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        // On any failure m_saved stays -1, so Ok is false and standard output is left alone.
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        const int slave = open(ptsname(m_master), O_RDWR | O_NOCTTY);
        if (slave < 0)
            return;
        // Flushed first, so text buffered before the switch goes to the real output.
        fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
    }
    ~TerminalOutput() {
        Restore();
        if (m_master >= 0)
            close(m_master);
    }
    bool Ok() const { return m_saved >= 0; }
    // Safe to call twice: the destructor calls it again after an explicit Restore.
    void Restore() {
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
            m_saved = -1;
        }
    }
    std::string Read() {
        std::string text;
        char buf[512];
        // A zero timeout returns only what is already written and never waits.
        pollfd p{m_master, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int m_master = -1;
    int m_saved = -1;
};

// A termination signal is the first close request, a second one destroys
// the window; once the loop has ended the process's own handlers are back.
// The boxes meanwhile use the font the window was created with.
TEST_F(MainWindowRun, SignalsAreCloseRequestsWhileTheLoopRuns) {
    struct sigaction mine = {};
    // Ignoring the signals first means a signal raised when the window's handlers are not
    // installed does nothing instead of ending the test process. It also lets the test check
    // afterwards that these handlers are back.
    mine.sa_handler = SIG_IGN;
    sigemptyset(&mine.sa_mask);
    struct sigaction oldTerm = {}, oldHup = {};
    ASSERT_EQ(sigaction(SIGTERM, &mine, &oldTerm), 0);
    ASSERT_EQ(sigaction(SIGHUP, &mine, &oldHup), 0);

    bool abortAfterFirst = false, stillThere = false;
    plat::BoxFont font;
    // Without this flag, signals are not turned into close requests.
    MainWindowCallbacks().bSignalsClose = true; // a package run
    MainWindowCallbacks().onTimer = [&] {
        const plat::WindowHandle h = MainWindow().hWnd;
        plat::kill_timer(h, kTimerId);
        font = MsgBoxFont();
        raise(SIGTERM);
        // The signal arrives through the loop: served within a few pumps.
        for (int i = 0; i < 100 && !AbortRequested(); ++i)
            YieldX(10);
        abortAfterFirst = AbortRequested();
        stillThere = plat::is_window(h);
        raise(SIGHUP);
        for (int i = 0; i < 100 && plat::is_window(h); ++i)
            YieldX(10);
    };
    // The window is created with font "Courier New", size 12 and charset 177, which the
    // message-box font must then match.
    ASSERT_TRUE(RunMainWindow("stub-startup-test-signals", "t", 177, "Courier New", 12));
    EXPECT_TRUE(abortAfterFirst);
    EXPECT_TRUE(stillThere);
    EXPECT_EQ(MainWindow().hWnd, 0u); // destroyed by the second signal
    EXPECT_EQ(font.face, "Courier New");
    EXPECT_EQ(font.points, 12);
    EXPECT_EQ(font.charset, 177);

    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    // Puts back the handlers that were in place before the test.
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    // Puts the box font back to the values the later tests rely on.
    SetMsgBoxFont("Tahoma", 8, 1);
}

TEST_F(MainWindowRun, ShownWindowIsOneLineOnTheTerminal) {
    TerminalOutput term;
    ASSERT_TRUE(term.Ok());
    std::string hidden;
    MainWindowCallbacks().onTimer = [&hidden, &term] {
        const plat::WindowHandle h = MainWindow().hWnd;
        plat::kill_timer(h, kTimerId);
        SetStatusText("Unpacking", "Tahoma", 0, 8);
        hidden = term.Read(); // nothing while the window is hidden
        plat::show_window(h, plat::SHOW_SHOW);
        // A range of 4 with two steps gives 2/4, so 15 of the 30 bar cells are filled and the line
        // shows 50%.
        ProgressCallback(0, 0, 4, 0, 1, "");
        ProgressCallback(1, 0, 0, 0, 0, "");
        ProgressCallback(1, 0, 0, 0, 0, "");
        plat::post_quit_message(0);
    };
    ASSERT_TRUE(RunMainWindow("stub-startup-test-terminal", "t", 0, "Tahoma", 8));
    const std::string drawn = term.Read();
    term.Restore();
    EXPECT_EQ(hidden, "");
    EXPECT_NE(drawn.find("\rUnpacking [###############---------------] 50%"), std::string::npos)
        << drawn;
    // The line is cleared when the window goes.
    EXPECT_EQ(drawn.substr(drawn.size() - 4), "\x1b[K\r");
}
#endif

} // namespace
