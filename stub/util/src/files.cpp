/*
 * Wraps the platform file layer with whole-file and part-file reads and writes, wildcard matching
 * and deletion, tree removal that never follows links, copying through a temporary ".part" file,
 * folder creation, DOS date packing and special-folder lookup. The private helpers Join,
 * StripSeparator and ParentOf accept both separators and are what the public routines use to build
 * and walk paths, so a trailing separator or a drive root is treated the same way throughout.
 * WriteWholeFile and RemoveTree report through the same FileProgress callback, and the stamp
 * WriteWholeFile sets comes from UnpackDosDateTime.
 */
#include "util/files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/files.h"
#include "platform/locale.h"
#include "util/debug.h"
#include "util/paths.h"
#include "util/processes.h"
#include "util/services.h"
#include "util/text.h"

namespace {

// Used when joining paths; reading paths accepts both "\" and "/".
const char kSep = plat::kPathSeparator;

// Adds a separator only when folder does not already end in one, and leaves name alone for an
// empty folder, e.g. Join("C:\", "a") gives "C:\a" and Join("C:", "a") gives "C:" + kSep + "a".
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return (folder.back() == '\\' || folder.back() == '/') ? folder + name : folder + kSep + name;
}

// Drops trailing separators but keeps a lone root such as "/" and a drive root such as "C:\"
// (three characters, colon second), so ParentOf and ForceFolders stop at the root.
std::string StripSeparator(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
           !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

// Parent after stripping: "/usr/lib/" gives "/usr", "/usr" gives "/" (separator at index 0), a
// bare name gives empty, which ForceFolders takes as nothing to create; "C:\a" gives "C:" without
// its separator.
std::string ParentOf(const std::string& path) {
    const std::string p = StripSeparator(path);
    const std::size_t slash = p.find_last_of("\\/");
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? p.substr(0, 1) : p.substr(0, slash);
}

// Upper-cases only where the platform's names ignore case, so MatchesMask follows the file
// system's rules.
char Fold(char c) {
    return plat::kNamesIgnoreCase ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                                  : c;
}

// The tree below folder; links and junctions are removed, never entered.
void RemoveContents(const std::string& folder, bool clearAttributes, const FileProgress& progress,
                    int depth) {
    // Depth above 256 or a folder that cannot be listed ends the descent quietly; removal failures
    // are ignored here and RemoveTree checks the outcome afterwards.
    std::vector<plat::FolderEntry> entries;
    if (depth > 256 || !plat::list_folder(folder, entries))
        return;
    for (const plat::FolderEntry& e : entries) {
        const std::string path = Join(folder, e.name);
        // A link that cannot be removed as a file is tried as a folder; either way its target is
        // left untouched.
        if (e.kind == plat::PathKind::File)
            plat::remove_file(path, clearAttributes);
        else if (e.kind == plat::PathKind::Link && !plat::remove_file(path, clearAttributes))
            plat::remove_folder(path); // a junction or a link to a folder
    }
    // Subfolders go only after this level's files and links; progress is consulted once per
    // subfolder of the top folder only, since the recursion passes nullptr, and a stop leaves the
    // remaining subfolders in place.
    for (const plat::FolderEntry& e : entries) {
        if (e.kind != plat::PathKind::Folder)
            continue;
        if (progress) {
            bool stop = false;
            progress(1, 0, 0, stop, 0, 0);
            if (stop)
                return;
        }
        const std::string path = Join(folder, e.name);
        RemoveContents(path, clearAttributes, nullptr, depth + 1);
        // Removed after its contents, since the folder must be empty by then.
        plat::remove_folder(path);
    }
}

// On POSIX, HOME, or "/" when HOME is unset or empty; otherwise the Windows folder's Profiles
// subfolder for the registered owner when that exists, else the Windows folder itself.
std::string ProfileBase() {
    // POSIX keeps the user's files below the home folder.
    if (kSep == '/') {
        const char* home = std::getenv("HOME");
        return home && *home ? home : "/";
    }
    const std::string base = Join(Join(WindowsFolder(false), "Profiles"), RegisteredOwner());
    return plat::path_kind(base) == plat::PathKind::Folder ? base : WindowsFolder(false);
}

bool IsFolder(const std::string& path) {
    return !path.empty() && plat::path_kind(path) == plat::PathKind::Folder;
}

// The first choice that names an existing folder; the last one otherwise.
std::string FirstExisting(const std::vector<std::string>& choices) {
    for (const std::string& c : choices)
        if (IsFolder(c))
            return c;
    return choices.empty() ? std::string() : choices.back();
}

// Picks the NT or the older CurrentVersion key by IsNT.
std::string WindowsKey() {
    return std::string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\") +
           (IsNT() ? "Windows NT" : "Windows") + "\\CurrentVersion";
}

} // namespace

double FreeDiskSpace(const std::string& path) {
    return plat::free_disk_space(path);
}

// Reads from offset up to maxLen bytes, where 0 means to the end; out stays empty on any failure,
// and an offset past the size fails. E.g. size 100, offset 40, maxLen 0 reads 60 bytes; maxLen 10
// reads 10.
bool ReadFilePart(const std::string& path, std::uint64_t maxLen, std::string& out,
                  std::uint64_t offset) {
    out.clear();
    std::uint64_t size = 0;
    if (!plat::file_size(path, size) || offset > size)
        return false;
    std::uint64_t want = size - offset;
    if (maxLen != 0 && maxLen < want)
        want = maxLen;
    std::ifstream in(path, std::ios::binary);
    std::string data(static_cast<std::size_t>(want), '\0');
    if (!in || !in.seekg(static_cast<std::streamoff>(offset)) ||
        !in.read(&data[0], static_cast<std::streamsize>(data.size())))
        return false;
    out.swap(data);
    return true;
}

// Chunk size for WriteWholeFile, 0 meaning one single write: without progress, up to 1 MiB is
// written at once; otherwise a tenth of the length capped at 1 MiB, raised to 1024 (or the whole
// length when shorter) when that tenth is 1024 or less. E.g. 5000 bytes gives 1024, 50,000,000
// gives 1048576, 0 gives 0.
std::size_t WriteChunkSize(std::size_t length, bool withProgress) {
    if (!withProgress && length <= 1048576)
        return 0;
    std::size_t chunk = length / 10;
    if (chunk > 1048576)
        chunk = 1048576;
    if (length / 10 <= 1024)
        chunk = length < 1024 ? length : 1024;
    return chunk;
}

// Appends only when asked and the path already is a regular file, otherwise truncates or creates.
// Success needs a clean close and every byte written; only then is a nonzero DOS stamp set as the
// file's local time.
bool WriteWholeFile(const std::string& path, const std::string& data, std::uint32_t dosDate,
                    bool append, const FileProgress& progress) {
    const bool exists = plat::path_kind(path) == plat::PathKind::File;
    FILE* f = std::fopen(path.c_str(), append && exists ? "ab" : "wb");
    if (!f)
        return false;
    const std::size_t length = data.size();
    const std::size_t chunk = WriteChunkSize(length, static_cast<bool>(progress));
    std::size_t written = 0;
    if (chunk == 0) {
        written = length == 0 ? 0 : std::fwrite(data.data(), 1, length, f);
    } else {
        bool stop = false;
        // Progress gets the total before the first chunk and the running count after each one; a
        // stop from it or a write of zero bytes ends the loop early, which makes the result false.
        if (progress)
            progress(0, 0, static_cast<std::int64_t>(length), stop, 1, 0);
        while (written < length && !stop) {
            const std::size_t n = length - written < chunk ? length - written : chunk;
            const std::size_t done = std::fwrite(data.data() + written, 1, n, f);
            written += done;
            if (progress)
                progress(0, 0, static_cast<std::int64_t>(length), stop, 1,
                         static_cast<std::int64_t>(written));
            if (done == 0)
                break;
        }
    }
    const bool closed = std::fclose(f) == 0;
    const bool complete = closed && written == length;
    if (complete && dosDate != 0)
        plat::set_file_local_time(path, UnpackDosDateTime(dosDate));
    return complete;
}

// Creates the file when absent, since WriteWholeFile falls back to "wb" then.
bool AppendToFile(const std::string& path, const std::string& data, std::uint32_t dosDate) {
    return WriteWholeFile(path, data, dosDate, true);
}

// 0 when the size cannot be read, which looks like an empty file; FileSizeOrNone returns -1 for
// that case instead.
std::uint64_t FileSize64(const std::string& path) {
    std::uint64_t size = 0;
    return plat::file_size(path, size) ? size : 0;
}

std::int64_t FileSizeOrNone(const std::string& path) {
    std::uint64_t size = 0;
    return plat::file_size(path, size) ? static_cast<std::int64_t>(size) : -1;
}

// "?" matches any one character and "*" any run, with letters folded per platform. After a
// mismatch past a "*", the star swallows one more name character and matching resumes after it:
// "a*c" against "abxc" lets the star take b, then x, and then c matches.
bool MatchesMask(const std::string& name, const std::string& pattern) {
    // Iterative matching with one back-track point for the last "*".
    std::size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The mask is split at its last separator; with none the current folder is listed, and an empty
// folder part lists the root. Folders are skipped, links go as files or else as folders, and the
// result is true when at least one entry was removed.
bool DeleteByMask(const std::string& mask, bool clearAttributes) {
    const std::size_t slash = mask.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : mask.substr(0, slash);
    const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
    std::vector<plat::FolderEntry> entries;
    if (pattern.empty() ||
        !plat::list_folder(folder.empty() ? std::string(1, kSep) : folder, entries))
        return false;
    bool any = false;
    for (const plat::FolderEntry& e : entries) {
        if (e.kind == plat::PathKind::Folder || !MatchesMask(e.name, pattern))
            continue;
        const std::string path = Join(folder, e.name);
        if (plat::remove_file(path, clearAttributes) ||
            (e.kind == plat::PathKind::Link && plat::remove_folder(path)))
            any = true;
    }
    return any;
}

// Success is judged by the path being gone afterwards, so a folder left partly full after a stop
// gives false; files and missing paths give false without any change.
bool RemoveTree(const std::string& folder, bool clearAttributes, const FileProgress& progress) {
    const std::string f = StripSeparator(folder);
    switch (plat::path_kind(f)) {
    case plat::PathKind::Link:
        // Given a link, the link goes; what it points to is not ours.
        if (!plat::remove_file(f, clearAttributes))
            plat::remove_folder(f);
        return plat::path_kind(f) == plat::PathKind::None;
    case plat::PathKind::Folder:
        RemoveContents(f, clearAttributes, progress, 0);
        plat::remove_folder(f);
        return plat::path_kind(f) == plat::PathKind::None;
    default:
        return false;
    }
}

// Reads in 64 KiB pieces; content ends empty and the result is false when the file cannot be
// opened, a read errors, or the total would pass cap. A file of exactly cap bytes is accepted.
bool ReadFileCapped(const std::string& path, std::int64_t cap, std::string& content) {
    content.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (static_cast<std::int64_t>(content.size() + n) > cap) {
            ok = false;
            break;
        }
        content.append(buf, n);
    }
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    if (!ok)
        content.clear();
    return ok;
}

// Writes into to + ".part", removing an older part first and creating the file new, then lets
// finish work on the finished part before it replaces to. Any failure in reading, writing,
// closing, finish or the replace removes the part.
bool CopyFileStreamed(const std::string& from, const std::string& to,
                      const std::function<bool(const std::string& part)>& finish) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    const std::string temp = to + ".part";
    plat::remove_file(temp, true);
    plat::FileHandle out = plat::create_new_file(temp);
    if (out == plat::kNoFile) {
        std::fclose(in);
        return false;
    }
    std::vector<char> buf(65536);
    std::size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
        ok = plat::write_file(out, buf.data(), n);
    if (std::ferror(in))
        ok = false;
    std::fclose(in);
    // Closed even after a failed write so the handle is released; a failing close also fails the
    // copy.
    ok = plat::close_file(out) && ok;
    if (ok && finish)
        ok = finish(temp);
    if (ok)
        ok = plat::replace_file(temp, to);
    if (!ok)
        plat::remove_file(temp, true);
    return ok;
}

// The part gets the source's local time and the executable mark before it takes the target's
// place; inside finish the old target is removed with its attributes cleared. Fails at once when
// the source's time cannot be read.
bool CopyProgramFile(const std::string& from, const std::string& to) {
    plat::LocalTime stamp;
    if (!plat::file_local_time(from, stamp))
        return false;
    return CopyFileStreamed(from, to, [&](const std::string& part) {
        // A read-only copy left from before is replaced too.
        if (!plat::set_file_local_time(part, stamp) || !plat::make_executable(part))
            return false;
        plat::remove_file(to, true);
        return true;
    });
}

// Creates the folder after its missing ancestors, recursing up to the first that exists; parent !=
// f stops at a root that ParentOf returns unchanged. The result is whether the folder exists
// afterwards, so one created meanwhile by someone else counts as success.
bool ForceFolders(const std::string& folder) {
    const std::string f = StripSeparator(folder);
    if (f.empty())
        return false;
    if (IsFolder(f))
        return true;
    const std::string parent = ParentOf(f);
    if (!parent.empty() && parent != f && !IsFolder(parent) && !ForceFolders(parent))
        return false;
    plat::make_folder(f, false);
    return IsFolder(f);
}

// Hands the program file, and its folder when asked, to the platform's deletion after exit.
bool DeleteMySelf(bool removeFolder) {
    return plat::delete_after_exit(ProgramPath(), removeFolder ? ProgramFolder(false) : "");
}

// Only a path whose first character is the letter of a CD-ROM drive qualifies. The volume is
// opened with true and, when that gives -1, again with false; it is closed whatever the eject
// returned, and any exception gives false.
bool EjectCD(const std::string& path) {
    try {
        if (path.empty())
            return false;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        if (letter < 'A' || letter > 'Z' ||
            plat::drive_type(std::string(1, letter) + ":\\") != plat::DRIVE_TYPE_CDROM)
            return false;
        const std::string device = std::string("\\\\.\\") + letter + ":";
        std::intptr_t volume = plat::open_volume(letter, true);
        DebugLine("EjectCD-2: " + device + " " + std::to_string(volume));
        if (volume == -1)
            volume = plat::open_volume(letter, false);
        DebugLine("EjectCD-3: " + device + " " + std::to_string(volume));
        const bool ok = plat::eject_volume(volume);
        plat::close_volume(volume);
        return ok;
    } catch (...) {
        return false;
    }
}

// High word: years since 1980 in 7 bits, month in 4, day in 5; low word: hour in 5, minute in 6,
// halved seconds in 5. Years outside 1980 to 2107 give 0, which WriteWholeFile takes as no stamp.
// E.g. 2000-01-02 03:04:06 packs date (20<<9)|(1<<5)|2 = 10274 and time (3<<11)|(4<<5)|3 = 6275.
std::uint32_t PackDosDateTime(const plat::LocalTime& t) {
    if (t.year < 1980 || t.year > 2107)
        return 0;
    const std::uint32_t date =
        static_cast<std::uint32_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
    const std::uint32_t time =
        static_cast<std::uint32_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
    return (date << 16) | time;
}

// Seconds come back even, so an odd second loses one; 0 decodes as 1980 with month and day 0.
plat::LocalTime UnpackDosDateTime(std::uint32_t dos) {
    plat::LocalTime t;
    const std::uint32_t date = dos >> 16, time = dos & 0xFFFF;
    t.year = static_cast<int>((date >> 9) + 1980);
    t.month = static_cast<int>((date >> 5) & 15);
    t.day = static_cast<int>(date & 31);
    t.hour = static_cast<int>(time >> 11);
    t.minute = static_cast<int>((time >> 5) & 63);
    t.second = static_cast<int>((time & 31) * 2);
    return t;
}

// 0 when the time cannot be read or its year lies outside the DOS range.
std::uint32_t FileDosDateTime(const std::string& path) {
    plat::LocalTime t;
    return plat::file_local_time(path, t) ? PackDosDateTime(t) : 0;
}

// Each case tries the shell folder for its number first, then paths built from the profile or
// Windows folder, FirstExisting keeping the last fallback when none exists. User,
// DocumentsAndSettings and AllUsers are reached by going up from shell folders; menus and desktops
// recurse for User and AllUsers, and add goes to WithBackslash.
std::string SpecialFolderPath(SpecialFolder folder, bool add) {
    const auto in = [](const std::string& base, const char* name) { return Join(base, name); };
    const auto shell = [](int csidl) { return plat::special_folder(csidl); };
    std::string path;
    switch (folder) {
    case SpecialFolder::MyDocuments:
        path = FirstExisting({shell(0x8005), in(ProfileBase(), "My Documents")});
        break;
    case SpecialFolder::UserAppData:
        path = FirstExisting({shell(0x801A), in(ProfileBase(), "Application Data")});
        break;
    case SpecialFolder::UserLocalAppData:
        path = FirstExisting({shell(0x801C), in(ProfileBase(), "Application Data")});
        break;
    case SpecialFolder::AllUsersAppData:
        path = FirstExisting({shell(0x8023), in(WindowsFolder(false), "Application Data")});
        break;
    case SpecialFolder::AllUsersDocuments:
        path = FirstExisting({shell(0x802E), in(WindowsFolder(false), "Documents")});
        break;
    case SpecialFolder::User:
        path = FirstExisting({ParentOf(shell(0x8005)), ProfileBase()});
        break;
    case SpecialFolder::DocumentsAndSettings:
        path = FirstExisting({ParentOf(ParentOf(shell(0x8005))), ProfileBase()});
        break;
    case SpecialFolder::AllUsers:
        path = FirstExisting({ParentOf(shell(0x8023)), WindowsFolder(false)});
        break;
    case SpecialFolder::UserStartMenu:
        path = FirstExisting({shell(11),
                              in(SpecialFolderPath(SpecialFolder::User, false), "Start Menu"),
                              in(SpecialFolderPath(SpecialFolder::AllUsers, false), "Start Menu")});
        break;
    case SpecialFolder::AllUsersStartMenu:
        path = FirstExisting(
            {shell(22), in(SpecialFolderPath(SpecialFolder::AllUsers, false), "Start Menu")});
        break;
    case SpecialFolder::UserStartProgramMenu: {
        const std::string menu = std::string("Start Menu") + kSep + "Programs";
        path = FirstExisting({shell(2),
                              in(SpecialFolderPath(SpecialFolder::User, false), menu.c_str()),
                              in(SpecialFolderPath(SpecialFolder::AllUsers, false), menu.c_str())});
        break;
    }
    case SpecialFolder::AllUsersStartProgramMenu: {
        const std::string menu = std::string("Start Menu") + kSep + "Programs";
        path = FirstExisting(
            {shell(23), in(SpecialFolderPath(SpecialFolder::AllUsers, false), menu.c_str())});
        break;
    }
    case SpecialFolder::UserDesktop:
        path =
            FirstExisting({shell(16), in(SpecialFolderPath(SpecialFolder::User, false), "Desktop"),
                           in(SpecialFolderPath(SpecialFolder::AllUsers, false), "Desktop")});
        break;
    case SpecialFolder::AllUsersDesktop:
        path = FirstExisting(
            {shell(25), in(SpecialFolderPath(SpecialFolder::AllUsers, false), "Desktop")});
        break;
    }
    return WithBackslash(path, add);
}

std::string LoggedUserName() {
    return Trim(plat::user_name());
}

std::string ComputerName() {
    return Trim(plat::computer_name());
}

// The read passes Is64BitWindows on; a blank owner falls back to the logged-on user's name.
std::string RegisteredOwner() {
    // An empty value names nobody either.
    const std::string owner =
        Trim(ReadRegistryValue(WindowsKey(), "RegisteredOwner", "", Is64BitWindows()));
    return owner.empty() ? LoggedUserName() : owner;
}

std::string RegisteredOrganization() {
    return Trim(ReadRegistryValue(WindowsKey(), "RegisteredOrganization", "", Is64BitWindows()));
}

std::string CurrentDomainName() {
    return Trim(plat::user_domain());
}
