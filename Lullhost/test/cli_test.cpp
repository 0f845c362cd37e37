// Runs the real Lullhost binary over command lines and checks exit code,
// streams and texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Result of one run: `code` stays -1 when the pipes or terminal could not be set up, or when the
// child did not exit normally; `out` and `err` hold everything read from its standard output and
// standard error.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Reads both descriptors until the child closes them (bounded by a deadline).
void drain(int a, int b, std::string& textA, std::string& textB) {
    // Both entries start open. POLLHUP and POLLERR count as readable, so a closed writer end is
    // read once more; that read returns 0 or -1 and retires the entry.
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    int open = 2;
    // Bounded by at most 1000 rounds, and each poll waits up to 10 seconds. A timeout or a poll
    // error stops the loop and keeps whatever was read so far.
    for (int round = 0; open > 0 && round < 1000; ++round) {
        if (poll(fds, 2, 10000) <= 0)
            break;
        for (int k = 0; k < 2; ++k) {
            // Skips entries that are already retired (negative fd) or that reported no event in
            // this round.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            // End of file (0) and a read error (-1) both end that stream. This also covers the
            // terminal master, whose end is not necessarily a plain 0.
            ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 0 ? textA : textB).append(buffer, static_cast<size_t>(n));
            } else {
                // A negative descriptor makes poll ignore the entry from now on, so the other
                // stream can still be drained.
                fds[k].fd = -1;
                --open;
            }
        }
    }
}

// stderrOnTerminal puts a pseudo-terminal on the child's standard error; cwd is the child's
// working directory when given.
Outcome run_lullhost(const std::vector<std::string>& args, bool stderrOnTerminal = false,
                     const char* cwd = nullptr) {
    // Holds pointers into `args`, which the caller keeps alive until execv. The const_cast only
    // meets execv's signature; execv does not write through the pointers.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(LULLHOST_BINARY));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null-terminated argument vector.
    argv.push_back(nullptr);

    // Index 0 is the parent's read end and index 1 the child's write end. With a terminal, err[0]
    // is the master and err[1] the slave.
    int out[2], err[2];
    if (pipe(out) != 0)
        return {};
    if (stderrOnTerminal) {
        // Raw mode turns off output processing, so "\n" is not rewritten as "\r\n". Without it,
        // the exact comparisons of standard error text would fail.
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&err[0], &err[1], nullptr, &raw, nullptr) != 0)
            return {};
    } else if (pipe(err) != 0) {
        return {};
    }

    pid_t pid = fork();
    if (pid == 0) {
        // A failed chdir ends the child with 127, the same code as a failed exec, so the test sees
        // code 127 and empty streams.
        if (cwd && chdir(cwd) != 0)
            _exit(127);
        // After these dup2 calls, descriptors 1 and 2 are the only ones in the child that refer to
        // the write ends; the four originals are closed below.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its write ends. Otherwise the pipes never reach end of file and drain
    // would wait for its poll timeout.
    close(out[1]);
    close(err[1]);
    Outcome run;
    // Draining comes before waitpid: a child writing more than the pipe holds would block forever
    // if nobody read.
    drain(out[0], err[0], run.out, run.err);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    close(err[0]);
    // Death by a signal gives -1, the same value as a failed setup.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Trace lines start with a clock stamp that tests cannot predict.
std::string without_stamps(const std::string& text) {
    // Matches a clock stamp such as "12:34:56: " anywhere in the text, not only at a line start;
    // "12:34:56: Invalid mode" becomes "Invalid mode". The regex is static so it is compiled once.
    static const std::regex stamp("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]: ");
    return std::regex_replace(text, stamp, "");
}

// Compared byte for byte with the program's standard output, so any change to the program's help
// text must be copied here exactly.
const char kUsage[] =
    "Lullhost. ver.1.1.0.0\n\n"
    "Usage:\n"
    "\tLullhost OPTIONS -mode account_check\n"
    "\tLullhost OPTIONS -mode suspend_vms ListFile=<filename>\n"
    "\tLullhost OPTIONS -mode reboot_vms ListFile=<filename>\n"
    "\tLullhost OPTIONS -mode check_maintenance_mode\n"
    "\nRequired Parameters:\n"
    "\t-mode {account_check|suspend_vms|reboot_vms|check_maintenance_mode}\t Remote action\n"
    "\t\tsuspend_vms         Suspend all active VMs and save a table of all VMs\n"
    "\t\tand mark suspended machines inside this table.\n"
    "\t\taccount_check        Account_check\n"
    "\t\treboot_ vms            Read the mentioned table and start all marked machines.\n"
    "\t\tcheck_maintenance_mode Check if VMWare host is in maintenance mode\n"
    "\t-host ip\t\t\t (ESXi) host Ip address\n"
    "\t-usr username\t\t\t SSH user login\n"
    "\t-pwd password\t\t\t SSH user password\n"
    "\t\t\t\t\t (visible to other local users while Lullhost runs)\n"
    "\t-pwd -\t\t\t\t read the password from the first line of standard input\n"
    "\t-pwdfile path\t\t\t read it from the first line of a file only its owner may read\n"
    "\nOptional Parameters:\n"
    "\t[-h, help]\t\t\t display this help message\n"
    "\t[-V, --version]\t\t\t print the version and exit\n"
    "\t[-D debug|info|verbose|quiet]\t\t print debug information, default quiet\n"
    "\t[-timeoutminutes]\t\t VM suspend/reboot timeout(min), default 5 min\n"
    "\t[-timeoutseconds N]\t\t the same in seconds (1 or more)\n"
    "\t[-fast]\t\t\t\t take each answer as soon as the host's prompt ends it\n"
    "\t\t\t\t\t (polls every 20 ms instead of waiting a second)\n"
    "\t[-parallel N]\t\t\t suspend or power on up to N VMs at once (1 to 32),\n"
    "\t\t\t\t\t each over a login of its own; default 1\n"
    "\t[-hostkey FINGERPRINT]\t\t accept only this host key (SHA256:...); may be\n"
    "\t\t\t\t\t repeated; a host with another key ends the run with 6\n"
    "\t[-keepgoing]\t\t\t go on with the other VMs after one failed; exit code\n"
    "\t\t\t\t\t of the first failure, maintenance mode only if all succeeded\n"
    "\t[-dryrun]\t\t\t log in, read the VMs and print what the mode would do;\n"
    "\t\t\t\t\t changes nothing on the host or on disk\n"
    "\n";

const char kBanner[] = "\nBrennet tool. ver.1.1.0.0\n\n";
// The tests run without plink in the working directory: a complete command line
// ends with 4 right after the banner, silently unless tracing debug lines.
const char kInterim[] = "";
// Trace lines that the debug level prints when no client can be started in the working directory.
const char kNoClient[] = "trace> Socket initialization ... Done\n"
                         "trace> RunSshClient: preparing to execute ssh client...\n"
                         "trace> GetRunSshCommand: generate run ssh session command\n"
                         "trace> Socket cleanup ... Done\n";

// Every row expects the full usage text on standard output and nothing on standard error. Only the
// empty command line exits 1. The last row shows that a bare "h" still gives help with 0, even
// next to an invalid mode.
TEST(LullhostCli, UsageAndHelp) {
    struct Row {
        std::vector<std::string> args;
        int code;
    };
    const Row rows[] = {
        {{}, 1},         {{"-h"}, 0},
        {{"/help"}, 0},  {{"help"}, 0},
        {{"--help"}, 0}, {{"-?"}, 0},
        {{"/?"}, 0},     {{"-host", "10.0.0.1", "h", "-mode", "nonsense"}, 0},
    };
    for (const Row& row : rows) {
        Outcome run = run_lullhost(row.args);
        EXPECT_EQ(run.code, row.code) << testing::PrintToString(row.args);
        EXPECT_EQ(run.out, kUsage) << testing::PrintToString(row.args);
        EXPECT_EQ(run.err, "");
    }
}

// Help and version answer and end the run even after a complete command line: no client is
// started (a plink in the working directory would leave its mark) and no list file is written.
TEST(LullhostCli, HelpAndVersionRunNothing) {
    // mkdtemp fills in the X's of this writable array in place.
    char dir[] = "/tmp/lullhost-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string plink = std::string(dir) + "/plink";
    // A fake client: when run, it creates plink-started in its working directory, which is `dir`
    // because run_lullhost changes into it.
    std::ofstream(plink) << "#!/bin/sh\ntouch plink-started\n";
    // Without the execute bits the fake plink could not be started.
    chmod(plink.c_str(), 0755);
    const std::string version = "Lullhost 1.1.0.0\n";
    const std::vector<std::string> full = {"-host", "10.0.0.1",      "-usr",  "root",
                                           "-pwd",  "secret",        "-mode", "suspend_vms",
                                           "-fast", "ListFile=x.xml"};
    struct Row {
        std::string word;
        std::string out;
    };
    const Row rows[] = {{"--version", version}, {"-V", version}, {"/version", version},
                        {"--help", kUsage},     {"-?", kUsage},  {"-h", kUsage}};
    for (const Row& row : rows) {
        std::vector<std::string> args = full;
        // The help or version word comes last, after a command line that would otherwise run
        // suspend_vms.
        args.push_back(row.word);
        Outcome run = run_lullhost(args, false, dir);
        EXPECT_EQ(run.code, 0) << row.word;
        EXPECT_EQ(run.out, row.out) << row.word;
        EXPECT_EQ(run.err, "") << row.word;
        // Exactly one entry, the fake plink, means neither plink-started nor x.xml was created.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << row.word;
    }
    // The same command line without them does start the client.
    run_lullhost(full, false, dir);
    EXPECT_TRUE(std::filesystem::exists(std::string(dir) + "/plink-started"));
    std::filesystem::remove_all(dir);
}

// Every row must exit with 1. Standard error stays empty unless an argument was ignored.
TEST(LullhostCli, CommandLineErrors) {
    struct Row {
        std::vector<std::string> args;
        std::string out;      // stamps removed
        std::string err = ""; // an ignored argument is always reported there
    };
    // `ok` has no -host. Rows built with `with` add their own host, so an invalid one can be
    // tested.
    const std::vector<std::string> ok = {"-usr",   "root",  "-pwd",
                                         "secret", "-mode", "account_check"};
    // `extra` is taken by value and appended to a fresh copy of `ok`.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = ok;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // The ignored-argument reports quote a word without its first character: "--host" appears as
    // '-host'. The last row shows that an earlier trace-mode warning still prints before the fatal
    // pwd error.
    const Row rows[] = {
        {{"-host"}, "Invalid or missed host value\n"},
        {{"-usr", "-x"}, "Invalid or missed usr value\n"},
        {{"-host", "h", "-usr", "u", "-pwd", "-secret", "-mode", "suspend_vms"},
         "Invalid or missed pwd value\n"},
        {{"-host", "h", "-pwd", "/secret"}, "Invalid or missed pwd value\n"},
        {{"-mode"}, "Invalid or missed mode\n"},
        {{"-mode", "/x"}, "Invalid or missed mode\n"},
        {{"-mode", "Suspend_vms", "-h"}, "parse_args: Invalid mode\n"},
        {{"-timeoutminutes"}, "Invalid or missed new timeout value\n"},
        {with({"--host", "10.0.0.1"}), "Argument missed\n",
         "Invalid argument '-host', ignore it\nInvalid argument '10.0.0.1', ignore it\n"},
        // No timeout at all would abandon every VM command at once.
        {with({"-host", "h", "-timeoutminutes", "0"}), "Invalid or missed new timeout value\n"},
        {with({"-host", "h", "-timeoutminutes", "soon"}), "Invalid or missed new timeout value\n"},
        {with({"-host", "h", "-timeoutseconds"}), "Invalid or missed new timeout value\n"},
        {with({"-host", "h", "-timeoutseconds", "0"}), "Invalid or missed new timeout value\n"},
        {with({"-host", "h", "-timeoutseconds", "5s"}), "Invalid or missed new timeout value\n"},
        {with({"-host", "h", "-timeoutseconds", "-5"}), "Invalid or missed new timeout value\n"},
        // Every parallel VM holds a login of its own on the host.
        {with({"-host", "h", "-parallel"}), "Invalid or missed parallel value (1 to 32)\n"},
        {with({"-host", "h", "-parallel", "0"}), "Invalid or missed parallel value (1 to 32)\n"},
        {with({"-host", "h", "-parallel", "33"}), "Invalid or missed parallel value (1 to 32)\n"},
        {with({"-host", "h", "-parallel", "4x"}), "Invalid or missed parallel value (1 to 32)\n"},
        {with({"-host", "h", "-parallel", "+4"}), "Invalid or missed parallel value (1 to 32)\n"},
        // Host keys go onto the client's command line as well, a few of them.
        {with({"-host", "h", "-hostkey"}),
         "Invalid or missed hostkey value (a fingerprint such as SHA256:...)\n"},
        {with({"-host", "h", "-hostkey", "SHA256:ab -proxycmd x"}),
         "Invalid or missed hostkey value (a fingerprint such as SHA256:...)\n"},
        {with({"-host", "h", "-hostkey", "SHA256:a;b"}),
         "Invalid or missed hostkey value (a fingerprint such as SHA256:...)\n"},
        {with({"-host",    "h",        "-hostkey", "k1",       "-hostkey", "k2",       "-hostkey",
               "k3",       "-hostkey", "k4",       "-hostkey", "k5",       "-hostkey", "k6",
               "-hostkey", "k7",       "-hostkey", "k8",       "-hostkey", "k9"}),
         "At most 8 hostkey values\n"},
        // Host and user go onto the client's command line: nothing there may add options.
        {with({"-host", "esx01 -proxycmd touch${IFS}/tmp/x"}),
         "Invalid host 'esx01 -proxycmd touch${IFS}/tmp/x': not a host name, IPv4 or [IPv6] "
         "address\n"},
        {with({"-host", "10.0.0.256"}), "Invalid host '10.0.0.256': not a host name, IPv4 or "
                                        "[IPv6] address\n"},
        {with({"-host", "::1"}), "Invalid host '::1': not a host name, IPv4 or [IPv6] address\n"},
        {with({"-host", "a..b"}), "Invalid host 'a..b': not a host name, IPv4 or [IPv6] address\n"},
        {{"-host", "h", "-usr", "root -pw x", "-pwd", "p", "-mode", "account_check"},
         "Invalid user name 'root -pw x'\n"},
        {{"-host", "h", "-usr", "root\tx", "-pwd", "p", "-mode", "account_check"},
         "Invalid user name 'root\tx'\n"},
        {{"-host", "h", "-usr", "u", "-pwdfile", "/nonexistent/pw", "-mode", "account_check"},
         "can't read password file '/nonexistent/pw'\n"},
        {{"-host", "h", "-usr", "u", "-pwd", "p"}, "Argument missed\n"},
        {{"-host", "", "-usr", "u", "-pwd", "p", "-mode", "account_check"}, "Argument missed\n"},
        {{"-host", "h", "-usr", "u", "-pwd", "p", "-mode", "reboot_vms", "-D", "quiet", "-pwd"},
         "Invalid trace mode argument 'quiet' - ignoring\nInvalid or missed pwd value\n"},
    };
    for (const Row& row : rows) {
        Outcome run = run_lullhost(row.args);
        EXPECT_EQ(run.code, 1) << testing::PrintToString(row.args);
        // When standard error is not a terminal, errors go to standard output with clock stamps,
        // so the stamps are removed before comparing.
        EXPECT_EQ(without_stamps(run.out), row.out) << testing::PrintToString(row.args);
        EXPECT_EQ(run.err, row.err) << testing::PrintToString(row.args);
    }
}

// A complete command line reaches the banner; the trace mode decides what follows.
TEST(LullhostCli, CompleteCommandLines) {
    // `base` has no -host either; each row supplies one.
    const std::vector<std::string> base = {"-usr",   "root",  "-pwd",
                                           "secret", "-mode", "check_maintenance_mode"};
    struct Row {
        std::vector<std::string> extra;
        std::string out;
        std::string err = "";
    };
    // Printed only at the verbose and debug trace levels, as the rows below expect.
    const std::string exitLine = "\nProgram exited with code 4\n";
    // Every row exits 4 because the working directory has no client. "info" adds nothing after the
    // banner; "verbose" adds the exit line; "debug" also adds the kNoClient traces. A bare -D, or
    // one followed by another option, is dropped silently, while "" is reported on standard error.
    const Row rows[] = {
        {{"-host", "10.0.0.1"}, kBanner + std::string(kInterim)},
        {{"/host", "10.0.0.1", "unknown"},
         kBanner + std::string(kInterim),
         "Invalid argument 'unknown', ignore it\n"},
        {{"-host", "[fe80::1:2]"}, kBanner + std::string(kInterim)},
        {{"-host", "10.0.0.1", "-ListFile", "my.xml"},
         kBanner + std::string(kInterim),
         "Invalid argument 'ListFile' (no path after '='), ignore it\n"
         "Invalid argument 'my.xml', ignore it\n"},
        {{"-host", "esx-01.example.com."}, kBanner + std::string(kInterim)},
        {{"-host", "10.0.0.1", "-fast", "-parallel", "32"}, kBanner + std::string(kInterim)},
        {{"host", "10.0.0.1", "-D", "info"}, kBanner + std::string(kInterim)},
        {{"-host", "10.0.0.1", "-D", "verbose"}, kBanner + std::string(kInterim) + exitLine},
        {{"-host", "10.0.0.1", "-D", "debug"}, kBanner + std::string(kNoClient) + exitLine},
        {{"-host", "10.0.0.1", "-D", "quiet"},
         "Invalid trace mode argument 'quiet' - ignoring\n" + std::string(kBanner) + kInterim},
        {{"-D", "-host", "10.0.0.1"}, kBanner + std::string(kInterim)},
        {{"-host", "10.0.0.1", "-D"}, kBanner + std::string(kInterim)},
        {{"-host", "10.0.0.1", "-D", "", "-D", "verbose"},
         kBanner + std::string(kInterim) + exitLine,
         "Invalid argument '', ignore it\n"},
        {{"-host", "first", "-host", "10.0.0.1", "-D", "debug", "-D", "nonsense"},
         "Invalid trace mode argument 'nonsense' - ignoring\n" + std::string(kBanner) + kNoClient +
             exitLine},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = base;
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        Outcome run = run_lullhost(args);
        EXPECT_EQ(run.code, 4) << testing::PrintToString(args);
        EXPECT_EQ(without_stamps(run.out), row.out) << testing::PrintToString(args);
        EXPECT_EQ(run.err, row.err) << testing::PrintToString(args);
    }
}

// With a terminal on standard error, the parse error goes there instead of to standard output.
TEST(LullhostCli, ErrorsGoToStandardErrorWhenItIsATerminal) {
    Outcome run = run_lullhost({"-mode", "Suspend_vms"}, true);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(without_stamps(run.err), "parse_args: Invalid mode\n");

    run = run_lullhost(
        {"-host", "h", "-usr", "u", "-pwd", "p", "-mode", "account_check", "-D", "verbose"}, true);
    EXPECT_EQ(run.code, 4);
    EXPECT_EQ(without_stamps(run.out), kBanner + std::string("\nProgram exited with code 4\n"));
    EXPECT_EQ(without_stamps(run.err), kInterim);
}

// The password can be kept out of the process list: from standard input or from a file that only
// its owner may read. Reaching the missing client (4) means the command line was taken.
TEST(LullhostCli, PasswordFromStandardInputOrFile) {
    char dir[] = "/tmp/lullhost-cli-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string pwfile = std::string(dir) + "/pw";
    // Only the first line is the password; the second line checks that the rest is ignored.
    std::ofstream(pwfile) << "secret\nsecond line\n";
    // The shell is needed for the "<" redirections. The binary path is not quoted, so it must not
    // contain spaces.
    const std::string base = std::string(LULLHOST_BINARY) + " -host h -usr u -mode account_check ";
    struct Row {
        std::string args;
        mode_t mode;
        int code;
    };
    // Exit 4 means the password was accepted. Empty standard input gives 1, and so does a password
    // file readable by group (0640) or others (0604). The "-pwd -" rows read the file through the
    // shell, so its mode only needs to let the test read it.
    const Row rows[] = {
        {"-pwd - <" + pwfile, 0600, 4},  {"-pwd - </dev/null", 0600, 1},
        {"-pwdfile " + pwfile, 0600, 4}, {"-pwdfile " + pwfile, 0640, 1},
        {"-pwdfile " + pwfile, 0604, 1},
    };
    for (const Row& row : rows) {
        // The mode is set before each row, so a row does not inherit the mode of the row before
        // it.
        chmod(pwfile.c_str(), row.mode);
        // std::system returns a wait status, decoded below just like run_lullhost does; all output
        // is discarded.
        const int status = std::system((base + row.args + " >/dev/null 2>&1").c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, row.code) << row.args;
    }
    // Removes the directory and the password file inside it.
    std::filesystem::remove_all(dir);
}

} // namespace
