// Downloads bound to the HTTP client, with the start-up window's bar showing
// each transfer.
#ifndef STUB_PROGRAM_HTTPDOWNLOADS_H
#define STUB_PROGRAM_HTTPDOWNLOADS_H

#include <functional>
#include <string>

#include "dialogs/Progress.h"
#include "platform/types.h"
#include "util/downloads.h"

class HttpDownloads : public Downloads {
public:
    // owner gives, at each download, the window that owns its boxes (0:
    // none); progress receives the transfer's reports for a bar.
    HttpDownloads(std::function<plat::WindowHandle()> owner, TProgBar::Callback progress);

    bool Download(const std::string& url, const std::string& target, std::string& errorText,
                  std::string& content) override;
    std::int64_t RemoteSize(const std::string& url) override;
    bool Connected(std::string& errorText) override;

private:
    std::function<plat::WindowHandle()> m_owner;
    TProgBar m_reporter;
};

#endif
