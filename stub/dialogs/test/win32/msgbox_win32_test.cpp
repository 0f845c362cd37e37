// The boxes and the inform dialog as Windows shows them. A second thread
// plays the user through the test helper: it waits for the window, reads
// it, acts, and closes whatever is still open, so no window waits for a
// person.
#include <gtest/gtest.h>

#include <windows.h>

#include <richedit.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/Inform.h"
#include "dialogs/MsgBox.h"
#include "testhelper/window_driver.h"
#include "util/services.h"

namespace {

using testhelper::Handle;
using testhelper::WindowInfo;

// Drives the real Windows message box and inform dialog from a second thread and checks what that
// thread sees: captions, results, button places, keys, owner disabling, quit handling, nested
// boxes, fonts and right-to-left layout. User tells PlayUser which window class to wait for and
// what to do with the window. It gets back whether the window appeared and how it looked. WithUser
// joins the thread before returning, so these fields are read only after the thread has finished
// with them. Box wraps ShowMsgBox with the default button texts, so each test states only flags,
// an action and the result it wants. Tests that change the box font or the AutoPlay answer restore
// them.
struct User {
    const char* windowClass = "HMsgBox";
    std::function<void(Handle)> act;
    WindowInfo seen;
    bool found = false;
};

DWORD WINAPI PlayUser(void* p) {
    auto* u = static_cast<User*>(p);
    // Waits up to 10 s for the window. If none appears, the thread returns with found still false,
    // which the caller's EXPECT reports.
    const Handle h = testhelper::wait_window(u->windowClass, 10000);
    if (!h)
        return 0;
    u->found = true;
    // The window is read before act runs, so seen shows the window as it first opened.
    u->seen = testhelper::read_window(h);
    if (u->act)
        u->act(h);
    // If the window is still open 10 s after act, it is closed so that show() on the main thread
    // can return.
    if (!testhelper::wait_gone(h, 10000))
        testhelper::close_window(h);
    return 0;
}

// Runs show() on this thread while the user acts on its window.
template <typename Show> auto WithUser(User& user, Show show) {
    // The thread must start before show(), because show() blocks until the window ends. Waiting
    // for the thread afterwards keeps user alive while PlayUser writes to it, and leaves seen and
    // found complete.
    HANDLE thread = CreateThread(nullptr, 0, PlayUser, &user, 0, nullptr);
    auto result = show();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return result;
}

LOGFONTA FontOf(HWND control) {
    LOGFONTA lf = {};
    // WM_GETFONT returns the control's HFONT, read here into a LOGFONT whose height is in device
    // units.
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof lf, &lf);
    return lf;
}

// A rich-text control answers WM_GETFONT with nothing; its default
// character format holds the face (and the height in twips).
CHARFORMATA TextFormatOf(HWND edit) {
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    SendMessageA(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
    return cf;
}

int LogPixelsY() {
    HDC dc = GetDC(nullptr);
    // This is the screen's vertical pixels per inch, used to turn points into a font height: 12
    // points at 96 dpi gives MulDiv(12, 96, 72) = 16.
    const int v = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return v;
}

// Returns ShowMsgBox's result. ownerMode, charset and timeoutMs are passed through, and seen, when
// given, receives the window as PlayUser first read it.
int Box(std::uint32_t flags, std::function<void(Handle)> act, WindowInfo* seen = nullptr,
        const std::string& text = "Text", std::uintptr_t ownerMode = 1, int charset = 0,
        int timeoutMs = 0) {
    User user;
    user.act = std::move(act);
    const int r = WithUser(user, [&] {
        return ShowMsgBox(ownerMode, text, "Caption", kDefaultButtonTexts, charset, flags,
                          timeoutMs);
    });
    EXPECT_TRUE(user.found);
    if (seen)
        *seen = user.seen;
    return r;
}

TEST(Win32Box, EachButtonOfEachSet) {
    const struct {
        std::uint32_t set;
        std::vector<std::string> captions;
        std::vector<int> results;
    } sets[] = {
        {0, {"&OK"}, {1}},
        {1, {"&OK", "&Cancel"}, {1, 2}},
        {2, {"&Abort", "&Retry", "&Ignore"}, {3, 4, 5}},
        {3, {"&Yes", "&No", "&Cancel"}, {6, 7, 2}},
        {4, {"&Yes", "&No"}, {6, 7}},
        {5, {"&Retry", "&Cancel"}, {4, 2}},
    };
    for (const auto& s : sets) {
        for (std::size_t i = 0; i < s.results.size(); ++i) {
            WindowInfo w;
            const int r = Box(
                s.set, [i](Handle h) { testhelper::press_button(h, static_cast<int>(i)); }, &w);
            EXPECT_EQ(r, s.results[i]) << "set " << s.set << " button " << i;
            ASSERT_EQ(w.buttons.size(), s.captions.size());
            for (std::size_t b = 0; b < s.captions.size(); ++b) {
                EXPECT_EQ(w.buttons[b].caption, s.captions[b]);
                EXPECT_EQ(w.buttons[b].value, s.results[b]);
                // The buttons share a row 29 pixels above the client bottom. The last starts 80
                // pixels from the right edge and each earlier one 70 further left, so three
                // buttons in a width W start at W - 220, W - 150 and W - 80.
                EXPECT_EQ(w.buttons[b].rect.y, w.client.height - 29);
                EXPECT_EQ(w.buttons[b].rect.x,
                          w.client.width - 80 - 70 * static_cast<int>(s.captions.size() - 1 - b));
            }
            // These flags set no default bits, so the leftmost button is the default.
            EXPECT_TRUE(w.buttons[0].isDefault);
            EXPECT_TRUE(w.topmost);
        }
    }
}

// Escape gives 0, and 0x100 makes No the default. Arrows and Tab move the focus and wrap at both
// ends, so Left from Yes lands on Cancel and Tab from the Cancel default lands on Yes.
TEST(Win32Box, KeyboardChoices) {
    const struct {
        const char* name;
        std::uint32_t flags;
        std::vector<unsigned> keys; // 0x100 + c: Alt + c
        int result;
    } cases[] = {
        {"escape", 0x3, {VK_ESCAPE}, 0},
        {"return on the default", 0x103, {VK_RETURN}, 7},
        {"right then return", 0x3, {VK_RIGHT, VK_RETURN}, 7},
        {"left wraps around", 0x3, {VK_LEFT, VK_RETURN}, 2},
        {"tab wraps around", 0x203, {VK_TAB, VK_RETURN}, 6},
        {"letter", 0x3, {'N'}, 7},
        {"alt letter", 0x3, {0x100 + 'c'}, 2},
        {"other keys do nothing", 0x1, {'X', 0x100 + 'z', VK_ESCAPE}, 0},
        {"pad and function keys are no letters",
         0x2,
         {VK_NUMPAD1, VK_F3, VK_NUMPAD9, VK_ESCAPE},
         0},
    };
    // VK_NUMPAD1, VK_F3 and VK_NUMPAD9 have the codes of 'a', 'r' and 'i', the letters of Abort,
    // Retry and Ignore. The last case shows they pick nothing, and Escape then closes the box with
    // 0.
    for (const auto& c : cases) {
        const int r = Box(c.flags, [&c](Handle h) {
            for (unsigned k : c.keys) {
                // A value above 0x100 is sent as Alt plus the character 0x100 below it.
                if (k > 0x100)
                    testhelper::send_alt_char(h, static_cast<char>(k - 0x100));
                else
                    testhelper::send_key(h, k);
                Sleep(50); // the focus moves before the next key is aimed
            }
        });
        EXPECT_EQ(r, c.result) << c.name;
    }
}

TEST(Win32Box, EscapeClosesAlsoWithoutCloseItem) {
    WindowInfo w;
    // With owner mode 2 the close item is greyed, yet Escape still ends the box with 0. With mode
    // 1 the item stays enabled, and closing the window also gives 0.
    EXPECT_EQ(Box(
                  0x4, [](Handle h) { testhelper::send_key(h, VK_ESCAPE); }, &w, "t", 2),
              0);
    EXPECT_TRUE(w.closeGreyed);
    EXPECT_EQ(Box(
                  0x4, [](Handle h) { testhelper::close_window(h); }, &w, "t", 1),
              0);
    EXPECT_FALSE(w.closeGreyed);
}

TEST(Win32Box, TimeoutChoosesTheLeftmostButton) {
    User user; // only watches
    // Yes is the leftmost button, so ConfirmYesNo returns true once 200 ms pass with no input.
    // found shows the box was really shown.
    EXPECT_TRUE(WithUser(user, [] { return ConfirmYesNo(1, "Go on?", "", "", 0, 200); }));
    EXPECT_TRUE(user.found);
}

TEST(Win32Box, OwnerIsDisabledWhileOpen) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    // The owner is made the active window first. The box disables it while open and enables it
    // again before returning; pressing button 1 picks Cancel, result 2.
    SetForegroundWindow(owner);
    SetActiveWindow(owner);
    ASSERT_EQ(GetActiveWindow(), owner);
    BOOL enabledWhileOpen = TRUE;
    const int r = Box(0x1, [&](Handle h) {
        enabledWhileOpen = IsWindowEnabled(owner);
        testhelper::press_button(h, 1);
    });
    EXPECT_EQ(r, 2);
    EXPECT_FALSE(enabledWhileOpen);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST(Win32Box, QuitRequestClosesTheBoxAndIsHandedOn) {
    const DWORD mainThread = GetCurrentThreadId();
    User user;
    // WM_QUIT with wParam 5 is posted to the main thread while the box is open. The box returns 0,
    // and the same message must still be waiting in the queue afterwards.
    user.act = [mainThread](Handle) { PostThreadMessageA(mainThread, WM_QUIT, 5, 0); };
    // The box itself: ShowMsgBox's pause afterwards pumps the thread's messages.
    EXPECT_EQ(
        WithUser(user, [] { return MarkedMessageBox(0, "t", "c", kDefaultButtonTexts, 4, 0); }), 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 5u);
}

// Written by the timer callback, which has no other way to hand back a result; -1 means the inner
// box has not returned yet.
int g_innerResult = -1;

void CALLBACK OpenInnerBox(HWND, UINT, UINT_PTR id, DWORD) {
    // The timer is killed first so it fires only once, even though the inner box pumps messages.
    KillTimer(nullptr, id);
    g_innerResult = MarkedMessageBox(0, "inner", "inner", kDefaultButtonTexts, 5, 100);
}

TEST(Win32Box, BoxOpenedInsideAnotherBoxsLoop) {
    // A timer handler of the thread opens a second box while the first is
    // open; each keeps its own state and result. The timer leaves the user
    // thread time to find the first box before the second one exists.
    g_innerResult = -1;
    const UINT_PTR timer = SetTimer(nullptr, 0, 300, OpenInnerBox);
    ASSERT_NE(timer, 0u);
    const int outer = Box(0x1, [](Handle h) {
        // Waits up to 5 s for the inner box to finish, so the outer box is answered only after it;
        // Cancel then gives 2.
        for (int i = 0; i < 500 && g_innerResult < 0; ++i)
            Sleep(10);
        testhelper::press_button(h, 1);
    });
    EXPECT_EQ(g_innerResult, 4); // the inner box's timeout chose Retry
    EXPECT_EQ(outer, 2);
}

TEST(Win32Box, AnswersTheAutoPlayQuery) {
    SetAutoPlayCancel(true);
    LRESULT answer = 0;
    Box(0, [&answer](Handle h) {
        // The box answers the AutoPlayCancelMessage query with 1 while SetAutoPlayCancel(true) is
        // in force. The setting is switched off before the check, so a failed check leaves no
        // state behind.
        answer = SendMessageA(reinterpret_cast<HWND>(h), AutoPlayCancelMessage(), 0, 0);
        testhelper::press_button(h, 0);
    });
    SetAutoPlayCancel(false);
    EXPECT_EQ(answer, 1);
}

TEST(Win32Box, HeadingBoldRunsAndLayout) {
    // Per word: 'B' all bold, 'n' all normal, '?' mixed.
    std::string weights;
    User user;
    user.act = [&](Handle h) {
        HWND edit = FindWindowExA(reinterpret_cast<HWND>(h), nullptr, "RICHEDIT", nullptr);
        const std::string text = testhelper::read_window(h).text;
        // Each word is selected at its first place in the text. EM_GETCHARFORMAT with
        // SCF_SELECTION clears CFM_BOLD from the mask when the selection mixes weights, which is
        // the '?' case.
        for (const std::string word : {"ERROR", "one", "bold", "rest"}) {
            const LONG at = static_cast<LONG>(text.find(word));
            CHARRANGE range = {at, at + static_cast<LONG>(word.size())};
            SendMessageA(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
            CHARFORMATA cf = {};
            cf.cbSize = sizeof cf;
            SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
            weights += !(cf.dwMask & CFM_BOLD) ? '?' : (cf.dwEffects & CFE_BOLD) ? 'B' : 'n';
        }
        testhelper::press_button(h, 0);
    };
    WithUser(user, [] {
        ErrorBox(0, "one<P><b>bold</b> rest", "Error");
        return 0;
    });
    const WindowInfo& w = user.seen;
    EXPECT_EQ(w.title, "Error");
    // The text opens with the heading ERROR and an empty line. <P> becomes a line break and the
    // tags leave the text.
    EXPECT_EQ(w.text.rfind("ERROR\r\n\r\none\r\nbold rest", 0), 0u) << w.text;
    EXPECT_EQ(weights, "BnBn");
}

TEST(Win32Box, SizeLimits) {
    WindowInfo w;
    Box(
        0, [](Handle h) { testhelper::press_button(h, 0); }, &w, "");
    // An empty text gives the 360-pixel minimum width, while 300 W's are wide enough to cap the
    // text area at 610.
    EXPECT_EQ(w.window.width, 360);
    Box(
        0, [](Handle h) { testhelper::press_button(h, 0); }, &w, std::string(300, 'W'));
    EXPECT_EQ(w.textArea.width, 610);
}

TEST(Win32Box, TextAndButtonsUseTheBoxFont) {
    SetMsgBoxFont("Courier New", 12, 0);
    CHARFORMATA text = {};
    LOGFONTA button = {};
    Box(0, [&](Handle h) {
        HWND box = reinterpret_cast<HWND>(h);
        text = TextFormatOf(FindWindowExA(box, nullptr, "RICHEDIT", nullptr));
        button = FontOf(FindWindowExA(box, nullptr, "Button", nullptr));
        testhelper::press_button(h, 0);
    });
    // The font is restored before the checks, so a failed check still leaves Tahoma 8 for later
    // tests.
    SetMsgBoxFont("Tahoma", 8, 1);
    EXPECT_STREQ(text.szFaceName, "Courier New");
    // yHeight is in twips, 20 per point, so 12 points is 240.
    EXPECT_EQ(text.yHeight, 12 * 20);
    EXPECT_STREQ(button.lfFaceName, "Courier New");
    EXPECT_EQ(button.lfHeight, -MulDiv(12, LogPixelsY(), 72));
}

TEST(Win32Box, RightToLeftForHebrewAndArabic) {
    for (int charset : {177, 178, 0}) {
        WindowInfo w;
        Box(
            0, [](Handle h) { testhelper::press_button(h, 0); }, &w, "t", 1, charset);
        // Charsets 177 and 178 give right-aligned text with right-to-left reading; 0 gives
        // neither.
        const bool rtl = charset != 0;
        EXPECT_EQ((w.textStyle & ES_RIGHT) != 0, rtl) << charset;
        EXPECT_EQ((w.textExStyle & WS_EX_RTLREADING) != 0, rtl) << charset;
    }
}

TEST(Win32Inform, SizeTextAreaAndLinkButton) {
    User user;
    user.windowClass = "HRichEditBox";
    WindowInfo resized;
    CHARFORMATA textFont = {};
    LOGFONTA buttonFont = {};
    user.act = [&](Handle h) {
        HWND dialog = reinterpret_cast<HWND>(h);
        textFont = TextFormatOf(FindWindowExA(dialog, nullptr, "RICHEDIT", nullptr));
        buttonFont = FontOf(FindWindowExA(dialog, nullptr, "Button", nullptr));
        // The dialog is resized while open, and the second read shows that the button and the text
        // area follow the new client size.
        SetWindowPos(reinterpret_cast<HWND>(h), nullptr, 0, 0, 500, 380, SWP_NOMOVE | SWP_NOZORDER);
        resized = testhelper::read_window(h);
        testhelper::close_window(h);
    };
    EXPECT_TRUE(WithUser(user, [] {
        return ShowInform(0, "News", "Read more", "Version 2 is out.", "https://example.com/n", 420,
                          300, false, "Tahoma", 8, 0);
    }));
    const WindowInfo& w = user.seen;
    EXPECT_STREQ(textFont.szFaceName, "Verdana"); // for the box's "Tahoma"
    EXPECT_STREQ(buttonFont.lfFaceName, "Tahoma");
    EXPECT_EQ(w.title, "News");
    EXPECT_EQ(w.text, "Version 2 is out.");
    EXPECT_EQ(w.window.width, 420);
    EXPECT_EQ(w.window.height, 300);
    ASSERT_EQ(w.buttons.size(), 1u);
    EXPECT_EQ(w.buttons[0].caption, "Read more");
    EXPECT_TRUE(w.buttons[0].focused);
    for (const WindowInfo* v : std::vector<const WindowInfo*>{&w, &resized}) {
        ASSERT_EQ(v->buttons.size(), 1u);
        // The button is 160 pixels wide and centred, 33 pixels above the bottom; the text area
        // ends 43 pixels above the bottom.
        EXPECT_EQ(v->buttons[0].rect.x, (v->client.width - 160) / 2);
        EXPECT_EQ(v->buttons[0].rect.y, v->client.height - 33);
        EXPECT_EQ(v->textArea.height, v->client.height - 43);
    }
    EXPECT_EQ(resized.window.width, 500);
}

TEST(Win32Inform, WithoutAnOpenableLinkNoButton) {
    // With no openable link there is no button, so the text fills the client apart from a 3-pixel
    // left margin. Passing true as the eighth argument gives right-aligned text.
    for (const char* link : {"", "file:///C:/windows/system32/calc.exe"}) {
        User user;
        user.windowClass = "HRichEditBox";
        user.act = [](Handle h) { testhelper::close_window(h); };
        EXPECT_TRUE(WithUser(user, [&] {
            return ShowInform(0, "News", "Open", "Text", link, 300, 200, true, "", 8, 0);
        }));
        const WindowInfo& w = user.seen;
        EXPECT_TRUE(w.buttons.empty()) << link;
        EXPECT_EQ(w.textArea.x, 3);
        EXPECT_EQ(w.textArea.width, w.client.width - 3);
        EXPECT_EQ(w.textArea.height, w.client.height);
        EXPECT_NE(w.textStyle & ES_RIGHT, 0u);
    }
}

} // namespace
