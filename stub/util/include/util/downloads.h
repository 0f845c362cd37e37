// Fetching files over HTTP as a capability: the package run fetches the
// real package and its signature with it, the update agent its INFO, UPDATE
// and INFORM files. The program binds it to the HTTP client, tests to
// servers of their own.
#ifndef STUB_UTIL_DOWNLOADS_H
#define STUB_UTIL_DOWNLOADS_H

#include <cstdint>
#include <string>

class Downloads {
public:
    virtual ~Downloads() = default;
    // Downloads url into target (empty target: into content). On failure
    // errorText says why, and content holds the start of an error page the
    // server sent, if any.
    virtual bool Download(const std::string& url, const std::string& target, std::string& errorText,
                          std::string& content) = 0;
    // The size the server announces for url; -1 when it announces none.
    virtual std::int64_t RemoteSize(const std::string& url) = 0;
    // Whether the Internet can be reached; errorText says why not.
    virtual bool Connected(std::string& errorText) = 0;
};

#endif
