#include "update/HttpDownload.h"

#include "dialogs/Progress.h"
#include "update/Sha256.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "platform/window.h"
#include "util/debug.h"
#include "util/files.h"
#include "util/services.h"
#include "util/text.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kTimeoutMs = 180000;
// Chunks of up to 64 KiB keep a loopback transfer near disk speed; the
// messages are served after every chunk instead of a fixed pause.
constexpr std::uint64_t kMaxChunk = 65536;
// How much of a refused answer's body is kept for the error-page test.
constexpr std::size_t kErrorBodyBytes = 4096;

const char kAgentProbe[] = "HTTP_Connect_2";
const char kAgentDownload[] = "HTTP_Connect_3";

struct Session {
    plat::HttpSession* handle;
    explicit Session(const char* agent, std::function<bool()> waitHook = nullptr)
        : handle(plat::http_open_session(agent)) {
        if (handle && waitHook)
            plat::http_set_wait_hook(handle, std::move(waitHook));
    }
    ~Session() { plat::http_close_session(handle); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

struct Request {
    std::string failure; // why it could not be opened (before handle: filled by its opening)
    plat::HttpRequest* handle;
    Request(Session& session, const std::string& url, bool reload,
            const std::vector<std::string>& headers = {})
        : handle(session.handle
                     ? plat::http_open_url(session.handle, url, reload, &failure, headers)
                     : nullptr) {}
    ~Request() { plat::http_close_request(handle); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
};

// The server learns of the client once before the transfer; its answer is
// not used.
void Probe(const std::string& url, std::function<bool()> waitHook = nullptr) {
    Session session(kAgentProbe, std::move(waitHook));
    Request request(session, url, false);
}

std::size_t LastSeparator(const std::string& path) {
    return path.find_last_of(plat::kPathSeparators);
}

// A transfer that broke off is kept as TARGET.<address tag>-<validator in hex>.part
// beside its target, so that it is continued only from the same address and
// only while the server's validator (ETag or Last-Modified) is the same. At
// most kMaxPartials of a target stay, none older than kPartialDays.
constexpr std::size_t kMaxPartials = 3;
constexpr int kPartialDays = 7;
// Longer validators are not kept in a file name; such a transfer never resumes.
constexpr std::size_t kMaxValidator = 100;
const char kPartialSuffix[] = ".part";

struct Partial {
    std::string path;
    std::string validator;
    std::uint64_t size = 0;
};

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool Unhex(const std::string& hex, std::string& bytes) {
    auto value = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    bytes.clear();
    if (hex.size() % 2)
        return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi << 4 | lo);
    }
    return true;
}

std::string AddressTag(const std::string& address) {
    return Sha256Hex(address).substr(0, 8);
}

std::string PartialPath(const std::string& target, const std::string& address,
                        const std::string& validator) {
    return target + "." + AddressTag(address) + "-" + Hex(validator) + kPartialSuffix;
}

// The validator an answer gives its body: a strong ETag, else Last-Modified;
// empty when there is none that If-Range can name.
std::string AnswerValidator(plat::HttpRequest* request) {
    std::string value;
    if (plat::http_header(request, "ETag", value) && !value.empty() && value.rfind("W/", 0) != 0 &&
        value.size() <= kMaxValidator)
        return value;
    if (plat::http_header(request, "Last-Modified", value) && !value.empty() &&
        value.size() <= kMaxValidator)
        return value;
    return std::string();
}

// "bytes FIRST-LAST/TOTAL" of a 206 answer.
bool ParseContentRange(const std::string& text, std::uint64_t& first, std::uint64_t& last,
                       std::uint64_t& total) {
    unsigned long long a = 0, b = 0, t = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "bytes %llu-%llu/%llu%c", &a, &b, &t, &tail) != 3 || a > b ||
        b >= t)
        return false;
    first = a;
    last = b;
    total = t;
    return true;
}

// The partial transfers to target (its folder's TARGET.*.part files), newest first;
// the earlier form of a transfer file, TARGET.<digits>, is removed.
std::vector<Partial> TargetPartials(const std::string& target) {
    std::size_t sep = LastSeparator(target);
    std::string folder = sep == std::string::npos ? std::string() : target.substr(0, sep);
    std::string prefix = (sep == std::string::npos ? target : target.substr(sep + 1)) + ".";
    std::vector<plat::FolderEntry> entries;
    plat::list_folder(folder.empty() ? std::string(".") : folder, entries);
    std::vector<std::pair<std::filesystem::file_time_type, Partial>> found;
    for (const plat::FolderEntry& entry : entries) {
        const std::string& name = entry.name;
        if (entry.kind != plat::PathKind::File || name.size() <= prefix.size() ||
            !StartsWith(prefix, name, plat::kNamesIgnoreCase))
            continue;
        const std::string path = sep == std::string::npos ? name : folder + target[sep] + name;
        const std::string rest = name.substr(prefix.size());
        if (rest.find_first_not_of("0123456789") == std::string::npos) {
            plat::remove_file(path, false);
            continue;
        }
        const std::size_t suffix = rest.size() - std::min(rest.size(), sizeof kPartialSuffix - 1);
        if (rest.compare(suffix, std::string::npos, kPartialSuffix) != 0 || rest.size() < 9 ||
            rest[8] != '-')
            continue;
        Partial partial;
        partial.path = path;
        if (!Unhex(rest.substr(9, suffix - 9), partial.validator))
            continue;
        std::error_code ec;
        auto when = std::filesystem::last_write_time(path, ec);
        const std::int64_t size = FileSizeOrNone(path);
        partial.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
        found.emplace_back(ec ? std::filesystem::file_time_type::min() : when, partial);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto oldest =
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * kPartialDays);
    std::vector<Partial> kept;
    for (const auto& item : found) {
        if (kept.size() < kMaxPartials && item.first >= oldest)
            kept.push_back(item.second);
        else
            plat::remove_file(item.second.path, false);
    }
    return kept;
}

// Removes the partial transfers of target from address.
void RemovePartials(const std::string& target, const std::string& address) {
    const std::string tag = "." + AddressTag(address) + "-";
    for (const Partial& partial : TargetPartials(target))
        if (partial.path.compare(target.size(), tag.size(), tag) == 0)
            plat::remove_file(partial.path, false);
}

// The partial transfer of target from address that can be continued.
Partial ResumablePartial(const std::string& target, const std::string& address) {
    const std::string tag = "." + AddressTag(address) + "-";
    for (const Partial& partial : TargetPartials(target))
        if (partial.path.compare(target.size(), tag.size(), tag) == 0 &&
            !partial.validator.empty() && partial.size > 0)
            return partial;
    return Partial();
}

std::string WithDetail(const std::string& text, const std::string& detail) {
    return detail.empty() ? text : text + " (" + detail + ")";
}

void Trace(const std::string& place, const std::string& text) {
    DebugLine(std::to_string(plat::process_id()) + " " + place + text);
}

} // namespace

std::string DownloadUrl(const std::string& url) {
    // A scheme is letters, digits, "+", "-" or "." after a letter, then "://".
    std::size_t i = 0;
    if (!url.empty() && std::isalpha(static_cast<unsigned char>(url[0]))) {
        while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) ||
                                  url[i] == '+' || url[i] == '-' || url[i] == '.'))
            ++i;
        if (url.compare(i, 3, "://") == 0)
            return url;
    }
    return "http://" + url;
}

bool HTTP_DownloadFile_Incremental(plat::WindowHandle window, const std::string& url,
                                   const std::string& target, std::string& errorText,
                                   TProgBar* reporter, std::string& content) {
    std::string fileName = ReplaceAll(url, "/", "\\");
    fileName = fileName.substr(fileName.find_last_of('\\') + 1);
    errorText.clear();
    content.clear();
    const std::string address = DownloadUrl(url);
    bool complete = false;

    // While the network is waited for (a stalled server included), the
    // window is served and the abort flag and the reporter's cancel end the
    // wait instead of only the next chunk.
    bool stopped = false;
    auto waitHook = [reporter, &stopped] {
        plat::pump_messages();
        stopped = AbortRequested() || (reporter && reporter->m_bCancel);
        return !stopped;
    };
    Probe(address, waitHook);
    Session session(kAgentDownload, waitHook);
    if (!session.handle) {
        errorText = "Unable to initialize \"WinINet.dll\"";
    } else {
        plat::http_set_timeouts(session.handle, kTimeoutMs);
        // A transfer to a file that broke off continues from its bytes on disk
        // while the server's validator is the same (If-Range); otherwise the
        // server sends the whole file and it starts over.
        Partial resume = target.empty() ? Partial() : ResumablePartial(target, address);
        std::vector<std::string> range;
        if (!resume.path.empty())
            range = {"Range: bytes=" + std::to_string(resume.size) + "-",
                     "If-Range: " + resume.validator};
        auto request = std::make_unique<Request>(session, address, true, range);
        int status = request->handle ? plat::http_status(request->handle) : 0;
        if (status == 416 && !resume.path.empty()) {
            // The bytes on disk are no start of the file as it is now.
            plat::remove_file(resume.path, false);
            resume = Partial();
            request.reset();
            request = std::make_unique<Request>(session, address, true);
            status = request->handle ? plat::http_status(request->handle) : 0;
        }
        std::uint64_t size = 0;
        if (!request->handle) {
            errorText =
                WithDetail("Unable to open Internet Connection: " + address, request->failure);
        } else if (status < 200 || status > 299) {
            // Only a 2xx answer is a file; the start of the body stays for
            // the error-page test.
            std::vector<char> buffer(kErrorBodyBytes);
            std::size_t got = 0;
            while (content.size() < kErrorBodyBytes &&
                   plat::http_read(request->handle, buffer.data(), kErrorBodyBytes - content.size(),
                                   got) &&
                   got > 0)
                content.append(buffer.data(), got);
            errorText = status == 404 || status == 410
                            ? address + " --- File Not Found !"
                            : address + " --- Server answered " + std::to_string(status);
        } else if (!plat::http_content_length(request->handle, size)) {
            // Without a length a cut connection cannot be told from the end.
            errorText = fileName + " --- Error downloading file (the server sent no file size)";
        } else if (size == 0) {
            errorText = address + " --- File Not Found !";
        } else {
            // Bytes already on disk: a 206 answer continues them, any other
            // 2xx answer is the whole file.
            std::uint64_t offset = 0, total = size;
            std::string temporary;
            plat::FileHandle file = plat::kNoFile;
            bool resumable = false;
            if (status == 206 && !resume.path.empty()) {
                std::string text;
                std::uint64_t first = 0, last = 0;
                if (!plat::http_header(request->handle, "Content-Range", text) ||
                    !ParseContentRange(text, first, last, total) || first != resume.size ||
                    last + 1 != total || total - first != size)
                    errorText = fileName + " --- Error downloading file (the server answered " +
                                "another range: " + text + ")";
                offset = first;
            } else if (status == 206) {
                errorText = fileName + " --- Error downloading file (a range nobody asked for)";
            }
            if (errorText.empty() && !target.empty()) {
                std::uint64_t have = 0;
                if (offset > 0) {
                    temporary = resume.path;
                    file = plat::open_own_file_to_append(temporary, have);
                    if (file != plat::kNoFile && have != offset) {
                        plat::close_file(file);
                        file = plat::kNoFile;
                    }
                    if (file == plat::kNoFile) {
                        errorText = "Unable to continue " + temporary;
                        plat::remove_file(temporary, false);
                    }
                } else {
                    // Earlier transfers from this address cannot be continued.
                    RemovePartials(target, address);
                    const std::string validator = AnswerValidator(request->handle);
                    temporary = PartialPath(target, address, validator);
                    // Created here and kept open, owner-only and exclusive, so
                    // nobody can slip a file or a link in under the name or
                    // write to it during the transfer.
                    file = plat::create_new_file(temporary, true);
                    if (file == plat::kNoFile)
                        errorText =
                            WithDetail("Unable to create " + temporary, plat::last_error_text());
                    resumable = !validator.empty();
                }
                resumable = resumable || offset > 0;
            }
            if (errorText.empty()) {
                // The owner's window shows the transfer (a foreground agent
                // cycle's start-up window is hidden until now).
                if (window > 10)
                    plat::show_window(window, plat::SHOW_SHOW);
                const std::uint64_t chunk =
                    total / 10 < 1 ? 1 : (total / 10 > kMaxChunk ? kMaxChunk : total / 10);
                std::uint64_t received = offset;
                if (reporter)
                    reporter->Position(
                        static_cast<std::int64_t>((received + chunk / 2) / chunk + 1),
                        static_cast<std::int64_t>((total + chunk - 1) / chunk + 1));
                TBytesRate rate = TBytesRate::ForSize(total);
                if (reporter)
                    reporter->FileName(fileName);
                std::vector<char> buffer(static_cast<std::size_t>(chunk));
                std::size_t got = 0;
                bool writeFailed = false;
                do {
                    if (!plat::http_read(request->handle, buffer.data(), buffer.size(), got)) {
                        errorText = WithDetail(fileName + " --- Error downloading file",
                                               plat::http_error_detail(request->handle));
                        break;
                    }
                    received += got;
                    if (got > 0) {
                        if (file != plat::kNoFile) {
                            if (!plat::write_file(file, buffer.data(), got)) {
                                errorText = WithDetail("Unable to write " + temporary,
                                                       plat::last_error_text());
                                writeFailed = true;
                                break;
                            }
                        } else if (target.empty()) {
                            content.append(buffer.data(), got);
                        }
                    }
                    std::string text = rate.ProgressText(total, received, got);
                    if (got > 0 && reporter)
                        reporter->Text(text);
                    else
                        plat::pump_messages();
                } while (got > 0 && !AbortRequested() && !(reporter && reporter->m_bCancel));

                if (file != plat::kNoFile && !plat::close_file(file) && errorText.empty()) {
                    errorText = WithDetail("Unable to write " + temporary, plat::last_error_text());
                    writeFailed = true;
                }
                if (AbortRequested())
                    errorText = "Download Aborted";
                else if (errorText.empty() && reporter && reporter->m_bCancel)
                    errorText = "Download Cancelled";
                else if (errorText.empty() && received != total)
                    errorText = fileName + " --- Error downloading file (" +
                                std::to_string(received) + " of " + std::to_string(total) +
                                " bytes arrived)";
                // The finished file is checked for its size before it takes
                // the target's place.
                if (errorText.empty() && !target.empty()) {
                    if (FileSizeOrNone(temporary) != static_cast<std::int64_t>(total))
                        errorText = fileName + " --- Error downloading file (" + temporary +
                                    " does not hold the whole file)";
                    else if (!plat::replace_file(temporary, target))
                        errorText = WithDetail("Unable to rename " + temporary + " to " + target,
                                               plat::last_error_text());
                }
                complete = errorText.empty();
                if (!complete && target.empty())
                    content.clear();
                // A transfer cut short stays for the next attempt when the
                // server named a validator; anything else goes with the failure.
                if (!complete && file != plat::kNoFile && (writeFailed || !resumable))
                    plat::remove_file(temporary, false);
            }
        }
    }
    if (stopped)
        errorText = AbortRequested() ? "Download Aborted" : "Download Cancelled";
    if (!errorText.empty())
        Trace("HTTP_DownloadFile_Incremental: ", errorText);
    return complete;
}

std::int64_t HTTP_GetFileSize(const std::string& url) {
    const std::string address = DownloadUrl(url);
    Probe(address);
    std::int64_t size = -1;
    {
        Session session(kAgentProbe);
        Request request(session, address, false);
        std::uint64_t length = 0;
        const int status = request.handle ? plat::http_status(request.handle) : 0;
        if (status >= 200 && status <= 299 && plat::http_content_length(request.handle, length) &&
            length <= static_cast<std::uint64_t>(INT64_MAX))
            size = static_cast<std::int64_t>(length);
    }
    DebugLine("HTTP_GetFileSize=" + std::to_string(size) + "  " + url);
    return size;
}

bool InternetConnected(std::string& errorText) {
    return plat::internet_connected(errorText);
}

bool HtmlErrorPage(const std::string& file, const std::string& content) {
    std::string text;
    std::ifstream in(file, std::ios::binary);
    if (!file.empty() && in) {
        text.resize(1000);
        in.read(&text[0], 1000);
        text.resize(static_cast<std::size_t>(in.gcount()));
    } else {
        text = content.substr(0, 1000);
    }
    auto at = [&](const char* tag) { return PosCi(tag, text); }; // 0 when absent
    auto ordered = [](std::initializer_list<std::size_t> positions) {
        std::size_t last = 0;
        for (std::size_t p : positions) {
            if (p == 0 || p <= last)
                return false;
            last = p;
        }
        return true;
    };
    const std::size_t titleEnd = at("</TITLE>");
    return ordered({at("<TITLE"), at("404"), titleEnd}) ||
           ordered({at("<HTML>"), at("<HEAD>"), at("<TITLE>"), titleEnd});
}

std::string Http404Text(const std::string& file, const std::string& content, const std::string& url,
                        const std::string& def) {
    if (!HtmlErrorPage(file, content))
        return def;
    return "<B>404 File Not Found...</B><P><P>URL:  " + url + "." +
           "<P><P>Please make sure the file is available and access is allowed to this file.";
}
