// libFuzzer target: any bytes as a settings file (an INFO file from the update
// server, an .original file, the registry store) read and changed by the
// hand-written profile reader, and as an INFORM file and a version list.
#include "../../platform/src/posix/ini.h"
#include "container/TGFileInfo.h"
#include "update/AutoUpdate.h"
#include "util/text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A name the profile format can hold: one line, no brackets or "=", not
// blank. Anything else is not a name a caller ever passes.
std::string NameOf(const std::string& text, const char* fallback) {
    std::string name;
    for (char c : text)
        if (c != '\n' && c != '\r' && c != '[' && c != ']' && c != '=' && c != '\0')
            name += c;
    name = Trim(name);
    return name.empty() ? fallback : name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);

    // The first two lines name a section and a key the file may or may not hold.
    const std::size_t first = content.find('\n');
    const std::string line1 = content.substr(0, first);
    const std::string rest = first == std::string::npos ? std::string() : content.substr(first + 1);
    const std::string line2 = rest.substr(0, rest.find('\n'));
    const std::string section = NameOf(line1, "NewSetup");
    const std::string key = NameOf(line2, "VersionNew");

    plat::posix::IniText ini(content);
    std::string before;
    ini.Get(section, key, before);
    ini.Get("NewSetup", "NameOfUpdateFile", before);

    // A value that was set is read back as it was set, also from the text
    // the file is written as.
    const std::string value = "v" + std::to_string(size) + " x";
    ini.Set(section, key, value);
    std::string got;
    if (!ini.Get(section, key, got) || got != value)
        __builtin_trap();
    plat::posix::IniText reread(ini.Content());
    if (!reread.Get(section, key, got) || got != value)
        __builtin_trap();
    if (!reread.Remove(section, key))
        __builtin_trap();
    reread.Content();

    std::string token, text;
    if (au::ParseInformText(Unscramble(content), token, text))
        container::UnscrambleToken(token);
    au::VersionValidFor(static_cast<std::int64_t>(size), content);
    au::LocalFileName(content);
    return 0;
}
