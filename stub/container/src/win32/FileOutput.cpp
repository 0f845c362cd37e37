/*
 * Windows versions of the container's file helpers: building a folder path level by level, testing
 * whether a path exists, writing a file through a raw handle, and setting a file's last-write time
 * from a packed DOS date and time or from another file. OutputFile keeps its HANDLE as an integer
 * in m_nHandle, and -1 means no file is open. Open closes any earlier handle first, Write needs a
 * successful Open, and Close may be called again without harm. Both time setters change only the
 * last-write time and leave creation and access times as they were.
 */
#include "container/FileOutput.h"

#include <windows.h>

namespace container {

bool MakeFolders(const std::string& sFolder) {
    // An empty path is refused at once, so CreateDirectoryA and GetFileAttributesA never see an
    // empty string.
    if (sFolder.empty())
        return false;
    // Each prefix that ends just before a separator is created, and then the whole path. Starting
    // at 1 skips a leading separator, so the empty prefix is never tried. Example: "a\\b/c" tries
    // "a", "a\\b" and then "a\\b/c". The result of each CreateDirectoryA call is ignored, because
    // levels that already exist fail too.
    for (std::size_t i = 1; i <= sFolder.size(); ++i) {
        if (i < sFolder.size() && sFolder[i] != '\\' && sFolder[i] != '/')
            continue;
        std::string part = sFolder.substr(0, i);
        // Drive roots ("C:") and UNC prefixes fail here harmlessly.
        CreateDirectoryA(part.c_str(), nullptr);
    }
    // Success depends only on the final path being a directory. An existing folder returns true,
    // and a plain file at that path returns false.
    DWORD attributes = GetFileAttributesA(sFolder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& sPath) {
    return GetFileAttributesA(sPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The third argument is ignored. Appending uses OPEN_ALWAYS, which creates a missing file and
// keeps old content; otherwise CREATE_ALWAYS truncates. FILE_SHARE_READ lets other readers open
// the file while it is being written.
bool OutputFile::Open(const std::string& sPath, bool bAppend, bool) {
    Close();
    HANDLE h = CreateFileA(sPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           bAppend ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    if (bAppend) {
        LARGE_INTEGER zero{};
        // The pointer moves to the end once, and every later write appends. On failure the handle
        // is closed here, and m_nHandle stays -1 from the earlier Close.
        if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
            CloseHandle(h);
            return false;
        }
    }
    m_nHandle = reinterpret_cast<std::intptr_t>(h);
    return true;
}

bool OutputFile::Write(const void* pData, std::size_t n) {
    const char* p = static_cast<const char*>(pData);
    while (n > 0) {
        // Each call is capped at 0x10000000 bytes so the count fits WriteFile's DWORD. A 600 MiB
        // buffer goes out as 256, 256 and 88 MiB.
        DWORD chunk = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
        DWORD done = 0;
        // A write that reports zero bytes counts as failure, so the loop cannot spin forever.
        if (!WriteFile(reinterpret_cast<HANDLE>(m_nHandle), p, chunk, &done, nullptr) || done == 0)
            return false;
        p += done;
        n -= done;
    }
    return true;
}

bool OutputFile::Close() {
    if (m_nHandle == -1)
        return true;
    // The handle is cleared even when CloseHandle fails, so a second Close returns true.
    bool ok = CloseHandle(reinterpret_cast<HANDLE>(m_nHandle)) != 0;
    m_nHandle = -1;
    return ok;
}

namespace {

bool SetWriteTime(const std::string& sPath, const FILETIME& time) {
    // Only attribute-write access is asked for, and read and write sharing are allowed, so the
    // stamp can be set while the file is held open elsewhere.
    HANDLE h = CreateFileA(sPath.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = SetFileTime(h, nullptr, nullptr, &time) != 0;
    CloseHandle(h);
    return ok;
}

} // namespace

bool SetDosStamp(const std::string& sPath, std::uint32_t nStamp) {
    FILETIME local, utc;
    // The high 16 bits hold the DOS date and the low 16 bits hold the time. DOS stamps are local
    // time, so the value is converted to UTC before it is stored.
    if (!DosDateTimeToFileTime(static_cast<WORD>(nStamp >> 16), static_cast<WORD>(nStamp),
                               &local) ||
        !LocalFileTimeToFileTime(&local, &utc))
        return false;
    return SetWriteTime(sPath, utc);
}

bool CopyModificationTime(const std::string& sFrom, const std::string& sTo) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The run fails if the source's attributes cannot be read. Only ftLastWriteTime is carried
    // over.
    if (!GetFileAttributesExA(sFrom.c_str(), GetFileExInfoStandard, &data))
        return false;
    return SetWriteTime(sTo, data.ftLastWriteTime);
}

} // namespace container
