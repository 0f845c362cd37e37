#include "platform/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace plat {

namespace {

// Reads an unsigned field of width bytes at offset of an ELF header or
// table entry in the file's byte order.
std::uint64_t elf_field(const unsigned char* p, std::size_t width, bool bigEndian) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= static_cast<std::uint64_t>(p[bigEndian ? width - 1 - i : i]) << (8 * i);
    return v;
}

// Where the ELF image of the file ends: the end of its section header table,
// its program header table or its last segment, whichever is last. 0 when
// the file is no ELF file, so that all of it counts. A package appended to
// the program lies behind that end.
std::uint64_t elf_image_end(std::FILE* f) {
    unsigned char h[64];
    if (std::fread(h, 1, sizeof h, f) != sizeof h || std::memcmp(h,
                                                                 "\x7F"
                                                                 "ELF",
                                                                 4) != 0)
        return 0;
    const bool wide = h[4] == 2;
    const bool big = h[5] == 2;
    if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2))
        return 0;
    const std::size_t w = wide ? 8 : 4;
    const std::uint64_t phoff = elf_field(h + (wide ? 0x20 : 0x1C), w, big);
    const std::uint64_t shoff = elf_field(h + (wide ? 0x28 : 0x20), w, big);
    const std::uint64_t phentsize = elf_field(h + (wide ? 0x36 : 0x2A), 2, big);
    const std::uint64_t phnum = elf_field(h + (wide ? 0x38 : 0x2C), 2, big);
    const std::uint64_t shentsize = elf_field(h + (wide ? 0x3A : 0x2E), 2, big);
    const std::uint64_t shnum = elf_field(h + (wide ? 0x3C : 0x30), 2, big);
    std::uint64_t end =
        std::max<std::uint64_t>({sizeof h, shoff + shentsize * shnum, phoff + phentsize * phnum});
    unsigned char ph[56];
    const std::size_t phsize = wide ? 56 : 32;
    for (std::uint64_t i = 0; i < phnum && phentsize >= phsize; ++i) {
        if (fseeko(f, static_cast<off_t>(phoff + i * phentsize), SEEK_SET) != 0 ||
            std::fread(ph, 1, phsize, f) != phsize)
            return 0;
        const std::uint64_t offset = elf_field(ph + (wide ? 8 : 4), w, big);
        const std::uint64_t filesz = elf_field(ph + (wide ? 32 : 16), w, big);
        end = std::max(end, offset + filesz);
    }
    return end;
}

// Version data of a POSIX program: the text
//   StubVersionInfo|FileVersion=a.b.c.d|ProductVersion=...|
// stored in the program image (a program defines it as a used constant). The
// image is read in pieces: memory stays small whatever package follows it.
bool version_list(const std::string& file, std::string& list) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    const std::uint64_t limit = elf_image_end(f);
    std::rewind(f);
    static const std::string kMarker = "StubVersionInfo";
    static const std::string kFirst = kMarker + "|FileVersion=";
    const std::size_t kMaxList = 1024; // a longer text is no version list
    std::vector<char> chunk(65536);
    std::string window; // the unsearched tail of what was read, and the new piece
    std::uint64_t done = 0;
    bool found = false;
    for (bool end = false; !found && !end;) {
        std::size_t want = chunk.size();
        if (limit != 0 && limit - done < want)
            want = static_cast<std::size_t>(limit - done);
        const std::size_t n = want == 0 ? 0 : std::fread(chunk.data(), 1, want, f);
        done += n;
        end = n == 0;
        window.append(chunk.data(), n);
        std::size_t keep = window.size() > kFirst.size() ? window.size() - kFirst.size() + 1 : 0;
        const std::size_t at = window.find(kFirst);
        if (at != std::string::npos) {
            const std::size_t start = at + kMarker.size();
            const std::size_t stop = window.find('\0', start);
            if (stop != std::string::npos || end || window.size() - start >= kMaxList) {
                list = window.substr(start, std::min(stop, start + kMaxList) - start);
                found = true;
            }
            keep = at; // the text goes on in the next piece
        }
        window.erase(0, keep);
    }
    std::fclose(f);
    return found;
}

bool list_value(const std::string& list, const std::string& name, std::string& out) {
    const std::string pattern = "|" + name + "=";
    std::size_t at = list.find(pattern);
    if (at == std::string::npos)
        return false;
    std::size_t from = at + pattern.size();
    out = list.substr(from, list.find('|', from) - from);
    return true;
}

// Splits a parameter text at blanks; double quotes group blanks.
std::vector<std::string> split_params(const std::string& params) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : params) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any)
        out.push_back(cur);
    return out;
}

} // namespace

CriticalSection::CriticalSection() {
    static_assert(sizeof(pthread_mutex_t) <= sizeof(m_storage), "storage too small");
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(m_storage), &attr);
    pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() {
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(m_storage));
}

void CriticalSection::enter() {
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(m_storage));
}

void CriticalSection::leave() {
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(m_storage));
}

std::string last_error_text() {
    int e = errno;
    if (e == 0)
        return std::string();
    return std::strerror(e);
}

void debug_sink(const char* text, std::size_t length) {
    static const bool enabled = [] {
        const char* v = std::getenv("STUB_DEBUG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    if (!enabled || length == 0)
        return;
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
}

bool file_version(const std::string& file, unsigned parts[4]) {
    std::string list, text;
    if (!version_list(file, list) || !list_value(list, "FileVersion", text))
        return false;
    unsigned v[4] = {0, 0, 0, 0};
    int n = std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]);
    if (n < 1)
        return false;
    for (int i = 0; i < 4; ++i)
        parts[i] = v[i] & 0xFFFFu;
    return true;
}

bool version_string(const std::string& file, const std::string& name, std::string& out) {
    std::string list;
    return version_list(file, list) && list_value(list, name, out);
}

bool shell_open(const std::string& file, const std::string& params, ShowMode) {
    if (file.empty())
        return false;
    // A program file runs itself; anything else goes to the desktop's opener.
    const bool runnable = access(file.c_str(), X_OK) == 0;
    std::vector<std::string> args;
    if (runnable) {
        args.push_back(file);
        for (const std::string& p : split_params(params))
            args.push_back(p);
    } else {
        args = {"xdg-open", file};
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Started through an intermediate child that ends at once, so that the
    // program is not ours to wait for and leaves no zombie behind.
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            execvp(argv[0], argv.data());
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void* lookup_function(const std::string& library, const std::string& name) {
    void* handle = dlopen(library.empty() ? nullptr : library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle)
        return nullptr;
    return dlsym(handle, name.c_str());
}

unsigned long process_id() {
    return static_cast<unsigned long>(::getpid());
}

} // namespace plat
