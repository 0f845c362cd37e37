/*
 * The Windows side of the file layer: disk space, drive kinds, special and system folders, listing
 * and typing paths, file times, raw volumes, a batch file that deletes a program after it exits,
 * and files written through handles. A new file is made with create_new_file, or an existing one
 * is reopened with open_own_file_to_append, then filled with write_file, ended with close_file and
 * moved into place with replace_file. Time values pass through the calendar helpers, so LocalTime
 * fields map one to one onto SYSTEMTIME.
 */
#include "platform/files.h"

#include <windows.h>

#include <shlobj.h>

#include <cstdio>

#include "win32/calendar.h"

namespace plat {

namespace {

// Only the first character counts and is upper-cased, so "d:\data" gives "D:\"; an empty path
// gives an empty root.
std::string drive_root(const std::string& path) {
    if (path.empty())
        return std::string();
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return std::string(1, letter) + ":\\";
}

} // namespace

// Returns the bytes available to the caller, as a double, or 0 when neither query succeeds.
// Slashes become backslashes first.
double free_disk_space(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    ULARGE_INTEGER avail{}, total{}, free{};
    if (p.size() >= 3) {
        // The first folder below the root: deeper ones may not exist yet.
        std::size_t slash = p.find('\\', 3);
        const std::string root = slash == std::string::npos ? p : p.substr(0, slash);
        if (GetDiskFreeSpaceExA(root.c_str(), &avail, &total, &free))
            return static_cast<double>(avail.QuadPart);
    }
    if (GetDiskFreeSpaceExA(drive_root(p).c_str(), &avail, &total, &free))
        return static_cast<double>(avail.QuadPart);
    return 0;
}

// The first three characters are taken as the root, e.g. "C:\". The result is sectors per cluster
// times bytes per sector, e.g. 8 × 512 = 4096, and 0 when the query fails.
std::uint32_t cluster_size(const std::string& path) {
    DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
    const std::string root = path.substr(0, 3);
    if (!GetDiskFreeSpaceA(root.c_str(), &sectors, &bytes, &freeClusters, &clusters))
        return 0;
    return sectors * bytes;
}

DriveType drive_type(const std::string& path) {
    return static_cast<DriveType>(GetDriveTypeA(drive_root(path).c_str()));
}

std::string program_path() {
    char buf[MAX_PATH + 1] = {};
    // n is the count of characters copied, so the string takes exactly that length.
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return std::string(buf, n);
}

std::string command_line() {
    const char* line = GetCommandLineA();
    return line ? line : "";
}

namespace {

// The query returns 0 on failure or the needed size when the buffer is too small; both give an
// empty string. A trailing backslash is dropped except on a bare root, so "C:\Temp\" becomes
// "C:\Temp" but "C:\" stays.
std::string folder(UINT (*query)(char*, UINT)) {
    char buf[261] = {};
    UINT n = query(buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return std::string();
    std::string r(buf, n);
    if (r.size() > 3 && r.back() == '\\')
        r.pop_back();
    return r;
}

// These adapters put each API's arguments in the order that folder expects.
UINT temp_path(char* buf, UINT size) {
    return GetTempPathA(size, buf);
}
UINT windows_path(char* buf, UINT size) {
    return GetWindowsDirectoryA(buf, size);
}
UINT system_path(char* buf, UINT size) {
    return GetSystemDirectoryA(buf, size);
}

} // namespace

std::string temp_folder() {
    return folder(temp_path);
}
std::string windows_folder() {
    return folder(windows_path);
}
std::string system_folder() {
    return folder(system_path);
}

namespace {

// Libraries named by their file name come from the system folder only, never
// from the folder a setup file was started from.
HMODULE system_library(const char* name) {
    return LoadLibraryA((system_folder() + "\\" + name).c_str());
}

bool is_file_time_zero(const FILETIME& t) {
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}

} // namespace

// Only the drive letters are compared, without regard to case, so "c:\a" and "C:\b" count as one
// volume; an empty path never matches.
bool same_volume(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && drive_root(a) == drive_root(b);
}

// Only C, D and E are checked, in that order, and only fixed drives give a base such as "C:\TEMP".
std::vector<std::string> alternative_temp_bases() {
    std::vector<std::string> bases;
    for (const char* letter : {"C", "D", "E"})
        if (GetDriveTypeA((std::string(letter) + ":\\").c_str()) == DRIVE_FIXED)
            bases.push_back(std::string(letter) + ":\\TEMP");
    return bases;
}

PathKind path_kind(const std::string& path) {
    // Wildcards are refused because FindFirstFileA below would match them as a pattern.
    if (path.empty() || path.find_first_of("*?") != std::string::npos)
        return PathKind::None;
    DWORD attr = GetFileAttributesA(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) {
        // A link whose target is gone is still there: its directory entry
        // tells.
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(path.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return PathKind::None;
        FindClose(find);
        attr = data.dwFileAttributes;
    }
    // The reparse flag is tested before the folder flag, so a junction or folder link reports
    // Link, not Folder.
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT)
        return PathKind::Link;
    return (attr & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

// The flag is ignored. Only the last level is created, so the parent folder must already exist.
bool make_folder(const std::string& path, bool) {
    return !path.empty() && CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool remove_folder(const std::string& path) {
    // For a junction or folder link this removes the link, not its target.
    return RemoveDirectoryA(path.c_str()) != FALSE;
}

bool remove_file(const std::string& path, bool clearAttributes) {
    // A read-only file would make DeleteFileA fail, so its attributes are cleared first; the
    // result of that step is not checked.
    if (clearAttributes)
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path.c_str()) != FALSE;
}

// out is emptied first. A folder with no match at all counts as a success with an empty list,
// while any other error gives false.
bool list_folder(const std::string& folder, std::vector<FolderEntry>& out) {
    out.clear();
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        // Kinds follow the same rule as path_kind: a reparse point is a Link even when it is also
        // a folder.
        PathKind kind = PathKind::File;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            kind = PathKind::Link;
        else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            kind = PathKind::Folder;
        out.push_back({name, kind});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

// The size comes from the directory entry, so the file is never opened. A folder gives false, and
// size is left unchanged on every failure.
bool file_size(const std::string& path, std::uint64_t& size) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    // The two 32-bit halves are joined, high half first.
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool file_local_time(const std::string& path, LocalTime& out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A last write time of zero is treated as having no time at all.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        is_file_time_zero(data.ftLastWriteTime))
        return false;
    FILETIME local;
    SYSTEMTIME st;
    // The stored UTC time is turned into local time before it is split into fields.
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToSystemTime(&local, &st))
        return false;
    out = calendar_fields<LocalTime>(st);
    out.millisecond = st.wMilliseconds;
    return true;
}

// The reverse of file_local_time: local fields become a UTC file time, and only the last write
// time is set, since the creation and access times are passed as null.
bool set_file_local_time(const std::string& path, const LocalTime& time) {
    const SYSTEMTIME st = system_time(time);
    FILETIME local, utc;
    if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc))
        return false;
    HANDLE file =
        CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = SetFileTime(file, nullptr, nullptr, &utc) != FALSE;
    CloseHandle(file);
    return ok;
}

bool make_executable(const std::string& path) {
    // No permission bits change here; this only reports whether the path is a plain file.
    return path_kind(path) == PathKind::File;
}

std::string special_folder(int csidl) {
    char buf[1025] = {};
    // The branch is chosen by the low byte of csidl. The SHGetFolderPathA branch passes the whole
    // value, flags included, while the other branch passes only the low byte.
    switch (csidl & 0xFF) {
    case CSIDL_PERSONAL:
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
    case CSIDL_COMMON_DOCUMENTS: {
        using Fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, char*);
        // Each branch loads its library once, on first use, and keeps the handle for the rest of
        // the run.
        static HMODULE library = system_library("SHFolder.dll");
        auto fn = library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(
                                GetProcAddress(library, "SHGetFolderPathA")))
                          : nullptr;
        if (!fn || fn(nullptr, csidl, nullptr, 0, buf) != S_OK)
            return std::string();
        break;
    }
    default: {
        using Fn = BOOL(WINAPI*)(HWND, char*, int, BOOL);
        static HMODULE library = system_library("shell32.dll");
        auto fn = library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(
                                GetProcAddress(library, "SHGetSpecialFolderPathA")))
                          : nullptr;
        if (!fn || !fn(nullptr, buf, csidl & 0xFF, FALSE))
            return std::string();
        break;
    }
    }
    // The final byte is forced to zero so the returned text always ends inside the buffer.
    buf[sizeof buf - 1] = '\0';
    return buf;
}

// Runs its loads only on the first call. SEM_NOOPENFILEERRORBOX keeps a missing library from
// raising an error box, and the old mode is restored afterwards.
void preload_system_libraries() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const UINT old = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    for (const char* name : {"shell32.dll", "USP10.dll", "MSLS31.dll", "RICHED32.DLL"})
        system_library(name);
    SetErrorMode(old);
}

std::intptr_t open_volume(char letter, bool write) {
    // For 'E' the device path is "\\.\E:", which opens the volume itself rather than a file on it.
    const std::string device = std::string("\\\\.\\") + letter + ":";
    HANDLE h = CreateFileA(device.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // Failure is -1, so callers of eject_volume and close_volume test for -1 rather than kNoFile.
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}

bool eject_volume(std::intptr_t volume) {
    if (volume == -1)
        return false;
    DWORD returned = 0;
    return DeviceIoControl(reinterpret_cast<HANDLE>(volume),
                           0x2D4808 /* IOCTL_STORAGE_EJECT_MEDIA */, nullptr, 0, nullptr, 0,
                           &returned, nullptr) != FALSE;
}

void close_volume(std::intptr_t volume) {
    if (volume != -1)
        CloseHandle(reinterpret_cast<HANDLE>(volume));
}

namespace {

// A path as a batch file must hold it: "%" would start a variable.
std::string batch_quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

} // namespace

bool delete_after_exit(const std::string& program, const std::string& folder) {
    const std::string temp = temp_folder();
    if (program.empty() || temp.empty())
        return false;
    // A name of its own, so that two programs deleting themselves at the same
    // time do not overwrite each other's batch file.
    char name[64];
    // The process id and the tick count together make the name, e.g. _DEL_ME_1234_56789.BAT.
    std::snprintf(name, sizeof name, "\\_DEL_ME_%lu_%lu.BAT", GetCurrentProcessId(),
                  GetTickCount());
    const std::string batch = temp + name;
    // Tries for about two minutes, then gives up instead of looping for ever.
    std::string text = "@ECHO OFF\r\n"
                       "SET /A N=0\r\n"
                       ":START\r\n"
                       "DEL " +
                       batch_quoted(program) +
                       "\r\n"
                       "IF NOT EXIST " +
                       batch_quoted(program) +
                       " GOTO DONE\r\n"
                       "SET /A N+=1\r\n"
                       "IF %N% GEQ 120 GOTO DONE\r\n"
                       "PING -n 2 127.0.0.1 >NUL\r\n"
                       "GOTO START\r\n"
                       ":DONE\r\n";
    if (!folder.empty())
        text += "RD " + batch_quoted(folder) + "\r\n";
    text += "DEL " + batch_quoted(batch) + "\r\n";
    HANDLE file = CreateFileA(batch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    CloseHandle(file);
    // A partly written batch file is deleted, so no broken script is left behind.
    if (!ok) {
        DeleteFileA(batch.c_str());
        return false;
    }
    // cmd.exe is named by its full path in the system folder. The command line is passed as a
    // writable buffer, and the batch file runs hidden with the temp folder as its working folder.
    std::string line = "\"" + system_folder() + "\\cmd.exe\" /c \"" + batch + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        temp.c_str(), &si, &pi)) {
        DeleteFileA(batch.c_str());
        return false;
    }
    // The process is not waited for; both handles are closed at once, and the batch file goes on
    // running after this program ends.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Files written through a handle, then moved into place.

FileHandle create_new_file(const std::string& path, bool ownerOnly) {
    // An owner-only file is shared with no other handle while open.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, ownerOnly ? 0 : FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CREATE_NEW fails when the path already exists, so an existing file is never overwritten;
    // every failure gives kNoFile.
    return h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(h);
}

FileHandle open_own_file_to_append(const std::string& path, std::uint64_t& size) {
    // Opened for appending only, with no sharing. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself
    // instead of its target, so the check below can reject it.
    HANDLE h =
        CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, 0, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return kNoFile;
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER length{};
    // Anything that is not a disk file, or that is a link or a folder, is closed again and
    // refused. size is set only on success, so the caller knows where the appended data will
    // start.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        !GetFileSizeEx(h, &length)) {
        CloseHandle(h);
        return kNoFile;
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    return reinterpret_cast<FileHandle>(h);
}

bool write_file(FileHandle file, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Writes go in parts of at most 0x40000000 bytes, so each count fits a DWORD. A partial
        // write simply continues from where it stopped.
        DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        // A write that reports 0 bytes counts as a failure, so the loop can never spin without
        // making progress.
        if (!WriteFile(reinterpret_cast<HANDLE>(file), p, part, &written, nullptr) || written == 0)
            return false;
        p += written;
        size -= written;
    }
    return true;
}

bool close_file(FileHandle file) {
    // kNoFile is refused without calling the API.
    return file != kNoFile && CloseHandle(reinterpret_cast<HANDLE>(file)) != 0;
}

bool replace_file(const std::string& from, const std::string& to) {
    // An existing target is replaced. Without MOVEFILE_COPY_ALLOWED the move fails between
    // volumes, so from should lie on the same volume as to.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

} // namespace plat
