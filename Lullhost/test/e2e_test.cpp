// Lullhost end to end: the real program and the real plink against the host
// simulator behind the loopback sshd. Every test owns one simulator account
// (esxsimN), so tests may run side by side. Needs root (accounts, sshd).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Output {
    int code = -1;
    std::string text;
};

Output Shell(const std::string& command) {
    Output out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.text.append(buffer, n);
    const int status = pclose(pipe);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The loopback sshd of the suite (password logins) and the one that logs in as an ESXi host does
// (keyboard-interactive through PAM), see scripts/test-sshd.sh.
const char* const PLAIN_SSHD = "127.0.0.2";
const char* const ESXI_SSHD = "127.0.0.3";

// One simulated host: the state directory of a simulator account, reached through one sshd.
class SimHost {
public:
    explicit SimHost(int account, const char* address = PLAIN_SSHD)
        : m_user("esxsim" + std::to_string(account)), m_dir("/var/lib/esxi-sim/" + m_user),
          m_address(address) {}

    const std::string& User() const { return m_user; }
    const std::string& Address() const { return m_address; }

    std::string Ctl(const std::string& args) const {
        Output out = Shell(std::string(ESXI_SIM_CTL) + " --state " + Quote(m_dir) + " " + args);
        EXPECT_EQ(0, out.code) << args << "\n" << out.text;
        return out.text;
    }
    std::string VmState(const std::string& id) const {
        std::string s = Ctl("vmstate " + id);
        return s.substr(0, s.find('\n'));
    }
    std::string Maintenance() const {
        std::string s = Ctl("maintenance");
        return s.substr(0, s.find('\n'));
    }
    // The command lines the host's shell received, one per entry; without the shell's "exit" that
    // ends every session unless with_exit.
    std::vector<std::string> Log(bool with_exit = false) const {
        std::vector<std::string> lines;
        std::istringstream in(Ctl("log"));
        for (std::string line; std::getline(in, line);)
            if (with_exit || line != "exit")
                lines.push_back(line);
        return lines;
    }

private:
    std::string m_user;
    std::string m_dir;
    std::string m_address;
};

// A working directory with the plink link and a fresh HOME, as Lullhost expects.
// Options every run of the suite adds (the suite runs once more with "-fast").
std::string Options() {
    const char* options = getenv("LULLHOST_E2E_OPTIONS");
    return options ? std::string(options) + " " : std::string();
}

class LullhostRunner {
public:
    LullhostRunner() {
        char dir[] = "/tmp/lullhost-e2e-XXXXXX";
        if (mkdtemp(dir) != nullptr)
            m_dir = dir;
    }
    ~LullhostRunner() {
        if (!m_dir.empty())
            Shell("rm -rf " + Quote(m_dir));
    }

    std::string ListFile() const { return m_dir + "/esxi_vms.xml"; }

    // Runs one mode with a fresh plink host-key cache.
    Output Run(const SimHost& host, const std::string& mode, const std::string& extra = "",
               const std::string& password = ESXI_SIM_PASSWORD) const {
        return Shell(Command(host, mode, extra, password));
    }

    // Starts one mode in the background (output in out.txt); the pid is Lullhost's own.
    pid_t Start(const SimHost& host, const std::string& mode, const std::string& extra = "") const {
        const std::string command =
            Command(host, mode, extra, ESXI_SIM_PASSWORD, "exec ") + " >out.txt 2>&1";
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    std::string StartedOutput() const { return ReadFile(m_dir + "/out.txt"); }
    const std::string& Dir() const { return m_dir; }

private:
    std::string Command(const SimHost& host, const std::string& mode, const std::string& extra,
                        const std::string& password, const std::string& exec = "") const {
        const std::string home = m_dir + "/home";
        return "rm -rf " + Quote(home) + " && mkdir " + Quote(home) + " && cd " + Quote(m_dir) +
               " && ln -sf /usr/bin/plink plink && HOME=" + Quote(home) + " " + exec +
               Quote(LULLHOST_BINARY) + " -host " + host.Address() + " -usr " + host.User() +
               " -pwd " + Quote(password) + " -mode " + mode + " -D debug " + Options() + extra;
    }

    std::string m_dir;
};

// Exit code of a started run, or -1 when it has not ended within the bound.
int WaitExit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(100000);
    }
    return -1;
}

// Waits (bounded) until the simulator's log holds a line; false when it never came.
bool AwaitLogLine(const SimHost& host, const std::string& line, int seconds) {
    for (int i = 0; i < seconds * 5; ++i) {
        for (const std::string& l : host.Log())
            if (l == line)
                return true;
        usleep(200000);
    }
    return false;
}

// Waits (bounded) until no process of the account runs any more: the client has logged out.
bool AwaitLoggedOut(const SimHost& host, int seconds) {
    for (int i = 0; i < seconds * 5; ++i) {
        if (Shell("pgrep -u " + host.User()).code == 1)
            return true;
        usleep(200000);
    }
    return false;
}

// The failure lines of a failed run, in this order: each failed call quoted with its code.
void ExpectFailureLines(const Output& out, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        at = out.text.find(line + "\n", at);
        ASSERT_NE(std::string::npos, at) << line << "\n" << out.text;
    }
}

class EndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: simulator accounts behind the loopback sshd";
    }
};

const std::string VM_LISTING_LOG_HEAD[] = {
    "vim-cmd", "vim-cmd hostsvc/hostsummary | grep inMaintenanceMode", "vim-cmd vmsvc/getallvms"};

// account_check and check_maintenance_mode in either prompt style. The current
// prompt names the host, here with a name that holds a maintenance flag word.
void CheckAccountAndMaintenance(const std::string& prompt, int account) {
    const bool classic = prompt == "classic";
    SimHost host(account);
    host.Ctl("init --prompt " + prompt + " --hostname esx-true 1:on:web01" +
             (classic ? " --maintenance" : ""));
    LullhostRunner lullhost;

    // Started with standard input closed, the tool must not take descriptor 0 for a pipe.
    Output out = lullhost.Run(host, "account_check", "<&-");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_NE(std::string::npos, out.text.find("Brennet tool")) << out.text;
    out = lullhost.Run(host, "check_maintenance_mode");
    if (classic) {
        EXPECT_EQ(0, out.code) << out.text;
        EXPECT_NE(std::string::npos, out.text.find("VMWare host is in maintenanace mode"));
    } else {
        EXPECT_EQ(13, out.code) << out.text;
        EXPECT_NE(std::string::npos, out.text.find("VMWare host is not in maintenance mode"));
    }
    EXPECT_FALSE(Exists(lullhost.ListFile()));
    // Both modes stop after reading the flag: nothing else reaches the host.
    EXPECT_EQ(4u, host.Log().size());
}

// The whole cycle: suspend the running VMs, enter maintenance mode, write the
// list; then leave maintenance mode and bring back exactly the marked VMs.
void RunSuspendAndRebootCycle(const std::string& prompt, int account) {
    SimHost host(account);
    host.Ctl("init --prompt " + prompt +
             " 1:on:web01 '2:on:db server' 3:off:archive 4:suspended:old");
    // The first answer shows only the progress line; the prompt comes later.
    host.Ctl("vm 1 suspend_delay=3");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms", "-timeoutminutes 2");
    ASSERT_EQ(0, out.code) << out.text;
    EXPECT_EQ("<?xml version=\"1.0\"?>\n"
              "<esxiserver host=\"127.0.0.2\" maintenancemode=\"true\" reboot=\"true\"><vms>"
              "<virtualmachineserver id=\"1\" name=\"web01\" rebootstatus=\"to reboot\" "
              "status=\"Suspended\" timeout=\"120\"></virtualmachineserver>"
              "<virtualmachineserver id=\"2\" name=\"db server\" rebootstatus=\"to reboot\" "
              "status=\"Suspended\" timeout=\"120\"></virtualmachineserver>"
              "<virtualmachineserver id=\"3\" name=\"archive\" status=\"Powered off\" "
              "timeout=\"120\"></virtualmachineserver>"
              "<virtualmachineserver id=\"4\" name=\"old\" status=\"Suspended\" "
              "timeout=\"120\"></virtualmachineserver>"
              "</vms></esxiserver>\n",
              ReadFile(lullhost.ListFile()));
    const std::vector<std::string> suspendLog = {
        VM_LISTING_LOG_HEAD[0],
        VM_LISTING_LOG_HEAD[1],
        VM_LISTING_LOG_HEAD[2],
        "vim-cmd vmsvc/power.getstate 1",
        "vim-cmd vmsvc/power.getstate 2",
        "vim-cmd vmsvc/power.getstate 3",
        "vim-cmd vmsvc/power.getstate 4",
        "vim-cmd vmsvc/power.suspend 1",
        "vim-cmd vmsvc/power.getstate 1",
        "vim-cmd vmsvc/power.suspend 2",
        "vim-cmd vmsvc/power.getstate 2",
        "vim-cmd hostsvc/maintenance_mode_enter",
        "vim-cmd hostsvc/hostsummary | grep inMaintenanceMode"};
    EXPECT_EQ(suspendLog, host.Log());
    EXPECT_EQ("on", host.Maintenance());
    // The session ends the shell itself: the client is not ended by force.
    EXPECT_EQ("exit", host.Log(true).back());
    EXPECT_EQ(std::string::npos, out.text.find("client terminated forcibly")) << out.text;

    host.Ctl("clear-log");
    out = lullhost.Run(host, "reboot_vms");
    ASSERT_EQ(0, out.code) << out.text;
    EXPECT_EQ("<?xml version=\"1.0\"?>\n"
              "<esxiserver host=\"127.0.0.2\" maintenancemode=\"false\" reboot=\"false\"><vms>"
              "<virtualmachineserver id=\"1\" name=\"web01\" rebootstatus=\"rebooted\" "
              "status=\"Powered on\" timeout=\"120\"></virtualmachineserver>"
              "<virtualmachineserver id=\"2\" name=\"db server\" rebootstatus=\"rebooted\" "
              "status=\"Powered on\" timeout=\"120\"></virtualmachineserver>"
              "<virtualmachineserver id=\"3\" name=\"archive\" status=\"Powered off\" "
              "timeout=\"120\"></virtualmachineserver>"
              "<virtualmachineserver id=\"4\" name=\"old\" status=\"Suspended\" "
              "timeout=\"120\"></virtualmachineserver>"
              "</vms></esxiserver>\n",
              ReadFile(lullhost.ListFile()));
    const std::vector<std::string> rebootLog = {
        VM_LISTING_LOG_HEAD[0],
        VM_LISTING_LOG_HEAD[1],
        "vim-cmd hostsvc/maintenance_mode_exit",
        "vim-cmd hostsvc/hostsummary | grep inMaintenanceMode",
        "vim-cmd vmsvc/power.on 1",
        "vim-cmd vmsvc/power.getstate 1",
        "vim-cmd vmsvc/power.on 2",
        "vim-cmd vmsvc/power.getstate 2"};
    EXPECT_EQ(rebootLog, host.Log());
    EXPECT_EQ("off", host.Maintenance());
    EXPECT_EQ(std::string::npos, out.text.find("client terminated forcibly")) << out.text;
    EXPECT_EQ("Powered on", host.VmState("1"));
    EXPECT_EQ("Powered on", host.VmState("2"));
    EXPECT_EQ("Powered off", host.VmState("3"));
    EXPECT_EQ("Suspended", host.VmState("4"));

    if (prompt != "classic")
        return;
    // A file written by a successful reboot_vms asks for nothing more.
    host.Ctl("clear-log");
    out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ(2u, host.Log().size()); // the login's two commands only
}

} // namespace

// The long runs first, so that they overlap with the short ones.
TEST_F(EndToEndTest, SuspendAndRebootCycleClassicPrompt) {
    RunSuspendAndRebootCycle("classic", 1);
}
TEST_F(EndToEndTest, SuspendAndRebootCycleCurrentPrompt) {
    RunSuspendAndRebootCycle("current", 2);
}
TEST_F(EndToEndTest, AccountAndMaintenanceChecksClassicPrompt) {
    CheckAccountAndMaintenance("classic", 3);
}
TEST_F(EndToEndTest, AccountAndMaintenanceChecksCurrentPrompt) {
    CheckAccountAndMaintenance("current", 4);
}

// A host already in maintenance mode is left as it is, and so is the next reboot.
TEST_F(EndToEndTest, HostAlreadyInMaintenanceIsLeftAlone) {
    SimHost host(5);
    host.Ctl("init --prompt classic --maintenance 1:on:web01 2:on:db01");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms");
    ASSERT_EQ(0, out.code) << out.text;
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("maintenancemode=\"true\" reboot=\"false\""));
    EXPECT_EQ(std::string::npos, file.find("rebootstatus"));
    EXPECT_EQ(5u, host.Log().size()); // login, flag, listing, two states
    EXPECT_EQ("Powered on", host.VmState("1"));

    out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ("on", host.Maintenance());
    EXPECT_EQ(7u, host.Log().size()); // only the login's two commands more
}

// The second answer of a suspend still shows only progress: 15, the VMs suspended so far and the
// one whose suspend was sent stay marked, the rest is untouched and reboot stays false. The next
// reboot_vms resumes the marked VMs and leaves maintenance mode alone.
TEST_F(EndToEndTest, SuspendStillInProgressEndsWith15) {
    SimHost host(6);
    host.Ctl("init --prompt current 1:on:web01 2:on:stuck 3:on:db01");
    host.Ctl("vm 2 suspend_fault=hang");
    host.Ctl("host hang_interval=5 hang_limit=30");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms");
    ASSERT_EQ(15, out.code) << out.text;
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("maintenancemode=\"false\" reboot=\"false\"")) << file;
    EXPECT_NE(std::string::npos,
              file.find("id=\"1\" name=\"web01\" rebootstatus=\"to reboot\" status=\"Suspended\""))
        << file;
    EXPECT_NE(std::string::npos, file.find("id=\"2\" name=\"stuck\" rebootstatus=\"to reboot\" "
                                           "status=\"Powered on\""))
        << file;
    EXPECT_NE(std::string::npos, file.find("id=\"3\" name=\"db01\" status=\"Powered on\"")) << file;
    for (const std::string& line : host.Log()) {
        EXPECT_NE("vim-cmd vmsvc/power.suspend 3", line);
        EXPECT_NE("vim-cmd hostsvc/maintenance_mode_enter", line);
    }
    EXPECT_EQ("Powered on", host.VmState("3"));

    host.Ctl("clear-log");
    out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(0, out.code) << out.text;
    const std::vector<std::string> rebootLog = {
        VM_LISTING_LOG_HEAD[0],     VM_LISTING_LOG_HEAD[1],
        "vim-cmd vmsvc/power.on 1", "vim-cmd vmsvc/power.getstate 1",
        "vim-cmd vmsvc/power.on 2", "vim-cmd vmsvc/power.getstate 2"};
    EXPECT_EQ(rebootLog, host.Log());
    EXPECT_EQ("Powered on", host.VmState("1"));
}

// The suspend command finishes but the VM is still running afterwards.
TEST_F(EndToEndTest, WrongEndStateEndsWith11) {
    SimHost host(7);
    host.Ctl("init --prompt classic 1:on:web01 2:on:db01");
    host.Ctl("vm 1 suspend_fault=wrong_state");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms");
    ASSERT_EQ(11, out.code) << out.text;
    ExpectFailureLines(out, {"failed to suspend virtual machine 1 web01",
                             "pVm->Suspend() failed, error code - 11"});
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("reboot=\"false\""));
    EXPECT_EQ(std::string::npos, file.find("rebootstatus"));
    EXPECT_EQ("Powered on", host.VmState("2"));
    EXPECT_EQ("off", host.Maintenance());
}

// The host refuses maintenance mode: 13, the suspended VM stays marked.
TEST_F(EndToEndTest, MaintenanceRefusedEndsWith13) {
    SimHost host(8);
    host.Ctl("init --prompt current 1:on:web01");
    host.Ctl("host refuse_maintenance=true");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms");
    ASSERT_EQ(13, out.code) << out.text;
    ExpectFailureLines(out, {"EnterMaintenance() failed, error code - 13"});
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("maintenancemode=\"false\" reboot=\"false\""));
    EXPECT_NE(std::string::npos, file.find("rebootstatus=\"to reboot\" status=\"Suspended\""));

    // The marked VM comes back; the host never entered maintenance mode, so it is not told to
    // leave it.
    host.Ctl("clear-log");
    out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ("Powered on", host.VmState("1"));
    for (const std::string& line : host.Log())
        EXPECT_NE("vim-cmd hostsvc/maintenance_mode_exit", line);
}

// A power-on fails: the run ends with 11, reboot is cleared, the failing VM and
// the ones after it keep their marks and are not touched.
TEST_F(EndToEndTest, FailedPowerOnLeavesTheRestMarked) {
    SimHost host(9);
    host.Ctl("init --prompt classic --maintenance 1:suspended:web01 2:suspended:db01 "
             "3:suspended:mail");
    host.Ctl("vm 2 poweron_fault=invalid");
    LullhostRunner lullhost;
    std::ofstream(lullhost.ListFile())
        << "<?xml version=\"1.0\"?>\n"
           "<esxiserver host=\"127.0.0.2\" maintenancemode=\"true\" reboot=\"true\"><vms>"
           "<virtualmachineserver id=\"1\" name=\"web01\" rebootstatus=\"to reboot\" "
           "status=\"Suspended\" timeout=\"60\"></virtualmachineserver>"
           "<virtualmachineserver id=\"2\" name=\"db01\" rebootstatus=\"to reboot\" "
           "status=\"Suspended\" timeout=\"60\"></virtualmachineserver>"
           "<virtualmachineserver id=\"3\" name=\"mail\" rebootstatus=\"to reboot\" "
           "status=\"Suspended\" timeout=\"60\"></virtualmachineserver>"
           "</vms></esxiserver>\n";

    Output out = lullhost.Run(host, "reboot_vms");
    ASSERT_EQ(11, out.code) << out.text;
    ExpectFailureLines(
        out, {"m_pParser->Parse(pResponse, ESXiCommand::ESX_CMD_POWERON_VM, this) failed, error "
              "code - 11",
              "PowerOn() failed, error code - 11", "pVm->Reboot() failed, error code - 11"});
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("maintenancemode=\"false\" reboot=\"false\""));
    EXPECT_NE(std::string::npos, file.find("id=\"1\" name=\"web01\" rebootstatus=\"rebooted\""));
    EXPECT_NE(std::string::npos, file.find("id=\"2\" name=\"db01\" rebootstatus=\"to reboot\""));
    EXPECT_NE(std::string::npos, file.find("id=\"3\" name=\"mail\" rebootstatus=\"to reboot\""));
    EXPECT_EQ("Powered on", host.VmState("1"));
    EXPECT_EQ("Suspended", host.VmState("3"));
}

// reboot_vms without a list file starts the client, then ends with 2 and writes nothing.
TEST_F(EndToEndTest, RebootWithoutListFileEndsWith2) {
    SimHost host(10);
    host.Ctl("init --prompt classic 1:on:web01");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(2, out.code) << out.text;
    EXPECT_NE(std::string::npos, out.text.find("can't read esxi server structure from xml"));
    EXPECT_FALSE(Exists(lullhost.ListFile()));
    EXPECT_TRUE(host.Log().empty());
}

// A refused password ends the login with 6; suspend_vms still writes its file.
TEST_F(EndToEndTest, WrongPasswordEndsWith6) {
    SimHost host(11);
    host.Ctl("init --prompt current 1:on:web01");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms", "", "not-the-password");
    EXPECT_EQ(6, out.code) << out.text;
    ExpectFailureLines(out, {"m_pSshSession->GetResponse(&pResponse) failed, error code - 6",
                             "Login() failed, error code - 6"});
    EXPECT_EQ("<?xml version=\"1.0\"?>\n<esxiserver host=\"127.0.0.2\" maintenancemode=\"false\" "
              "reboot=\"false\"><vms></vms></esxiserver>\n",
              ReadFile(lullhost.ListFile()));
    EXPECT_EQ("Powered on", host.VmState("1"));
}

// A listing longer than any one read of the client's output is taken whole: the VMs at its end
// are on record too. The state query is refused so that the run ends right after the listing.
TEST_F(EndToEndTest, LongListingIsReadWhole) {
    SimHost host(12);
    std::string vms;
    for (int i = 1; i <= 200; ++i)
        vms += " " + std::to_string(i) + ":off:vm-" + std::to_string(i) +
               "-with-a-long-name-as-datastores-have-them-0123456789";
    host.Ctl("init --prompt current" + vms);
    host.Ctl("host 'invalid_commands=[\"vmsvc/power.getstate\"]'");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms");
    EXPECT_EQ(11, out.code) << out.text;
    ExpectFailureLines(
        out, {"m_pParser->Parse(pResponse, ESXiCommand::ESX_CMD_GET_VMSTATUS, this) failed, error "
              "code - 11",
              "pVm->UpdateStatus() failed, error code - 11"});
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("id=\"1\" name=\"vm-1-with")) << file;
    EXPECT_NE(std::string::npos, file.find("id=\"200\" name=\"vm-200-with")) << file;
}

// VM names like the client's prompts are command output: the run neither takes them for a
// password prompt nor waits for the end of a session.
TEST_F(EndToEndTest, VmNamesLikeSessionCuesAreJustNames) {
    SimHost host(13);
    host.Ctl("init --prompt classic 1:on:vault-password: 2:on:logout-gw");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms");
    ASSERT_EQ(0, out.code) << out.text;
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos,
              file.find("name=\"vault-password:\" rebootstatus=\"to reboot\" status=\"Suspended\""))
        << file;
    EXPECT_NE(std::string::npos,
              file.find("name=\"logout-gw\" rebootstatus=\"to reboot\" status=\"Suspended\""))
        << file;
    EXPECT_EQ("on", host.Maintenance());
}

// The list file is the only record of what to resume: a failed login keeps it as it was, and a
// second suspend_vms while the host is still in maintenance keeps its marks, so reboot_vms still
// brings every VM back.
TEST_F(EndToEndTest, EarlierRecordSurvivesFailedAndRepeatedSuspends) {
    SimHost host(14);
    host.Ctl("init --prompt current 1:on:web01 2:on:db01 3:off:archive");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms");
    ASSERT_EQ(0, out.code) << out.text;
    const std::string record = ReadFile(lullhost.ListFile());
    ASSERT_NE(std::string::npos, record.find("reboot=\"true\"")) << record;

    out = lullhost.Run(host, "suspend_vms", "", "not-the-password");
    EXPECT_EQ(6, out.code) << out.text;
    EXPECT_EQ(record, ReadFile(lullhost.ListFile()));

    out = lullhost.Run(host, "suspend_vms");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ(record, ReadFile(lullhost.ListFile()));

    out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ("off", host.Maintenance());
    EXPECT_EQ("Powered on", host.VmState("1"));
    EXPECT_EQ("Powered on", host.VmState("2"));
    EXPECT_EQ("Powered off", host.VmState("3"));
}

// The connection breaks after a suspend command was sent and the host completed it: the VM is on
// record all the same, and reboot_vms resumes it.
TEST_F(EndToEndTest, VmIsMarkedOnceItsSuspendWasSent) {
    SimHost host(15);
    host.Ctl("init --prompt classic 1:on:web01 2:on:db01");
    host.Ctl("vm 1 suspend_fault=drop");
    LullhostRunner lullhost;

    // The connection is gone after the login: 7.
    Output out = lullhost.Run(host, "suspend_vms");
    EXPECT_EQ(7, out.code) << out.text;
    ExpectFailureLines(out, {"m_pSshSession->GetResponse(&pResponse) failed, error code - 7",
                             "pVm->Suspend() failed, error code - 7"});
    EXPECT_EQ("Suspended", host.VmState("1"));
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("id=\"1\" name=\"web01\" rebootstatus=\"to reboot\""))
        << file;
    EXPECT_NE(std::string::npos, file.find("id=\"2\" name=\"db01\" status=\"Powered on\"")) << file;

    host.Ctl("vm 1 suspend_fault=''");
    out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ("Powered on", host.VmState("1"));
}

// A list file that cannot be written, or an XML file that is no list file, ends the run before
// anything reaches the host, and the file stays as it is.
TEST_F(EndToEndTest, ListFileProblemsChangeNothing) {
    SimHost host(16);
    host.Ctl("init --prompt classic 1:on:web01");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms", "ListFile=/nonexistent-folder/vms.xml");
    EXPECT_EQ(2, out.code) << out.text;
    EXPECT_TRUE(host.Log().empty());
    EXPECT_EQ("Powered on", host.VmState("1"));

    const std::string other = "<?xml version=\"1.0\"?>\n<settings><vms/></settings>\n";
    std::ofstream(lullhost.ListFile()) << other;
    for (const char* mode : {"reboot_vms", "suspend_vms"}) {
        out = lullhost.Run(host, mode);
        EXPECT_EQ(2, out.code) << mode << "\n" << out.text;
        EXPECT_EQ(other, ReadFile(lullhost.ListFile())) << mode;
    }
    EXPECT_TRUE(host.Log().empty());
    EXPECT_EQ("Powered on", host.VmState("1"));
}

// A VM id from the list file is put into a command line that the host's shell runs: an id that
// is not a number is never sent; the other marked VMs are still resumed.
TEST_F(EndToEndTest, DamagedVmIdIsNeverSent) {
    SimHost host(17);
    host.Ctl("init --prompt classic 1:suspended:web01 2:suspended:db01");
    LullhostRunner lullhost;
    std::ofstream(lullhost.ListFile())
        << "<?xml version=\"1.0\"?>\n"
           "<esxiserver host=\"127.0.0.2\" maintenancemode=\"false\" reboot=\"false\"><vms>"
           "<virtualmachineserver id=\"1;id&gt;injected\" name=\"web01\" "
           "rebootstatus=\"to reboot\"></virtualmachineserver>"
           "<virtualmachineserver id=\"2\" name=\"db01\" "
           "rebootstatus=\"to reboot\"></virtualmachineserver>"
           "</vms></esxiserver>\n";

    Output out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(2, out.code) << out.text;
    for (const std::string& line : host.Log())
        EXPECT_EQ(std::string::npos, line.find("injected")) << line;
    EXPECT_EQ("Suspended", host.VmState("1"));
    EXPECT_EQ("Powered on", host.VmState("2"));
}

// A termination signal stops the run at its next step: the list file holds what is known (the VM
// whose suspend was sent is marked), the client logs out, and the exit code says so.
TEST_F(EndToEndTest, InterruptedRunSavesWhatIsKnownAndLogsOut) {
    SimHost host(18);
    host.Ctl("init --prompt classic 1:on:web01 2:on:db01");
    host.Ctl("vm 1 suspend_delay=4");
    LullhostRunner lullhost;

    pid_t pid = lullhost.Start(host, "suspend_vms");
    ASSERT_GT(pid, 0);
    const bool sent = AwaitLogLine(host, "vim-cmd vmsvc/power.suspend 1", 60);
    kill(pid, SIGTERM);
    const int code = WaitExit(pid, 60);
    ASSERT_TRUE(sent);
    EXPECT_EQ(16, code) << lullhost.StartedOutput();
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("id=\"1\" name=\"web01\" rebootstatus=\"to reboot\""))
        << file;
    EXPECT_NE(std::string::npos, file.find("reboot=\"false\"")) << file;
    for (const std::string& line : host.Log())
        EXPECT_NE("vim-cmd vmsvc/power.suspend 2", line);
    EXPECT_TRUE(AwaitLoggedOut(host, 30));
}

// A run stopped while the host works on entering maintenance mode cannot know whether it will: the
// list file keeps saying that reboot_vms must leave maintenance mode, and reboot_vms brings the
// host back.
TEST_F(EndToEndTest, RunInterruptedWhileEnteringMaintenanceLeavesItToReboot) {
    SimHost host(40);
    host.Ctl("init --prompt classic 1:on:web01");
    host.Ctl("host maintenance_fault=hang hang_limit=20");
    LullhostRunner lullhost;

    pid_t pid = lullhost.Start(host, "suspend_vms");
    ASSERT_GT(pid, 0);
    const bool sent = AwaitLogLine(host, "vim-cmd hostsvc/maintenance_mode_enter", 60);
    kill(pid, SIGTERM);
    const int code = WaitExit(pid, 60);
    ASSERT_TRUE(sent);
    EXPECT_EQ(16, code) << lullhost.StartedOutput();
    EXPECT_NE(std::string::npos, ReadFile(lullhost.ListFile()).find("reboot=\"true\""))
        << ReadFile(lullhost.ListFile());

    host.Ctl("host maintenance_fault='' maintenance=true");
    Output out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ("off", host.Maintenance());
    EXPECT_EQ("Powered on", host.VmState("1"));
}

// A run killed outright cannot end the client itself: the client must see the end of its input
// (or its parent's death) and log out by itself.
TEST_F(EndToEndTest, KilledRunLeavesNoClientLoggedIn) {
    SimHost host(19);
    host.Ctl("init --prompt classic 1:on:web01");
    host.Ctl("vm 1 suspend_delay=4");
    LullhostRunner lullhost;

    pid_t pid = lullhost.Start(host, "suspend_vms");
    ASSERT_GT(pid, 0);
    const bool sent = AwaitLogLine(host, "vim-cmd vmsvc/power.suspend 1", 60);
    kill(pid, SIGKILL);
    WaitExit(pid, 30);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(AwaitLoggedOut(host, 30));
}

namespace {

// The position of a command line in a log; the log's size when it is not there.
size_t Position(const std::vector<std::string>& log, const std::string& line) {
    size_t i = 0;
    while (i < log.size() && log[i] != line)
        ++i;
    return i;
}

// The cycle with several VMs at once: every running VM is suspended exactly once, the host
// enters maintenance mode only after the last of them has reached its end state, and reboot_vms
// leaves maintenance mode before it powers the marked VMs on, again several at once.
void RunParallelCycle(const std::string& prompt, int account) {
    SimHost host(account);
    host.Ctl("init --prompt " + prompt +
             " 1:on:web01 2:on:db01 3:on:app01 4:on:app02 5:on:mail 6:off:archive");
    // Answers with a progress line first, and one VM that takes longer than the others.
    host.Ctl("vm 1 suspend_delay=3");
    host.Ctl("vm 4 suspend_delay=1 poweron_delay=2");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms", "-parallel 3");
    ASSERT_EQ(0, out.code) << out.text;
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("maintenancemode=\"true\" reboot=\"true\"")) << file;
    for (const char* vm : {"1\" name=\"web01", "2\" name=\"db01", "3\" name=\"app01",
                           "4\" name=\"app02", "5\" name=\"mail"})
        EXPECT_NE(std::string::npos, file.find(std::string("id=\"") + vm +
                                               "\" rebootstatus=\"to reboot\" "
                                               "status=\"Suspended\""))
            << vm << "\n"
            << file;
    EXPECT_NE(std::string::npos, file.find("id=\"6\" name=\"archive\" status=\"Powered off\""));
    std::vector<std::string> log = host.Log();
    const size_t enter = Position(log, "vim-cmd hostsvc/maintenance_mode_enter");
    ASSERT_LT(enter, log.size());
    for (int id = 1; id <= 5; ++id) {
        const std::string suspend = "vim-cmd vmsvc/power.suspend " + std::to_string(id);
        EXPECT_EQ(1, std::count(log.begin(), log.end(), suspend)) << suspend;
        EXPECT_LT(Position(log, suspend), enter) << suspend;
        EXPECT_EQ("Suspended", host.VmState(std::to_string(id)));
    }
    EXPECT_EQ(0, std::count(log.begin(), log.end(), "vim-cmd vmsvc/power.suspend 6"));
    EXPECT_EQ("on", host.Maintenance());

    host.Ctl("clear-log");
    out = lullhost.Run(host, "reboot_vms", "-parallel 3");
    ASSERT_EQ(0, out.code) << out.text;
    log = host.Log();
    const size_t leave = Position(log, "vim-cmd hostsvc/maintenance_mode_exit");
    ASSERT_LT(leave, log.size());
    for (int id = 1; id <= 5; ++id) {
        const std::string on = "vim-cmd vmsvc/power.on " + std::to_string(id);
        EXPECT_EQ(1, std::count(log.begin(), log.end(), on)) << on;
        EXPECT_GT(Position(log, on), leave) << on;
        EXPECT_EQ("Powered on", host.VmState(std::to_string(id)));
    }
    EXPECT_EQ("Powered off", host.VmState("6"));
    EXPECT_EQ("off", host.Maintenance());
    EXPECT_EQ(std::string::npos, ReadFile(lullhost.ListFile()).find("to reboot"));
}

} // namespace

TEST_F(EndToEndTest, ParallelCycleClassicPrompt) {
    RunParallelCycle("classic", 20);
}
TEST_F(EndToEndTest, ParallelCycleCurrentPrompt) {
    RunParallelCycle("current", 21);
}

// A VM stuck suspending among parallel ones runs into its own limit (15) while the others are
// suspended and marked; maintenance mode is not entered, and reboot_vms brings back every marked
// VM, the stuck one included. The stuck VM comes last, so that every other one was handed out
// before it fails.
TEST_F(EndToEndTest, ParallelStuckVmEndsWith15OthersFinish) {
    SimHost host(22);
    host.Ctl("init --prompt current 1:on:web01 2:on:db01 3:on:app01 4:on:stuck");
    host.Ctl("vm 4 suspend_fault=hang");
    host.Ctl("vm 1 suspend_delay=3");
    host.Ctl("host hang_interval=5 hang_limit=30");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms", "-parallel 2");
    ASSERT_EQ(15, out.code) << out.text;
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("maintenancemode=\"false\" reboot=\"false\"")) << file;
    EXPECT_NE(std::string::npos, file.find("id=\"4\" name=\"stuck\" rebootstatus=\"to reboot\" "
                                           "status=\"Powered on\""))
        << file;
    for (const char* vm : {"1\" name=\"web01", "2\" name=\"db01", "3\" name=\"app01"})
        EXPECT_NE(std::string::npos, file.find(std::string("id=\"") + vm +
                                               "\" rebootstatus=\"to reboot\" "
                                               "status=\"Suspended\""))
            << vm << "\n"
            << file;
    for (const std::string& line : host.Log())
        EXPECT_NE("vim-cmd hostsvc/maintenance_mode_enter", line);
    EXPECT_EQ("off", host.Maintenance());

    host.Ctl("clear-log");
    out = lullhost.Run(host, "reboot_vms", "-parallel 2");
    EXPECT_EQ(0, out.code) << out.text;
    for (const char* id : {"1", "2", "3", "4"})
        EXPECT_EQ("Powered on", host.VmState(id)) << id;
    for (const std::string& line : host.Log())
        EXPECT_NE("vim-cmd hostsvc/maintenance_mode_exit", line);
}

namespace {

// A host set up as real ones are: its sshd asks the password as a keyboard-interactive prompt,
// the shell greets with the ESXi 8 banner, and the listing has every quirk of real listings.
void InitRealisticHost(const SimHost& host, const std::string& vms) {
    host.Ctl("init --prompt current --realistic --hostname esx8-lab " + vms);
    host.Ctl("host 'skipped_vms=[\"6\"]'");
}

} // namespace

// The whole cycle against a real-looking host: exactly the running VMs are suspended and
// recorded with their whole names among exactly the host's VMs (annotation lines, one starting
// with a number, and the "Skipping invalid VM" note are no VMs), and exactly the marked ones
// come back.
TEST_F(EndToEndTest, RealisticHostWholeCycle) {
    SimHost host(25, ESXI_SSHD);
    InitRealisticHost(host, "1:on:web01 '11:on:Jump Box' 12:on:db-01 2:off:archive "
                            "3:suspended:old");
    host.Ctl("vm 11 'datastore=datastore1 (4)'");
    host.Ctl("vm 2 'datastore=wtgc-vmbd-01:datastore1'");
    host.Ctl("vm 12 " + Quote("annotation=Rocky linux 8\n\n2024 moved from the old host\n"
                              "VM not found: Invalid command\n7 moved [old] too"));
    // The first answer shows only the progress line; the prompt comes later.
    host.Ctl("vm 11 suspend_delay=3");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms");
    ASSERT_EQ(0, out.code) << out.text;
    EXPECT_EQ("<?xml version=\"1.0\"?>\n"
              "<esxiserver host=\"127.0.0.3\" maintenancemode=\"true\" reboot=\"true\"><vms>"
              "<virtualmachineserver id=\"1\" name=\"web01\" rebootstatus=\"to reboot\" "
              "status=\"Suspended\" timeout=\"300\"></virtualmachineserver>"
              "<virtualmachineserver id=\"11\" name=\"Jump Box\" rebootstatus=\"to reboot\" "
              "status=\"Suspended\" timeout=\"300\"></virtualmachineserver>"
              "<virtualmachineserver id=\"12\" name=\"db-01\" rebootstatus=\"to reboot\" "
              "status=\"Suspended\" timeout=\"300\"></virtualmachineserver>"
              "<virtualmachineserver id=\"2\" name=\"archive\" status=\"Powered off\" "
              "timeout=\"300\"></virtualmachineserver>"
              "<virtualmachineserver id=\"3\" name=\"old\" status=\"Suspended\" "
              "timeout=\"300\"></virtualmachineserver>"
              "</vms></esxiserver>\n",
              ReadFile(lullhost.ListFile()));
    std::vector<std::string> log = host.Log();
    for (const char* id : {"1", "11", "12"})
        EXPECT_EQ(
            1, std::count(log.begin(), log.end(), std::string("vim-cmd vmsvc/power.suspend ") + id))
            << id;
    for (const std::string& line : log) {
        EXPECT_EQ(std::string::npos, line.find("2024")) << line;
        EXPECT_EQ(std::string::npos, line.find(" 7")) << line;
        EXPECT_NE("vim-cmd vmsvc/power.suspend 2", line);
        EXPECT_NE("vim-cmd vmsvc/power.suspend 3", line);
    }
    EXPECT_EQ("on", host.Maintenance());

    host.Ctl("clear-log");
    out = lullhost.Run(host, "reboot_vms");
    ASSERT_EQ(0, out.code) << out.text;
    const std::vector<std::string> rebootLog = {
        VM_LISTING_LOG_HEAD[0],
        VM_LISTING_LOG_HEAD[1],
        "vim-cmd hostsvc/maintenance_mode_exit",
        "vim-cmd hostsvc/hostsummary | grep inMaintenanceMode",
        "vim-cmd vmsvc/power.on 1",
        "vim-cmd vmsvc/power.getstate 1",
        "vim-cmd vmsvc/power.on 11",
        "vim-cmd vmsvc/power.getstate 11",
        "vim-cmd vmsvc/power.on 12",
        "vim-cmd vmsvc/power.getstate 12"};
    EXPECT_EQ(rebootLog, host.Log());
    EXPECT_EQ("off", host.Maintenance());
    for (const char* id : {"1", "11", "12"})
        EXPECT_EQ("Powered on", host.VmState(id)) << id;
    EXPECT_EQ("Powered off", host.VmState("2"));
    EXPECT_EQ("Suspended", host.VmState("3"));
    EXPECT_NE(std::string::npos, ReadFile(lullhost.ListFile())
                                     .find("name=\"Jump Box\" "
                                           "rebootstatus=\"rebooted\""));
}

// A suspend that prints its progress line and then stays silent runs into the VM's limit: 8.
// The VM stays marked (the host may still complete the suspend), nothing after it is touched and
// the host does not enter maintenance mode.
TEST_F(EndToEndTest, SilentSuspendEndsWith8) {
    SimHost host(32, ESXI_SSHD);
    InitRealisticHost(host, "1:on:web01 2:on:db01");
    host.Ctl("vm 1 suspend_fault=silent");
    host.Ctl("host hang_limit=15");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms", "-timeoutseconds 3");
    EXPECT_EQ(8, out.code) << out.text;
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("maintenancemode=\"false\" reboot=\"false\"")) << file;
    EXPECT_NE(std::string::npos, file.find("id=\"1\" name=\"web01\" rebootstatus=\"to reboot\" "
                                           "status=\"Powered on\" timeout=\"3\""))
        << file;
    EXPECT_NE(std::string::npos, file.find("id=\"2\" name=\"db01\" status=\"Powered on\"")) << file;
    for (const std::string& line : host.Log()) {
        EXPECT_NE("vim-cmd vmsvc/power.suspend 2", line);
        EXPECT_NE("vim-cmd hostsvc/maintenance_mode_enter", line);
    }
    EXPECT_EQ("off", host.Maintenance());
    // The silent command ends within its limit once nobody waits for it.
    EXPECT_TRUE(AwaitLoggedOut(host, 60));
}

// Failures in the texts of real releases give the codes of the failures they are: a 6.x "Suspend
// failed" or "Invalid command" 11 (the state read back is recorded, so the VM is not marked),
// "Operation timed out."
// on entering maintenance mode 13 (the flag read back judges), an ESXi 9 "Power on failed"
// block 11 with the VM still marked.
TEST_F(EndToEndTest, RealFailureTextsGiveTheirCodes) {
    SimHost host(33, ESXI_SSHD);
    InitRealisticHost(host, "1:on:web01 2:off:archive");
    host.Ctl("vm 1 suspend_fault=fail6");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms");
    EXPECT_EQ(11, out.code) << out.text;
    std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos,
              file.find("<virtualmachineserver error=\"11\" id=\"1\" name=\"web01\" "
                        "status=\"Powered on\""))
        << file;
    EXPECT_EQ("off", host.Maintenance());

    // The same for the error marker of an older release: the refused suspend leaves no mark, only
    // its outcome.
    host.Ctl("vm 1 suspend_fault=invalid");
    out = lullhost.Run(host, "suspend_vms");
    EXPECT_EQ(11, out.code) << out.text;
    file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos,
              file.find("<virtualmachineserver error=\"11\" id=\"1\" name=\"web01\" "
                        "status=\"Powered on\""))
        << file;

    host.Ctl("vm 1 suspend_fault=''");
    host.Ctl("host maintenance_fault=timeout");
    out = lullhost.Run(host, "suspend_vms");
    EXPECT_EQ(13, out.code) << out.text;
    file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos,
              file.find("id=\"1\" name=\"web01\" rebootstatus=\"to reboot\" status=\"Suspended\""))
        << file;
    EXPECT_NE(std::string::npos, file.find("maintenancemode=\"false\" reboot=\"false\"")) << file;

    host.Ctl("vm 1 poweron_fault=fail9");
    out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(11, out.code) << out.text;
    file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos,
              file.find("id=\"1\" name=\"web01\" rebootstatus=\"to reboot\" status=\"Suspended\""))
        << file;
    EXPECT_EQ("Suspended", host.VmState("1"));
}

namespace {

const std::string MARKED_ON_OTHER_HOST =
    "\"><vms><virtualmachineserver id=\"1\" name=\"web01\" rebootstatus=\"to reboot\" "
    "status=\"Suspended\"></virtualmachineserver></vms></esxiserver>\n";

std::string ListFileOf(const std::string& hostAttribute) {
    return "<?xml version=\"1.0\"?>\n<esxiserver host=\"" + hostAttribute +
           "\" maintenancemode=\"true\" reboot=\"true" + MARKED_ON_OTHER_HOST;
}

// A small file system of the test's own, mounted on a folder of the runner.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const std::string& dir) : m_dir(dir) {
        m_mounted =
            Shell("mkdir -p " + Quote(dir) + " && mount -t tmpfs -o size=256k tmpfs " + Quote(dir))
                .code == 0;
    }
    ~SmallTmpfs() {
        if (m_mounted)
            Shell("umount " + Quote(m_dir));
    }
    bool Mounted() const { return m_mounted; }
    // Fills every free block; dd ends at the first write the file system refuses.
    void Fill() const { Shell("dd if=/dev/zero of=" + Quote(m_dir + "/fill") + " bs=4k"); }
    void Free() const { Shell("rm -f " + Quote(m_dir + "/fill")); }
    bool MakeReadOnly() const { return Shell("mount -o remount,ro " + Quote(m_dir)).code == 0; }

private:
    std::string m_dir;
    bool m_mounted = false;
};

} // namespace

// The host is the one given with -host, always: a list file's host is a record, never an address.
// A file of another host, one whose host carries client options included, is refused before the
// client starts; the file and the host stay as they are.
TEST_F(EndToEndTest, ListFileOfAnotherHostIsRefused) {
    SimHost host(26);
    host.Ctl("init --prompt classic --maintenance 1:suspended:web01 2:on:db01");
    LullhostRunner lullhost;
    const std::string marker = lullhost.Dir() + "/client-option-ran";

    const struct {
        std::string file;
        const char* mode;
    } cases[] = {
        {ListFileOf("esx01.invalid -proxycmd touch${IFS}" + marker), "reboot_vms"},
        {ListFileOf("esx01.invalid -proxycmd touch${IFS}" + marker), "suspend_vms"},
        {ListFileOf("esx02.example.org"), "reboot_vms"},
        {ListFileOf("esx02.example.org"), "suspend_vms"},
    };
    for (const auto& c : cases) {
        std::ofstream(lullhost.ListFile()) << c.file;
        Output out = lullhost.Run(host, c.mode);
        EXPECT_EQ(2, out.code) << c.mode << "\n" << out.text;
        EXPECT_NE(std::string::npos, out.text.find("belongs to host")) << out.text;
        EXPECT_NE(std::string::npos, out.text.find("not to '127.0.0.2'")) << out.text;
        EXPECT_EQ(c.file, ReadFile(lullhost.ListFile())) << c.mode;
        EXPECT_FALSE(Exists(marker)) << c.mode;
    }
    EXPECT_TRUE(host.Log(true).empty());
    EXPECT_EQ("Suspended", host.VmState("1"));
    EXPECT_EQ("Powered on", host.VmState("2"));
    EXPECT_EQ("on", host.Maintenance());
}

// A file without a host (written by hand) is this host's. A run that changed nothing on the host
// (its login failed) leaves it byte for byte; the next run resumes the marked VM.
TEST_F(EndToEndTest, HandWrittenListFileIsThisHostsAndKeptWhenNothingChanged) {
    SimHost host(27);
    host.Ctl("init --prompt current --maintenance 1:suspended:web01 2:on:db01");
    LullhostRunner lullhost;
    const std::string file = "<?xml version=\"1.0\"?>\n<!-- by hand -->\n"
                             "<esxiserver Reboot=\"TRUE\">\n  <vms>\n"
                             "    <virtualmachineserver id=\"1\" rebootstatus=\"to reboot\"/>\n"
                             "  </vms>\n</esxiserver>\n";
    std::ofstream(lullhost.ListFile()) << file;

    Output out = lullhost.Run(host, "reboot_vms", "", "not-the-password");
    EXPECT_EQ(6, out.code) << out.text;
    EXPECT_EQ(file, ReadFile(lullhost.ListFile()));

    out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ("Powered on", host.VmState("1"));
    EXPECT_EQ("off", host.Maintenance());
    EXPECT_NE(std::string::npos, ReadFile(lullhost.ListFile()).find("host=\"127.0.0.2\""));
}

// Nothing listens at the address: 3.
TEST_F(EndToEndTest, NoServerListeningEndsWith3) {
    SimHost host(28);
    host.Ctl("init --prompt classic 1:on:web01");
    LullhostRunner lullhost;
    Output out = lullhost.Run(host, "account_check", "-host 127.0.0.254");
    EXPECT_EQ(3, out.code) << out.text;
}

// The disk fills while suspend_vms runs: the save before the next change fails and the run stops
// there (2). The VM already suspended is on record, and reboot_vms brings it back.
TEST_F(EndToEndTest, FullDiskStopsSuspendBeforeTheNextChange) {
    SimHost host(29);
    host.Ctl("init --prompt classic 1:on:web01 2:on:db01");
    host.Ctl("vm 1 suspend_delay=4");
    LullhostRunner lullhost;
    SmallTmpfs disk(lullhost.Dir() + "/disk");
    ASSERT_TRUE(disk.Mounted());
    const std::string listfile = " ListFile=" + lullhost.Dir() + "/disk/vms.xml";

    pid_t pid = lullhost.Start(host, "suspend_vms", listfile);
    ASSERT_GT(pid, 0);
    const bool sent = AwaitLogLine(host, "vim-cmd vmsvc/power.suspend 1", 60);
    disk.Fill();
    const int code = WaitExit(pid, 60);
    ASSERT_TRUE(sent);
    EXPECT_EQ(2, code) << lullhost.StartedOutput();
    EXPECT_EQ("Suspended", host.VmState("1"));
    EXPECT_EQ("Powered on", host.VmState("2"));
    EXPECT_EQ("off", host.Maintenance());
    for (const std::string& line : host.Log())
        EXPECT_TRUE(line != "vim-cmd vmsvc/power.suspend 2" &&
                    line != "vim-cmd hostsvc/maintenance_mode_enter")
            << line;

    disk.Free();
    Output out = lullhost.Run(host, "reboot_vms", listfile);
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ("Powered on", host.VmState("1"));
}

// Killed outright right after its first suspend, suspend_vms leaves a list file with which
// reboot_vms brings that VM back.
TEST_F(EndToEndTest, KilledSuspendLeavesARecordThatResumes) {
    SimHost host(30);
    host.Ctl("init --prompt current 1:on:web01 2:on:db01");
    host.Ctl("vm 2 suspend_delay=4");
    LullhostRunner lullhost;

    pid_t pid = lullhost.Start(host, "suspend_vms");
    ASSERT_GT(pid, 0);
    const bool second = AwaitLogLine(host, "vim-cmd vmsvc/power.suspend 2", 60);
    kill(pid, SIGKILL);
    WaitExit(pid, 30);
    ASSERT_TRUE(second);
    ASSERT_TRUE(AwaitLoggedOut(host, 30));
    const std::string file = ReadFile(lullhost.ListFile());
    EXPECT_NE(std::string::npos, file.find("id=\"1\" name=\"web01\" rebootstatus=\"to reboot\""))
        << file;

    Output out = lullhost.Run(host, "reboot_vms");
    EXPECT_EQ(0, out.code) << out.text;
    EXPECT_EQ("Powered on", host.VmState("1"));
}

// A list file that cannot be rewritten (a read-only file system) ends reboot_vms with 2 before
// anything changes on the host.
TEST_F(EndToEndTest, RebootWithReadOnlyListFileEndsWith2) {
    SimHost host(31);
    host.Ctl("init --prompt classic --maintenance 1:suspended:web01");
    LullhostRunner lullhost;
    SmallTmpfs disk(lullhost.Dir() + "/disk");
    ASSERT_TRUE(disk.Mounted());
    const std::string path = lullhost.Dir() + "/disk/vms.xml";
    const std::string file = ListFileOf("127.0.0.2");
    std::ofstream(path) << file;
    ASSERT_TRUE(disk.MakeReadOnly());

    Output out = lullhost.Run(host, "reboot_vms", "ListFile=" + path);
    EXPECT_EQ(2, out.code) << out.text;
    EXPECT_EQ(file, ReadFile(path));
    EXPECT_EQ("Suspended", host.VmState("1"));
    EXPECT_EQ("on", host.Maintenance());
}

namespace {

// The sshds with OpenSSH's own limit of waiting logins, and with a limit of one.
const char* const DEFAULT_SSHD = "127.0.0.4";
const char* const STRICT_SSHD = "127.0.0.5";

// The fingerprint of a loopback sshd's key as an operator reads it on the host:
// "256 SHA256:... comment (ED25519)".
std::string SshdFingerprint(const std::string& stateDir) {
    std::istringstream in(Shell("ssh-keygen -lf " + Quote(stateDir + "/host_key.pub")).text);
    std::string bits, fingerprint;
    in >> bits >> fingerprint;
    return fingerprint;
}

// The lines of the host's log that change a VM or the maintenance mode.
std::vector<std::string> Changes(const SimHost& host) {
    std::vector<std::string> changes;
    for (const std::string& line : host.Log())
        for (const char* word : {"power.suspend", "power.on", "maintenance_mode_e"})
            if (line.find(word) != std::string::npos)
                changes.push_back(line);
    return changes;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// -hostkey pins the key the client accepts: the right one (also among others) logs in; a wrong
// one ends the run with 6 before any command reaches the host and says how to read the real
// fingerprint. Without it a key seen for the first time is taken, with a notice that shows it.
TEST_F(EndToEndTest, HostKeyIsVerifiedWhenPinned) {
    SimHost host(34);
    host.Ctl("init --prompt classic 1:on:web01");
    LullhostRunner lullhost;
    const std::string right = SshdFingerprint("/run/zeb-test-sshd");
    ASSERT_EQ(0u, right.find("SHA256:")) << right;
    const std::string wrong = "SHA256:" + std::string(43, 'A');
    const std::string firstSight = "host key " + right + " seen for the first time";
    const struct {
        std::string options;
        int code;
        bool noticed;
    } cases[] = {{"", 0, true},
                 {"-hostkey " + right, 0, false},
                 {"-hostkey " + wrong + " -hostkey " + right, 0, false},
                 {"-hostkey " + wrong, 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        host.Ctl("clear-log");
        Output out = lullhost.Run(host, "check_maintenance_mode", c.options);
        EXPECT_EQ(c.code == 0 ? 13 : c.code, out.code) << out.text;
        EXPECT_EQ(c.noticed, Has(out.text, firstSight)) << out.text;
        EXPECT_EQ(c.code == 6, Has(out.text, "ssh-keygen -lf /etc/ssh/ssh_host_")) << out.text;
        EXPECT_EQ(c.code == 6, host.Log(true).empty());
    }

    // A wrong key changes nothing on the host.
    Output out = lullhost.Run(host, "suspend_vms", "-hostkey " + wrong);
    EXPECT_EQ(6, out.code) << out.text;
    EXPECT_EQ("Powered on", host.VmState("1"));

    // A fingerprint that could smuggle another option onto the client's command line is refused.
    out = lullhost.Run(host, "account_check", "-hostkey 'SHA256:x -proxycmd sh'");
    EXPECT_EQ(1, out.code) << out.text;
}

namespace {

// With -keepgoing a VM stuck suspending no longer costs the others their suspend: they are
// suspended and marked, the stuck one is marked with its code, maintenance mode is not entered,
// and the run ends with the stuck VM's 15. reboot_vms -keepgoing then powers on every VM it can,
// past one that refuses, and records that one's code.
void RunKeepGoingPastFailures(int account, const std::string& options) {
    SimHost host(account);
    host.Ctl("init --prompt current 1:on:web01 2:on:stuck 3:on:db01 4:on:app01 5:off:archive");
    host.Ctl("vm 2 suspend_fault=hang");
    host.Ctl("host hang_interval=5 hang_limit=30");
    LullhostRunner lullhost;

    Output out = lullhost.Run(host, "suspend_vms", "-keepgoing " + options);
    ASSERT_EQ(15, out.code) << out.text;
    std::string file = ReadFile(lullhost.ListFile());
    EXPECT_TRUE(Has(file, "maintenancemode=\"false\" reboot=\"false\"")) << file;
    EXPECT_TRUE(Has(file, "<virtualmachineserver error=\"15\" id=\"2\" name=\"stuck\" "
                          "rebootstatus=\"to reboot\" status=\"Powered on\""))
        << file;
    for (const char* vm : {"1\" name=\"web01", "3\" name=\"db01", "4\" name=\"app01"})
        EXPECT_TRUE(Has(file, std::string("<virtualmachineserver id=\"") + vm +
                                  "\" rebootstatus=\"to reboot\" status=\"Suspended\""))
            << vm << "\n"
            << file;
    for (const char* id : {"1", "3", "4"})
        EXPECT_EQ("Suspended", host.VmState(id)) << id;
    EXPECT_EQ("Powered off", host.VmState("5"));
    EXPECT_EQ("off", host.Maintenance());
    for (const std::string& line : host.Log())
        EXPECT_NE("vim-cmd hostsvc/maintenance_mode_enter", line);

    host.Ctl("vm 2 suspend_fault=''");
    host.Ctl("vm 3 poweron_fault=invalid");
    out = lullhost.Run(host, "reboot_vms", "-keepgoing " + options);
    EXPECT_EQ(11, out.code) << out.text;
    for (const char* id : {"1", "2", "4"})
        EXPECT_EQ("Powered on", host.VmState(id)) << id;
    EXPECT_EQ("Suspended", host.VmState("3"));
    file = ReadFile(lullhost.ListFile());
    EXPECT_TRUE(Has(file, "<virtualmachineserver error=\"11\" id=\"3\" name=\"db01\" "
                          "rebootstatus=\"to reboot\""))
        << file;
    // The outcome of the earlier suspend is replaced by this run's.
    EXPECT_EQ(std::string::npos, file.find("error=\"", file.find("error=\"") + 1)) << file;
}

} // namespace

TEST_F(EndToEndTest, KeepGoingPastFailuresOneByOne) {
    RunKeepGoingPastFailures(35, "");
}
TEST_F(EndToEndTest, KeepGoingPastFailuresInParallel) {
    RunKeepGoingPastFailures(36, "-parallel 2");
}

// -dryrun logs in, reads the VMs and prints the plan of suspend_vms and of reboot_vms, while the
// host, the list file and its folder stay exactly as they were; a list file that could not be
// written makes it fail as the run would.
TEST_F(EndToEndTest, DryRunPrintsThePlanAndChangesNothing) {
    SimHost host(37);
    host.Ctl("init --prompt classic 1:on:web01 2:suspended:db01 3:off:archive 4:on:app01");
    LullhostRunner lullhost;
    // The folder's entries (its time stamps change with every run's fresh HOME).
    const auto folder = [&] { return Shell("ls -A " + Quote(lullhost.Dir())).text; };

    std::string state = host.Ctl("show");
    Output out = lullhost.Run(host, "suspend_vms", "-dryrun");
    EXPECT_EQ(0, out.code) << out.text;
    for (const char* line : {"dry run: VM 2 db01: Suspended", "dry run: would suspend VM 1 web01",
                             "dry run: would suspend VM 4 app01",
                             "dry run: 2 VMs would be suspended, then the host would enter "
                             "maintenance mode"})
        EXPECT_TRUE(Has(out.text, line)) << line << "\n" << out.text;
    EXPECT_FALSE(Has(out.text, "would suspend VM 2")) << out.text;
    EXPECT_EQ(state, host.Ctl("show"));
    EXPECT_TRUE(Changes(host).empty());
    // Only what the runner made: the client's link and HOME.
    EXPECT_EQ("home\nplink\n", folder());

    out = lullhost.Run(host, "suspend_vms");
    ASSERT_EQ(0, out.code) << out.text;
    const std::string file = ReadFile(lullhost.ListFile());
    host.Ctl("clear-log");
    state = host.Ctl("show");
    const std::string before = folder();
    out = lullhost.Run(host, "reboot_vms", "-dryrun");
    EXPECT_EQ(0, out.code) << out.text;
    for (const char* line : {"dry run: would leave maintenance mode",
                             "dry run: would power on VM 1 web01 (now: Suspended)",
                             "dry run: would power on VM 4 app01 (now: Suspended)",
                             "dry run: 2 VMs would be powered on"})
        EXPECT_TRUE(Has(out.text, line)) << line << "\n" << out.text;
    EXPECT_EQ(state, host.Ctl("show"));
    EXPECT_TRUE(Changes(host).empty());
    EXPECT_EQ(file, ReadFile(lullhost.ListFile()));
    EXPECT_EQ(before, folder());

    out = lullhost.Run(host, "suspend_vms", "-dryrun ListFile=/nonexistent/esxi_vms.xml");
    EXPECT_EQ(2, out.code) << out.text;
}

namespace {

// suspend_vms with one login per VM, all VMs running.
void SuspendManyInParallel(const SimHost& host, int count, const std::string& options,
                           Output& out) {
    std::string vms;
    for (int id = 1; id <= count; ++id)
        vms += " " + std::to_string(id) + ":on:vm" + std::to_string(id);
    host.Ctl("init --prompt current" + vms);
    LullhostRunner lullhost;
    out = lullhost.Run(host, "suspend_vms", options);
    EXPECT_EQ(0, out.code) << out.text;
    for (int id = 1; id <= count; ++id)
        EXPECT_EQ("Suspended", host.VmState(std::to_string(id))) << id;
    EXPECT_EQ("on", host.Maintenance());
}

} // namespace

// An sshd as installed (OpenSSH drops logins at random once 10 wait) takes twenty at once.
TEST_F(EndToEndTest, TwentyLoginsPassTheDefaultLoginLimit) {
    Output out;
    SuspendManyInParallel(SimHost(38, DEFAULT_SSHD), 20, "-parallel 20", out);
}

// An sshd that drops every login beyond the first one waiting: the dropped logins are tried
// again, and logins that never succeed leave their VMs to the others.
TEST_F(EndToEndTest, DroppedLoginsAreTriedAgain) {
    Output out;
    SuspendManyInParallel(SimHost(39, STRICT_SSHD), 8, "-fast -parallel 8", out);
    EXPECT_TRUE(Has(out.text, "logins refused by the host, tried again")) << out.text;
}
