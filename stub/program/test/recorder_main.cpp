// A stand-in for an installer and for the product it installs: it appends
// its arguments as one line to a record file ("/record=PATH", else its own
// path + ".txt"), removes the shared atom of the run that started it (as a
// successful installer does), with "/stay" runs until it is ended, and with
// "/until=PATH" until that file exists, deaf to Ctrl+C as an installer that
// asks before it stops.
#include <csignal>
#include <fstream>
#include <string>

#include "container/PackageRun.h"
#include "platform/clock.h"
#include "platform/ipc.h"

int main(int argc, char** argv) {
    std::string record = std::string(argv[0]) + ".txt";
    std::string line;
    bool stay = false;
    std::string until;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        line += (i > 1 ? " " : "") + arg;
        if (arg.rfind("/record=", 0) == 0)
            record = arg.substr(8);
        else if (arg.rfind("/TH_ID=", 0) == 0) {
            const std::uint16_t atom =
                plat::global_find_atom(container::SharedAtomName(arg.substr(7)));
            if (atom != 0)
                plat::global_delete_atom(atom);
        } else if (arg == "/stay")
            stay = true;
        else if (arg.rfind("/until=", 0) == 0)
            until = arg.substr(7);
    }
    if (!until.empty())
        std::signal(SIGINT, SIG_IGN);
    // Binary: the same "\n" line ends on every system.
    std::ofstream(record, std::ios::app | std::ios::binary) << line << "\n";
    if (stay || !until.empty()) {
        // Bounded: a test that never ends it does not leave it behind for long.
        const std::uint64_t start = plat::monotonic_ms();
        while (plat::monotonic_ms() - start < 60000 &&
               (until.empty() || !std::ifstream(until).good()))
            plat::sleep_ms(stay ? 200 : 20);
    }
    return 0;
}
