// POSIX only: descriptors the message loop serves besides its messages, so
// that every wait that serves messages (a terminal box, the waits of util)
// also runs their handlers. Windows waits serve window messages only.
#ifndef STUB_PLATFORM_POSIX_LOOP_H
#define STUB_PLATFORM_POSIX_LOOP_H

#include <functional>

namespace plat {
namespace posix {

// handler runs on the UI thread when fd becomes readable (or hangs up).
void add_source(int fd, std::function<void()> handler);
void remove_source(int fd);

} // namespace posix
} // namespace plat

#endif
