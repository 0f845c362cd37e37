/*
 * Finds and drives a top window of another thread or process using only Win32 window queries and
 * messages. wait_window polls until a visible window of the class answers a sent message.
 * read_window then collects its geometry, styles, text area and buttons. The press, key and close
 * calls post messages to the window or to its focused control. read_window and press_button both
 * order buttons by their left edge, so an index means the same in both. save_bitmap copies the
 * window's rectangle from the screen, so whatever covers the window is captured too.
 */
#include "testhelper/window_driver.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace testhelper {

namespace {

HWND H(Handle h) {
    return reinterpret_cast<HWND>(h);
}

// WM_GETTEXT rather than GetWindowText, which for a control of another
// process gives its creation title instead of its text.
std::string window_text(HWND hwnd) {
    const auto n = static_cast<std::size_t>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
    // One extra byte holds the terminator WM_GETTEXT writes. The string is then cut to the count
    // WM_GETTEXT returns, which excludes the terminator, so it stays exact even if the text shrank
    // between the two messages.
    std::string s(n + 1, '\0');
    s.resize(static_cast<std::size_t>(
        SendMessageA(hwnd, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(&s[0]))));
    return s;
}

std::string class_name(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

Rect client_rect_of(HWND child, HWND parent) {
    RECT r = {};
    GetWindowRect(child, &r);
    // A RECT is two POINTs in a row, so mapping two points from screen coordinates (nullptr)
    // converts both corners into the parent's client coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

HWND focus_of(HWND hwnd) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // The focus belongs to the window's GUI thread, which may be in another process. When that
    // thread has no focused window, or the query fails, the top window itself gets the messages.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info) && info.hwndFocus)
        return info.hwndFocus;
    return hwnd;
}

BOOL CALLBACK collect(HWND child, LPARAM lp) {
    // Returning TRUE keeps the enumeration going over every descendant.
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(child);
    return TRUE;
}

} // namespace

Handle wait_window(const char* windowClass, int timeoutMs) {
    // The window is made by another thread; there is nothing to wait on but
    // its appearance, so look in short, bounded steps.
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        HWND h = FindWindowA(windowClass, nullptr);
        // A window is visible while its thread still builds it; a sent
        // message is answered only once that thread waits in its loop, so
        // the window is complete when the answer comes.
        DWORD_PTR answer = 0;
        // The ping's timeout is the budget left plus one, so it is never zero: with timeoutMs 5000
        // and waited 4990 it is 11 ms. waited counts only the 10 ms sleeps.
        if (h && IsWindowVisible(h) &&
            SendMessageTimeoutA(h, WM_NULL, 0, 0, SMTO_NORMAL,
                                static_cast<UINT>(timeoutMs - waited + 1), &answer))
            return reinterpret_cast<Handle>(h);
        Sleep(10);
    }
    return 0;
}

bool wait_gone(Handle hwnd, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        // Polls every 10 ms; a timeoutMs of 0 still checks once.
        if (!IsWindow(H(hwnd)))
            return true;
        Sleep(10);
    }
    return false;
}

WindowInfo read_window(Handle handle) {
    HWND hwnd = H(handle);
    WindowInfo info;
    info.hwnd = handle;
    info.title = window_text(hwnd);
    RECT r = {};
    GetWindowRect(hwnd, &r);
    info.window = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    GetClientRect(hwnd, &r);
    // The client origin is always 0,0, so only the size is kept.
    info.client = {0, 0, r.right, r.bottom};
    info.topmost = (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (HMENU menu = GetSystemMenu(hwnd, FALSE))
        info.closeGreyed = (GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
    std::vector<HWND> children;
    // EnumChildWindows visits descendants at every depth, not only direct children.
    EnumChildWindows(hwnd, collect, reinterpret_cast<LPARAM>(&children));
    HWND focus = focus_of(hwnd);
    for (HWND child : children) {
        const std::string cls = class_name(child);
        // Every Button-class descendant is listed, whatever its button style.
        if (lstrcmpiA(cls.c_str(), "Button") == 0) {
            ButtonInfo b;
            b.caption = window_text(child);
            b.value = GetWindowLongPtrA(child, GWLP_USERDATA);
            b.rect = client_rect_of(child, hwnd);
            // Only BS_DEFPUSHBUTTON within the type bits counts as the default button.
            b.isDefault = (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            b.focused = child == focus;
            info.buttons.push_back(b);
        } else if (GetParent(child) == hwnd) {
            info.text = window_text(child);
            info.textArea = client_rect_of(child, hwnd);
            info.textStyle = static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE));
            info.textExStyle = static_cast<unsigned long>(GetWindowLongA(child, GWL_EXSTYLE));
        }
    }
    std::sort(info.buttons.begin(), info.buttons.end(),
              [](const ButtonInfo& a, const ButtonInfo& b) { return a.rect.x < b.rect.x; });
    return info;
}

bool press_button(Handle handle, int index) {
    HWND hwnd = H(handle);
    std::vector<HWND> children;
    EnumChildWindows(hwnd, collect, reinterpret_cast<LPARAM>(&children));
    std::vector<std::pair<int, HWND>> buttons;
    for (HWND child : children)
        if (lstrcmpiA(class_name(child).c_str(), "Button") == 0)
            buttons.push_back({client_rect_of(child, hwnd).x, child});
    // Pairs sort by x and then by handle value. An index out of range, including a negative one,
    // returns false without posting anything.
    std::sort(buttons.begin(), buttons.end());
    if (index < 0 || index >= static_cast<int>(buttons.size()))
        return false;
    HWND b = buttons[static_cast<std::size_t>(index)].second;
    // Posts to the top window the WM_COMMAND a button sends its parent on a click, with the
    // button's control ID and handle. True means only that the message was queued.
    return PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b), BN_CLICKED),
                        reinterpret_cast<LPARAM>(b)) != 0;
}

void send_key(Handle hwnd, unsigned vk) {
    // lParam 1 is a repeat count of one. No WM_KEYUP follows.
    PostMessageA(focus_of(H(hwnd)), WM_KEYDOWN, vk, 1);
}

void send_alt_char(Handle hwnd, char ch) {
    // Bit 29: the Alt key is down.
    PostMessageA(focus_of(H(hwnd)), WM_SYSCHAR, static_cast<unsigned char>(ch), 1 | (1 << 29));
}

void close_window(Handle hwnd) {
    PostMessageA(H(hwnd), WM_CLOSE, 0, 0);
}

bool save_bitmap(Handle handle, const std::string& path) {
    RECT r = {};
    if (!GetWindowRect(H(handle), &r))
        return false;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h; // bottom-up, as BMP files store it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bmp && bits) {
        HGDIOBJ old = SelectObject(mem, bmp);
        // The copy comes from the screen DC at the window's position, so anything overlapping the
        // window is in the picture.
        BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        // GDI may batch its drawing; the flush makes sure the DIB's bits hold the copied pixels
        // before they are written.
        GdiFlush();
        // Each BMP row is padded to a multiple of four bytes: a width of 101 gives 303 bytes,
        // rounded up to 304.
        const DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) & ~3u);
        const DWORD size = stride * static_cast<DWORD>(h);
        BITMAPFILEHEADER fh = {};
        fh.bfType = 0x4D42;
        // With no colour table, the pixels start right after the two headers.
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        fh.bfSize = fh.bfOffBits + size;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 &&
                 std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
                 std::fwrite(bits, size, 1, f) == 1;
            // The fclose result counts too, so a failed flush of buffered data also returns false.
            ok = std::fclose(f) == 0 && ok;
        }
        // The old bitmap is selected back before the DIB is deleted, because a bitmap still
        // selected into a DC cannot be deleted.
        SelectObject(mem, old);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

} // namespace testhelper
