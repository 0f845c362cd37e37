// The settings files of the POSIX backend: read, and changed under a lock
// (their format: platform/posix_ini.h).
#ifndef STUB_PLATFORM_SRC_POSIX_INI_H
#define STUB_PLATFORM_SRC_POSIX_INI_H

#include <functional>
#include <string>

#include "platform/posix_ini.h"

namespace plat {
namespace posix {

bool read_file(const std::string& path, std::string& content);

// Changes a file under an exclusive lock: change gets the current content
// (empty for a new file) and returns false to leave the file alone. The new
// content goes to a temporary file that is renamed over the old one, so that
// a crash or a failed read never leaves a truncated file, and two processes
// writing at once never lose each other's values.
bool update_file(const std::string& path, const std::function<bool(std::string&)>& change);

} // namespace posix
} // namespace plat

#endif
