// WinInet, bound at run time: six functions are looked up in one module
// handle at their first use; a missing library or function fails the call as
// if it had returned 0. InternetSetOptionA and InternetGetLastResponseInfoA
// are linked normally.
#include "platform/http.h"
#include "platform/system.h"

#include <windows.h>
#include <wininet.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win32/calendar.h"

namespace plat {

struct HttpSession {
    HINTERNET handle = nullptr;
    std::function<bool()> waitHook;
};

struct HttpRequest {
    HINTERNET handle = nullptr;
    DWORD nError = 0;               // of the last failed call
    std::function<bool()> waitHook; // the session's, when set
    bool bCancelled = false;        // the hook stopped a wait
};

namespace {

using GetConnectedStateFn = BOOL(WINAPI*)(LPDWORD, DWORD);
using CloseHandleFn = BOOL(WINAPI*)(HINTERNET);
using OpenFn = HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using OpenUrlFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
using QueryInfoFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);
using ReadFileFn = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);

enum Function { GET_CONNECTED_STATE, CLOSE_HANDLE, OPEN, OPEN_URL, QUERY_INFO, READ_FILE, COUNT };

const char* const kNames[COUNT] = {
    "InternetGetConnectedState", "InternetCloseHandle", "InternetOpenA",
    "InternetOpenUrlA",          "HttpQueryInfoA",      "InternetReadFile"};

HMODULE g_hModule = nullptr;
FARPROC g_Functions[COUNT] = {};

template <typename Fn> Fn Bind(Function f) {
    if (!g_Functions[f]) {
        if (!g_hModule)
            g_hModule = LoadLibraryA("WinINet.dll");
        if (!g_hModule)
            return nullptr;
        g_Functions[f] = GetProcAddress(g_hModule, kNames[f]);
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(g_Functions[f]));
}

void CloseInternetHandle(HINTERNET h) {
    if (!h)
        return;
    if (auto close = Bind<CloseHandleFn>(CLOSE_HANDLE))
        close(h);
}

bool Query(HttpRequest* request, DWORD info, void* buffer, DWORD& size) {
    auto query = Bind<QueryInfoFn>(QUERY_INFO);
    if (!request || !query)
        return false;
    if (query(request->handle, info, buffer, &size, nullptr))
        return true;
    request->nError = GetLastError();
    return false;
}

// The library's own text of its error codes, which the system's message
// table lacks; some builds of the library lack the certificate ones too.
std::string InternetErrorText(DWORD code) {
    char text[512] = {};
    DWORD n = g_hModule
                  ? FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   g_hModule, code, 0, text, sizeof text, nullptr)
                  : 0;
    if (n > 0) {
        std::string r(text, n);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' '))
            r.pop_back();
        return r;
    }
    switch (code) {
    case ERROR_INTERNET_INVALID_CA:
        return "The certificate authority is invalid or incorrect.";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        return "The server's certificate has expired or is not yet valid.";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        return "The server's certificate is for another host name.";
    default:
        break;
    }
    SetLastError(code);
    const std::string system = last_error_text();
    return system.empty() ? "Internet error " + std::to_string(code) : system;
}

DWORD WINAPI RunCall(void* call) {
    (*static_cast<std::function<void()>*>(call))();
    return 0;
}

// The library's calls block until the network answers, so with a hook the
// call runs on a worker thread while this thread waits in 100 ms steps (woken
// early by its messages, which the hook serves) and asks the hook between
// them. When the hook says stop and the call still runs, cancel closes the
// handle it blocks on, which ends it; the worker is always joined before
// returning. False when the hook said stop (cancelled says whether cancel
// ran; when not, the call had completed).
bool RunHooked(const std::function<bool()>& hook, std::function<void()> call,
               const std::function<void()>& cancel, bool& cancelled) {
    cancelled = false;
    HANDLE thread = CreateThread(nullptr, 0, RunCall, &call, 0, nullptr);
    if (!thread) {
        call(); // without a worker the call blocks as it would without a hook
        return true;
    }
    bool stopped = false;
    for (;;) {
        DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, 100, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED)
            break;
        if (!hook()) {
            stopped = true;
            if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) {
                cancel();
                cancelled = true;
            }
            break;
        }
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return !stopped;
}

} // namespace

bool internet_connected(std::string& errorText) {
    errorText.clear();
    auto connected = Bind<GetConnectedStateFn>(GET_CONNECTED_STATE);
    DWORD flags = 0;
    if (connected && connected(&flags, 0))
        return true;
    errorText = last_error_text();
    return false;
}

HttpSession* http_open_session(const std::string& agent) {
    auto open = Bind<OpenFn>(OPEN);
    if (!open)
        return nullptr;
    HINTERNET h = open(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, "", nullptr, 0);
    if (!h)
        return nullptr;
    auto* session = new HttpSession;
    session->handle = h;
    return session;
}

void http_set_timeouts(HttpSession* session, std::uint32_t ms) {
    if (!session || !session->handle) // a null handle would set the process-wide values
        return;
    DWORD value = ms;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT})
        InternetSetOptionA(session->handle, option, &value, sizeof value);
}

void http_set_wait_hook(HttpSession* session, std::function<bool()> hook) {
    if (session)
        session->waitHook = std::move(hook);
}

void http_close_session(HttpSession* session) {
    if (!session)
        return;
    CloseInternetHandle(session->handle);
    delete session;
}

HttpRequest* http_open_url(HttpSession* session, const std::string& url, bool reload,
                           std::string* failure, const std::vector<std::string>& headers) {
    auto openUrl = Bind<OpenUrlFn>(OPEN_URL);
    auto close = Bind<CloseHandleFn>(CLOSE_HANDLE);
    if (!session || !session->handle || !openUrl || !close)
        return nullptr;
    // Other schemes (ftp, file) are not what a download address may name.
    if (_strnicmp(url.c_str(), "http://", 7) != 0 && _strnicmp(url.c_str(), "https://", 8) != 0)
        return nullptr;
    const HINTERNET parent = session->handle;
    HINTERNET h = nullptr;
    DWORD error = 0;
    std::string lines;
    for (const std::string& header : headers)
        lines += header + "\r\n";
    auto call = [&] {
        // A package fetched anew is not also copied into the system's cache.
        h = openUrl(parent, url.c_str(), lines.empty() ? nullptr : lines.c_str(),
                    static_cast<DWORD>(lines.size()),
                    reload ? INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE : 0, 0);
        if (!h)
            error = GetLastError();
    };
    bool cancelled = false;
    if (!session->waitHook) {
        call();
    } else if (!RunHooked(
                   session->waitHook, call, [&] { close(parent); }, cancelled)) {
        // The open blocks on the session's handle, so stopping it closes the
        // session (and the subtree of handles under it, a request the open
        // made at the last moment included): the session is spent.
        if (cancelled)
            session->handle = nullptr;
        else if (h)
            close(h);
        if (failure)
            *failure = kHttpCancelled;
        return nullptr;
    }
    if (!h) {
        if (failure)
            *failure = InternetErrorText(error);
        return nullptr;
    }
    auto* request = new HttpRequest;
    request->handle = h;
    request->waitHook = session->waitHook;
    return request;
}

void http_close_request(HttpRequest* request) {
    if (!request)
        return;
    CloseInternetHandle(request->handle);
    delete request;
}

int http_status(HttpRequest* request) {
    DWORD code = 0;
    DWORD size = sizeof code;
    if (!Query(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, size))
        return 0;
    return static_cast<int>(code);
}

bool http_content_length(HttpRequest* request, std::uint64_t& length) {
    // As text: the numeric form of the query is 32 bits wide.
    char text[32] = {};
    DWORD size = sizeof text - 1;
    if (!Query(request, HTTP_QUERY_CONTENT_LENGTH, text, size))
        return false;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || text[0] == '-')
        return false;
    length = value;
    return true;
}

bool http_last_modified(HttpRequest* request, HttpDate& date) {
    SYSTEMTIME st{};
    DWORD size = sizeof st;
    if (!Query(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &st, size) ||
        st.wYear == 0)
        return false;
    date = calendar_fields<HttpDate>(st);
    return true;
}

bool http_header(HttpRequest* request, const std::string& name, std::string& value) {
    // The query takes the header's name in the buffer it fills with the value.
    char text[1024] = {};
    if (name.empty() || name.size() >= sizeof text)
        return false;
    name.copy(text, name.size());
    DWORD size = sizeof text - 1;
    if (!Query(request, HTTP_QUERY_CUSTOM, text, size))
        return false;
    value.assign(text, size < sizeof text ? size : sizeof text - 1);
    return true;
}

bool http_read(HttpRequest* request, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    auto read = Bind<ReadFileFn>(READ_FILE);
    auto close = Bind<CloseHandleFn>(CLOSE_HANDLE);
    if (!request || !request->handle || request->bCancelled || !read || !close)
        return false;
    const HINTERNET handle = request->handle;
    const DWORD wanted = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
    DWORD n = 0;
    DWORD error = 0;
    BOOL done = FALSE;
    auto call = [&] {
        done = read(handle, buffer, wanted, &n);
        if (!done)
            error = GetLastError();
    };
    bool cancelled = false;
    if (!request->waitHook) {
        call();
    } else if (!RunHooked(
                   request->waitHook, call, [&] { close(handle); }, cancelled)) {
        if (cancelled)
            request->handle = nullptr;
        request->bCancelled = true;
        return false;
    }
    if (!done) {
        request->nError = error;
        return false;
    }
    got = n;
    return true;
}

std::string http_error_detail(HttpRequest* request) {
    if (request && request->bCancelled)
        return kHttpCancelled;
    if (request)
        SetLastError(request->nError);
    std::string detail = last_error_text();
    if (!detail.empty())
        return detail;
    DWORD code = 0;
    char text[1024] = {};
    DWORD size = sizeof text;
    if (InternetGetLastResponseInfoA(&code, text, &size) && size > 0)
        return std::string(text, size < sizeof text ? size : sizeof text - 1);
    return std::string();
}

void http_release_library() {
    for (FARPROC& f : g_Functions)
        f = nullptr;
    if (g_hModule)
        FreeLibrary(g_hModule);
    g_hModule = nullptr;
}

} // namespace plat
