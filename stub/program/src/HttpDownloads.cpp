#include "HttpDownloads.h"

#include <utility>

#include "update/HttpDownload.h"

HttpDownloads::HttpDownloads(std::function<plat::WindowHandle()> owner, TProgBar::Callback progress)
    : m_owner(std::move(owner)), m_reporter(std::move(progress)) {}

bool HttpDownloads::Download(const std::string& url, const std::string& target,
                             std::string& errorText, std::string& content) {
    // Only the transfer's own cancel flag is cleared: a close request made
    // while a question was open must still stop the download.
    m_reporter.Reset();
    return HTTP_DownloadFile_Incremental(m_owner(), url, target, errorText, &m_reporter, content);
}

std::int64_t HttpDownloads::RemoteSize(const std::string& url) {
    return HTTP_GetFileSize(url);
}

bool HttpDownloads::Connected(std::string& errorText) {
    return InternetConnected(errorText);
}
