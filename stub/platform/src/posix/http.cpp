// libcurl's multi interface drives one transfer per request; the body is
// pulled by http_read, which runs the transfer only while nothing is buffered,
// so memory stays at about one socket read.
#include "platform/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "posix/calendar.h"

namespace plat {

struct HttpSession {
    std::string sAgent;
    // Until http_set_timeouts: a minute, so that a server that accepts and
    // never answers cannot hold the probe or the size query for good.
    std::uint32_t nTimeoutMs = 60000;
    std::function<bool()> waitHook;
};

struct HttpRequest {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    std::string buffer;                                       // received body bytes not yet read
    std::size_t nTaken = 0;                                   // of buffer
    std::vector<std::pair<std::string, std::string>> headers; // of the current answer
    bool bHeadersDone = false;
    bool bLocation = false; // the current answer names a redirect target
    bool bFinished = false;
    CURLcode result = CURLE_OK;
    char szError[CURL_ERROR_SIZE] = {};
    std::function<bool()> waitHook; // the session's, when set
    bool bCancelled = false;        // the hook stopped a wait
};

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithCi(const char* text, std::size_t length, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    return length >= n && strncasecmp(text, prefix, n) == 0;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    std::size_t length = size * count;
    const char* end = data + length;
    const char* colon = static_cast<const char*>(std::memchr(data, ':', length));
    if (StartsWithCi(data, length, "HTTP/")) {
        // A new answer starts (after a redirect or an interim answer).
        request->bHeadersDone = false;
        request->bLocation = false;
        request->headers.clear();
    } else if (length <= 2 && (length == 0 || data[0] == '\r' || data[0] == '\n')) {
        long code = 0;
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code);
        bool followed = code >= 300 && code < 400 && request->bLocation;
        if (code >= 200 && !followed)
            request->bHeadersDone = true;
    } else if (colon) {
        if (StartsWithCi(data, length, "Location:"))
            request->bLocation = true;
        std::string value(colon + 1, end);
        const std::size_t first = value.find_first_not_of(" \t");
        const std::size_t last = value.find_last_not_of(" \t\r\n");
        value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        request->headers.emplace_back(std::string(static_cast<const char*>(data), colon), value);
    }
    return length;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<HttpRequest*>(user);
    request->bHeadersDone = true;
    request->buffer.append(data, size * count);
    return size * count;
}

// Runs the transfer one step: waits up to waitMs for the socket, then lets
// libcurl do what is ready. Notes the end of the transfer.
void Step(HttpRequest* request, int waitMs) {
    int running = 0;
    if (waitMs > 0)
        curl_multi_poll(request->multi, nullptr, 0, waitMs, nullptr);
    curl_multi_perform(request->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(request->multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
            request->bFinished = true;
            request->result = msg->data.result;
        }
    }
    if (running == 0)
        request->bFinished = true;
}

// Runs the transfer until ready() or its end. With a hook the socket is
// polled in short steps and the hook asked between them; false when it
// stopped the wait.
template <typename Ready> bool RunUntil(HttpRequest* request, Ready ready) {
    const bool hooked = static_cast<bool>(request->waitHook);
    while (!ready() && !request->bFinished) {
        Step(request, hooked ? 100 : 1000);
        if (hooked && !ready() && !request->bFinished && !request->waitHook()) {
            request->bCancelled = true;
            return false;
        }
    }
    return true;
}

} // namespace

bool internet_connected(std::string& errorText) {
    errorText.clear();
    return true;
}

HttpSession* http_open_session(const std::string& agent) {
    GlobalInit();
    auto* session = new HttpSession;
    session->sAgent = agent;
    return session;
}

void http_set_timeouts(HttpSession* session, std::uint32_t ms) {
    if (session)
        session->nTimeoutMs = ms;
}

void http_set_wait_hook(HttpSession* session, std::function<bool()> hook) {
    if (session)
        session->waitHook = std::move(hook);
}

void http_close_session(HttpSession* session) {
    delete session;
}

HttpRequest* http_open_url(HttpSession* session, const std::string& url, bool reload,
                           std::string* failure, const std::vector<std::string>& extra) {
    if (!session)
        return nullptr;
    auto* request = new HttpRequest;
    request->easy = curl_easy_init();
    request->multi = curl_multi_init();
    if (!request->easy || !request->multi) {
        http_close_request(request);
        return nullptr;
    }
    CURL* easy = request->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, session->sAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->szError);
    // A private certificate authority (an in-house update server, the TLS
    // tests) is trusted in place of the system's list when named here.
    if (const char* ca = std::getenv("STUB_CA_FILE"); ca && *ca)
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    curl_slist* headers = nullptr;
    if (reload)
        for (const char* h : {"Cache-Control: no-cache", "Pragma: no-cache"})
            headers = curl_slist_append(headers, h);
    for (const std::string& h : extra)
        headers = curl_slist_append(headers, h.c_str());
    if (headers) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, headers);
    }
    if (session->nTimeoutMs > 0) {
        // Connect, and give up on a transfer that moves no byte for the
        // timeout (what receive and send timeouts amount to).
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(session->nTimeoutMs));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>((session->nTimeoutMs + 999) / 1000));
    }
    request->waitHook = session->waitHook;
    curl_multi_add_handle(request->multi, easy);
    Step(request, 0);
    if (!RunUntil(request, [request] { return request->bHeadersDone; })) {
        if (failure)
            *failure = kHttpCancelled;
        http_close_request(request);
        return nullptr;
    }
    if (!request->bHeadersDone && request->result != CURLE_OK) {
        if (failure)
            *failure = http_error_detail(request);
        http_close_request(request);
        return nullptr;
    }
    return request;
}

void http_close_request(HttpRequest* request) {
    if (!request)
        return;
    if (request->multi && request->easy)
        curl_multi_remove_handle(request->multi, request->easy);
    if (request->easy) {
        curl_slist* headers = nullptr;
        curl_easy_getinfo(request->easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&headers));
        curl_easy_cleanup(request->easy);
        curl_slist_free_all(headers);
    }
    if (request->multi)
        curl_multi_cleanup(request->multi);
    delete request;
}

int http_status(HttpRequest* request) {
    long code = 0;
    if (request)
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
}

bool http_content_length(HttpRequest* request, std::uint64_t& length) {
    curl_off_t value = -1;
    if (!request ||
        curl_easy_getinfo(request->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &value) != CURLE_OK ||
        value < 0)
        return false;
    length = static_cast<std::uint64_t>(value);
    return true;
}

bool http_last_modified(HttpRequest* request, HttpDate& date) {
    curl_off_t stamp = -1;
    if (!request || curl_easy_getinfo(request->easy, CURLINFO_FILETIME_T, &stamp) != CURLE_OK ||
        stamp < 0)
        return false;
    std::time_t t = static_cast<std::time_t>(stamp);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return false;
    date = calendar_fields<HttpDate>(tm);
    return true;
}

bool http_header(HttpRequest* request, const std::string& name, std::string& value) {
    if (!request)
        return false;
    for (const auto& header : request->headers)
        if (header.first.size() == name.size() &&
            strncasecmp(header.first.c_str(), name.c_str(), name.size()) == 0) {
            value = header.second;
            return true;
        }
    return false;
}

bool http_read(HttpRequest* request, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (!request || request->bCancelled)
        return false;
    if (request->nTaken == request->buffer.size()) {
        request->buffer.clear();
        request->nTaken = 0;
        if (!RunUntil(request, [request] { return !request->buffer.empty(); }))
            return false;
    }
    std::size_t ready = request->buffer.size() - request->nTaken;
    if (ready == 0)
        return request->result == CURLE_OK;
    got = ready < size ? ready : size;
    std::memcpy(buffer, request->buffer.data() + request->nTaken, got);
    request->nTaken += got;
    return true;
}

std::string http_error_detail(HttpRequest* request) {
    if (request && request->bCancelled)
        return kHttpCancelled;
    if (!request || request->result == CURLE_OK)
        return std::string();
    if (request->szError[0])
        return request->szError;
    return curl_easy_strerror(request->result);
}

void http_release_library() {}

} // namespace plat
