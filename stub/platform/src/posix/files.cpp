/*
 * File and folder services for POSIX. Questions about a volume (free space, cluster size, drive
 * type, same volume) are answered for the nearest existing ancestor of the path, so a folder not
 * yet made still gets an answer. The program path and command line come from /proc, and special
 * folders come from the XDG variables and user-dirs.dirs. Handle-based writing runs
 * create_new_file or open_own_file_to_append, then write_file, then close_file, then replace_file
 * to move the result into place. delete_after_exit shares two globals with an atexit handler that
 * removes them when the process ends.
 */
#include "platform/files.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "posix/calendar.h"

namespace plat {

namespace {

// The nearest existing folder of path, so that questions about a folder
// that is yet to be made are answered for the volume it will be made on.
std::string existing_ancestor(std::string path) {
    // An empty path is treated as the current folder.
    if (path.empty())
        path = ".";
    // Each pass drops one trailing component: a missing "x/y" becomes "x", and if that is missing
    // too, it becomes "." because no slash is left.
    for (int guard = 0; guard < 4096; ++guard) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0)
            return path;
        std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return ".";
        // Only the root is left, so a missing "/a" answers "/".
        if (slash == 0)
            return "/";
        path.erase(slash);
    }
    return "/";
}

} // namespace

double free_disk_space(const std::string& path) {
    struct statvfs st {};
    if (statvfs(existing_ancestor(path).c_str(), &st) != 0)
        return 0;
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize; for example, 1000
    // blocks of 4096 give 4096000 bytes.
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
}

std::uint32_t cluster_size(const std::string& path) {
    struct statvfs st {};
    if (statvfs(existing_ancestor(path).c_str(), &st) != 0)
        return 0;
    // Falls back to the block size when the fragment size is reported as zero.
    unsigned long size = st.f_frsize ? st.f_frsize : st.f_bsize;
    return static_cast<std::uint32_t>(size);
}

DriveType drive_type(const std::string& path) {
    struct statfs st {};
    if (statfs(existing_ancestor(path).c_str(), &st) != 0)
        return DRIVE_TYPE_NO_ROOT;
    // The file system's type number decides the kind. FAT volumes count as removable, and any type
    // not listed counts as fixed.
    switch (static_cast<unsigned long>(st.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL: // cifs
    case 0xFE534D42UL: // smb2
        return DRIVE_TYPE_REMOTE;
    case ISOFS_SUPER_MAGIC:
    case 0x15013346UL: // udf
        return DRIVE_TYPE_CDROM;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return DRIVE_TYPE_RAMDISK;
    case MSDOS_SUPER_MAGIC:
        return DRIVE_TYPE_REMOVABLE;
    default:
        return DRIVE_TYPE_FIXED;
    }
}

std::string program_path() {
    char buf[PATH_MAX + 1];
    // readlink does not add a terminator, so only the n bytes it returns are used; on failure the
    // result is empty.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string command_line() {
    // The file holds the arguments separated by NUL bytes. They are joined with spaces, and empty
    // arguments or those holding a blank or tab are quoted: prog, "a b" and "" give prog "a b" "".
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string line;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        // Covers a last argument that has no trailing NUL.
        if (end == std::string::npos)
            end = raw.size();
        std::string item = raw.substr(start, end - start);
        if (!line.empty())
            line += ' ';
        if (item.empty() || item.find_first_of(" \t") != std::string::npos)
            line += '"' + item + '"';
        else
            line += item;
        start = end + 1;
    }
    return line;
}

std::string temp_folder() {
    const char* t = std::getenv("TMPDIR");
    // TMPDIR wins only when it is set and not empty. Trailing slashes are stripped but a lone "/"
    // is kept, so "/tmp//" becomes "/tmp".
    std::string r = (t && *t) ? t : "/tmp";
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

std::string windows_folder() {
    return "/etc";
}

std::string system_folder() {
    return "/usr/lib";
}

bool same_volume(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Compares the device ids of both nearest existing ancestors; false when either stat fails.
    return stat(existing_ancestor(a).c_str(), &sa) == 0 &&
           stat(existing_ancestor(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::vector<std::string> alternative_temp_bases() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // /var/tmp comes first, then the cache folder from XDG_CACHE_HOME or else $HOME/.cache.
    std::vector<std::string> candidates{"/var/tmp"};
    if (cache && *cache)
        candidates.push_back(cache);
    else if (home && *home)
        candidates.push_back(std::string(home) + "/.cache");
    std::vector<std::string> bases;
    for (const std::string& c : candidates) {
        // Only fixed volumes are kept, and only one folder per volume, so a cache on the same
        // device as /var/tmp is dropped.
        if (drive_type(c) != DRIVE_TYPE_FIXED)
            continue;
        bool seen = false;
        for (const std::string& b : bases)
            seen = seen || same_volume(b, c);
        if (!seen)
            bases.push_back(c);
    }
    return bases;
}

PathKind path_kind(const std::string& path) {
    struct stat st {};
    // lstat reports a symbolic link as Link rather than the kind of its target; an empty path is
    // None.
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return PathKind::None;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File;
}

bool make_folder(const std::string& path, bool ownerOnly) {
    // The umask further narrows the mode; ownerOnly asks for 0700.
    return !path.empty() && mkdir(path.c_str(), ownerOnly ? 0700 : 0777) == 0;
}

bool remove_folder(const std::string& path) {
    // rmdir refuses a link to a folder, so the link itself is unlinked.
    if (path_kind(path) == PathKind::Link)
        return unlink(path.c_str()) == 0;
    return rmdir(path.c_str()) == 0;
}

bool remove_file(const std::string& path, bool) {
    // unlink removes a link itself, never what it points to.
    return path_kind(path) != PathKind::Folder && unlink(path.c_str()) == 0;
}

bool list_folder(const std::string& folder, std::vector<FolderEntry>& out) {
    // out is emptied first, so it stays empty when the folder cannot be opened.
    out.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        out.push_back({name, path_kind(folder + "/" + name)});
    }
    closedir(dir);
    return true;
}

bool file_size(const std::string& path, std::uint64_t& size) {
    struct stat st {};
    // A folder has no size here and gives false.
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool file_local_time(const std::string& path, LocalTime& out) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    std::tm tm{};
    const std::time_t t = st.st_mtime;
    if (!localtime_r(&t, &tm))
        return false;
    out = calendar_fields<LocalTime>(tm);
    return true;
}

bool set_file_local_time(const std::string& path, const LocalTime& time) {
    // broken_down sets tm_isdst to -1 so mktime decides whether daylight saving time applies; a
    // result of -1 counts as failure.
    std::tm tm = broken_down(time);
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return false;
    timespec times[2];
    times[0].tv_sec = t;
    times[0].tv_nsec = 0;
    // Access and modification times are both set to the same whole second.
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool make_executable(const std::string& path) {
    // chmod replaces all permission bits with rwxr-xr-x.
    return chmod(path.c_str(), 0755) == 0;
}

namespace {

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string home() {
    return env_or("HOME", "/");
}

// A folder of $XDG_CONFIG_HOME/user-dirs.dirs (XDG_DOCUMENTS_DIR="$HOME/...").
std::string user_dir(const std::string& key, const std::string& fallback) {
    // Takes the first line for the key whose value, with quotes stripped and $HOME expanded, is an
    // absolute path. A missing file or no such line gives the fallback.
    std::ifstream in(env_or("XDG_CONFIG_HOME", home() + "/.config") + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_" + key + "_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home() + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return fallback;
}

} // namespace

std::string special_folder(int csidl) {
    const std::string data = env_or("XDG_DATA_HOME", home() + "/.local/share");
    std::string dataDirs = env_or("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    const std::string commonData = dataDirs.substr(0, dataDirs.find(':'));
    // The mask drops the high flag bits, so 0x8005 still means documents. commonData is the first
    // entry of XDG_DATA_DIRS, or the whole value when it has no colon. Unknown numbers give an
    // empty string.
    switch (csidl & 0xFF) {
    case 0x05: // documents
        return user_dir("DOCUMENTS", home() + "/Documents");
    case 0x1A: // roaming application data
        return env_or("XDG_CONFIG_HOME", home() + "/.config");
    case 0x1C: // local application data
        return data;
    case 0x23: // common application data
        return commonData;
    case 0x2E: // common documents
        return "/usr/share/doc";
    case 0x10: // desktop
        return user_dir("DESKTOP", home() + "/Desktop");
    case 0x02: // programs menu
    case 0x0B: // start menu
        return data + "/applications";
    case 0x16: // common start menu
    case 0x17: // common programs menu
        return commonData + "/applications";
    case 0x14: // fonts
        return data + "/fonts";
    default:
        return std::string();
    }
}

void preload_system_libraries() {}

// Volumes cannot be opened or ejected here: the handle is always -1 and eject always fails.
std::intptr_t open_volume(char, bool) {
    return -1;
}

bool eject_volume(std::intptr_t) {
    return false;
}

void close_volume(std::intptr_t) {}

namespace {

// Written by delete_after_exit and read by delete_at_exit at exit; the last call's paths win.
std::string g_deleteProgram;
std::string g_deleteFolder;

void delete_at_exit() {
    unlink(g_deleteProgram.c_str());
    if (!g_deleteFolder.empty())
        rmdir(g_deleteFolder.c_str()); // only when nothing else is left in it
}

} // namespace

bool delete_after_exit(const std::string& program, const std::string& folder) {
    if (program.empty())
        return false;
    // The handler is registered once. Later calls only replace the paths, and a failed atexit
    // leaves registered false so the next call tries again.
    static bool registered = false;
    g_deleteProgram = program;
    g_deleteFolder = folder;
    if (!registered)
        registered = std::atexit(delete_at_exit) == 0;
    return registered;
}

// Files written through a handle, then moved into place.

FileHandle create_new_file(const std::string& path, bool ownerOnly) {
    // O_EXCL fails when the path exists and O_NOFOLLOW fails on a link there, so only a newly made
    // file is opened.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    ownerOnly ? 0600 : 0644);
    // An owner-only file also takes a non-blocking exclusive lock; when that fails, the file just
    // made is removed.
    if (fd >= 0 && ownerOnly && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only a second writer between the creation and the lock gets here.
        ::close(fd);
        ::unlink(path.c_str());
        return kNoFile;
    }
    return fd < 0 ? kNoFile : static_cast<FileHandle>(fd);
}

FileHandle open_own_file_to_append(const std::string& path, std::uint64_t& size) {
    // The file must be a regular file owned by the effective user with no group or other
    // permission bits, and its lock must be free; size returns its current length.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return kNoFile;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return kNoFile;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return static_cast<FileHandle>(fd);
}

bool write_file(FileHandle file, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Partial writes advance the pointer and loop, and EINTR retries. A write of zero bytes
        // counts as failure.
        ssize_t n = ::write(static_cast<int>(file), p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool close_file(FileHandle file) {
    // kNoFile is rejected without calling close.
    return file != kNoFile && ::close(static_cast<int>(file)) == 0;
}

bool replace_file(const std::string& from, const std::string& to) {
    // rename replaces an existing target in one step but fails when the two paths are on different
    // file systems.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace plat
