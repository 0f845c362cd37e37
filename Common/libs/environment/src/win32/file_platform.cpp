/*
 * On Windows, temporary names are chosen by process id and a counter, and the file is flushed with
 * FlushFileBuffers. The target is then replaced with MoveFileExA.
 */
#include "../file_platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Env {
namespace file_platform {

// Windows has no permission bits for others to widen: a new file inherits the
// folder's access list, which is what the rest of the folder already has.
std::FILE* create_temp_beside(const std::string& target, std::string& temp_name) {
    // Names take the form target + ".tmp" + pid + "_" + n, for example "a.xml.tmp1234_1". If a
    // name already exists, the next number is tried, for up to 100 attempts; any other error gives
    // up at once.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".tmp" + std::to_string(GetCurrentProcessId()) + "_" +
                           std::to_string(++counter);
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return nullptr;
        }
        // Once the descriptor owns the handle, _close closes the handle too. That is why the
        // failure path after _fdopen calls _close and not CloseHandle.
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileA(name.c_str());
            return nullptr;
        }
        std::FILE* file = _fdopen(fd, "wb");
        if (!file) {
            _close(fd);
            DeleteFileA(name.c_str());
            return nullptr;
        }
        temp_name = name;
        return file;
    }
    return nullptr;
}

bool close_synced(std::FILE* file) {
    bool ok = std::fflush(file) == 0;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    // The result is false when the handle is invalid or the flush fails, but fclose still runs
    // either way.
    ok = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool replace_file(const std::string& temp_name, const std::string& target) {
    // With MOVEFILE_WRITE_THROUGH, the call returns only after the move has been written to disk.
    return MoveFileExA(temp_name.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_file(const std::string& name) {
    DeleteFileA(name.c_str());
}

bool may_replace(const std::string& target) {
    // Mode 0 tests whether the file exists and mode 2 tests write access, so the result is true
    // for a missing or writable target.
    return _access(target.c_str(), 0) != 0 || _access(target.c_str(), 2) == 0;
}

} // namespace file_platform
} // namespace Env
