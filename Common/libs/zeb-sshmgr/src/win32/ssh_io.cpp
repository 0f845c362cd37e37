// Win32 handle primitives and helpers.
// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include "misc.h"
#include "ssh_io.h"

#include "zeb-tools-trace.h"

#include <cstdio>
#include <cstring>

// Duplicates within the current process with the same access rights; FD_NONE when DuplicateHandle
// fails, and the caller owns and must close the copy.
fd_handle dup_fdhandle(fd_handle oldfd) {
    HANDLE dup = nullptr;
    HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, oldfd, self, &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return FD_NONE;
    return dup;
}

// The copy, not oldfd, becomes the standard handle, so oldfd stays usable. newfd is a STD_*
// constant passed through as a DWORD. If SetStdHandle fails, the copy is closed so nothing leaks.
fd_handle dup2_std_fdhandle(fd_handle oldfd, int newfd) {
    HANDLE dup = dup_fdhandle(oldfd);
    if (dup == FD_NONE)
        return FD_NONE;
    if (!SetStdHandle(static_cast<DWORD>(newfd), dup)) {
        CloseHandle(dup);
        return FD_NONE;
    }
    return dup;
}

// Resets the variable to FD_NONE, so a second close is a no-op.
void close_fdhandle(fd_handle& fd) {
    if (fd != FD_NONE)
        CloseHandle(fd);
    fd = FD_NONE;
}

// Both ends are inheritable so that a child started later can receive them. fds[0] is the read end
// and fds[1] the write end; -1 on a null array or a failed CreatePipe.
int create_pipe(fd_handle fds[2]) {
    if (fds == nullptr)
        return -1;
    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = TRUE;
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, SSH_BUF_SIZE))
        return -1;
    fds[0] = r;
    fds[1] = w;
    return 0;
}

// Peeks without consuming. A failed peek, for example on a pipe whose writer is gone, reports 0,
// the same as an empty pipe.
int get_bytes_avail(fd_handle fd_r) {
    DWORD avail = 0;
    if (!PeekNamedPipe(fd_r, nullptr, 0, nullptr, &avail, nullptr))
        return 0;
    return static_cast<int>(avail);
}

// Reads min(recv_size, b_avail) bytes: with 4096 and 10 it asks for 10. A count of zero or less
// returns 0 without calling ReadFile, which would otherwise block on an empty pipe. No terminator
// is added.
int read_fdhandle(fd_handle fd_r, char* recv, int recv_size, int b_avail) {
    if (fd_r == FD_NONE || recv == nullptr)
        return -1;
    int size = recv_size < b_avail ? recv_size : b_avail;
    if (size <= 0)
        return 0;
    DWORD got = 0;
    if (!ReadFile(fd_r, recv, static_cast<DWORD>(size), &got, nullptr))
        return -1;
    return static_cast<int>(got);
}

int write_fdhandle(fd_handle fd_w, const char* send) {
    if (fd_w == FD_NONE || send == nullptr)
        return -1;
    DWORD written = 0;
    if (!WriteFile(fd_w, send, static_cast<DWORD>(strlen(send)), &written, nullptr))
        return -1;
    return static_cast<int>(written);
}

// Asks for Winsock 2.2 and returns WSAStartup's own code, 0 on success.
int winsock_init() {
    WSADATA data;
    int result = WSAStartup(MAKEWORD(2, 2), &data);
    zeb_trace(TRACE_DEBUG, "Socket initialization ... %s\n", result == 0 ? "Done" : "Failed");
    return result;
}

int winsock_cleanup() {
    int result = WSACleanup();
    zeb_trace(TRACE_DEBUG, "Socket cleanup ... %s\n", result == 0 ? "Done" : "Failed");
    return result;
}

int get_client_path(char* path, int size) {
    char module[MAX_PATH] = {};
    DWORD len = GetModuleFileNameA(nullptr, module, MAX_PATH);
    // A length of MAX_PATH means the module name was cut off, so it is refused like an outright
    // failure.
    if (path == nullptr || size <= 0 || len == 0 || len >= MAX_PATH)
        return -1;
    // Cuts the file name at the last backslash, leaving the directory the client is then appended
    // to; -1 if the result does not fit in size.
    char* slash = strrchr(module, '\\');
    if (slash != nullptr)
        *slash = '\0';
    int n = snprintf(path, static_cast<size_t>(size), "%s%s%s", module, "\\", "plink.exe");
    return n >= 0 && n < size ? 0 : -1;
}

int file_exists(const char* path) {
    // True for any existing path, directories included.
    return path != nullptr && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

const char* host_key_cache_location(char* buf, int size) {
    // A registry key path, not a file.
    snprintf(buf, static_cast<size_t>(size), "%s",
             "HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\SshHostKeys");
    return buf;
}

void sleep_seconds(int seconds) {
    if (seconds > 0)
        Sleep(static_cast<DWORD>(seconds) * 1000);
}

void sleep_millis(int millis) {
    if (millis > 0)
        Sleep(static_cast<DWORD>(millis));
}
