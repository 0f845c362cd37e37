// The VM list file: what suspend_vms writes and reboot_vms reads back.
#include "SshServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// Reads the file in binary mode, so the byte-for-byte comparisons see the exact line ends that
// Save wrote, with no text-mode translation.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode hands Load exactly these bytes on every platform. The temporary stream is flushed
// and closed at the end of the statement, before the test goes on to read.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class ListFileTest : public testing::Test {
protected:
    void SetUp() override {
        // A fresh folder of its own, also on Windows.
        std::random_device random;
        // Tries at most 100 random names and stops at the first one created. create_directory
        // returns false for a name that already exists, so a folder left by another run is never
        // taken over.
        for (int attempt = 0; attempt < 100 && m_dir.empty(); ++attempt) {
            const std::filesystem::path dir =
                std::filesystem::temp_directory_path() /
                ("lullhost-listfile-" + std::to_string(random()) + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(dir, ec))
                m_dir = dir.string();
        }
        // An ASSERT in SetUp ends the test before its body runs, so no test writes to a path built
        // from an empty folder name.
        ASSERT_FALSE(m_dir.empty());
        m_path = (std::filesystem::path(m_dir) / "esxi_vms.xml").string();
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing if removal fails. A failure there
        // leaves only a stray temporary folder behind.
        std::filesystem::remove_all(m_dir, ec);
    }

    // Returns the child at a position in GetVMs order. The index must be below the child count,
    // and the child must really be a VirtualMachineServer: otherwise the cast yields null, which
    // the callers dereference.
    static SshSrv::VirtualMachineServer* Vm(SshSrv::ESXiServer& host, std::size_t index) {
        auto it = host.GetVMs().begin();
        std::advance(it, index);
        return dynamic_cast<SshSrv::VirtualMachineServer*>(*it);
    }

    std::string m_dir;
    std::string m_path;
};

} // namespace

// Pins the whole file. Attributes appear in alphabetical order. Empty values (VM 3's name, the
// missing reboot statuses) are left out. The host's timeout, set before the children are added,
// shows on every VM. & and " become entities. Neither the user nor the password is written.
TEST_F(ListFileTest, WritesTheHostAndItsVmsByteForByte) {
    SshSrv::ESXiServer host("10.0.0.5", "root", "s3cret-pwd");
    host.SetTimeout(120);
    Env::String ids[] = {"1", "2", "3"};
    Env::String names[] = {"web01", "db&\"main\"", ""};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(SSH_SUCCESS, host.AddChild(ids[i], names[i]));
    Vm(host, 0)->SetStatus("Suspended");
    Vm(host, 0)->SetRebootStatus("to reboot");
    Vm(host, 1)->SetStatus("Powered off");
    host.SetMaintenanceMode(true);
    host.SetReboot(true);
    ASSERT_TRUE(host.Save(m_path));

    EXPECT_EQ("<?xml version=\"1.0\"?>\n"
              "<esxiserver host=\"10.0.0.5\" maintenancemode=\"true\" reboot=\"true\"><vms>"
              "<virtualmachineserver id=\"1\" name=\"web01\" rebootstatus=\"to reboot\" "
              "status=\"Suspended\" timeout=\"120\"></virtualmachineserver>"
              "<virtualmachineserver id=\"2\" name=\"db&amp;&quot;main&quot;\" "
              "status=\"Powered off\" timeout=\"120\"></virtualmachineserver>"
              "<virtualmachineserver id=\"3\" timeout=\"120\"></virtualmachineserver>"
              "</vms></esxiserver>\n",
              ReadFile(m_path));
}

// False flags are written as "false" rather than left out. An empty list still gets its vms
// element, and reading that back must succeed with no children.
TEST_F(ListFileTest, EmptyHostWritesAnEmptyListAndReadsBackEmpty) {
    SshSrv::ESXiServer host("h", "u", "p");
    ASSERT_TRUE(host.Save(m_path));
    EXPECT_EQ("<?xml version=\"1.0\"?>\n<esxiserver host=\"h\" maintenancemode=\"false\" "
              "reboot=\"false\"><vms></vms></esxiserver>\n",
              ReadFile(m_path));
    SshSrv::ESXiServer back("h", "u", "p");
    ASSERT_TRUE(back.Load(m_path));
    EXPECT_TRUE(back.GetVMs().empty());
}

TEST_F(ListFileTest, ReadsAnyLetterCaseAndKeepsWhatTheFileLacks) {
    WriteFile(m_path, "<?xml version=\"1.0\"?>\n"
                      "<ESXiServer MaintenanceMode=\"FALSE\" REBOOT=\"TRUE\" extra=\"x\"><VMs>"
                      "<VirtualMachineServer ID=\"4\" Name=\"db&amp;&quot;main&quot;\" "
                      "RebootStatus=\"to reboot\" Status=\"Suspended\"/>"
                      "<virtualmachineserver id=\"5\" timeout=\"abc\"/>"
                      "</VMs><unknown/></ESXiServer>\n");
    SshSrv::ESXiServer host("from-command-line", "u", "p");
    ASSERT_TRUE(host.Load(m_path));
    // The file has no host attribute, so the name given to the constructor stays.
    EXPECT_EQ("from-command-line", host.GetHost());
    EXPECT_TRUE(host.GetReboot());
    EXPECT_FALSE(host.GetMaintenanceMode());
    ASSERT_EQ(2u, host.GetVMs().size());
    EXPECT_EQ("4", Vm(host, 0)->GetId());
    EXPECT_EQ("db&\"main\"", Vm(host, 0)->GetName());
    EXPECT_EQ("to reboot", Vm(host, 0)->GetRebootStatus());
    EXPECT_EQ("Suspended", Vm(host, 0)->GetStatus());
    // Neither VM gives a usable timeout, so both get the default of 300.
    EXPECT_EQ(300, Vm(host, 0)->GetTimeout());
    EXPECT_EQ(300, Vm(host, 1)->GetTimeout()); // no digits: no usable timeout

    // Writing what was read gives the same attributes again, password never.
    ASSERT_TRUE(host.Save(m_path));
    const std::string again = ReadFile(m_path);
    EXPECT_NE(std::string::npos, again.find("<esxiserver host=\"from-command-line\" "
                                            "maintenancemode=\"false\" reboot=\"true\"><vms>"));
    // If the password were written, it would appear as the quoted value "p". No attribute of this
    // file otherwise has that value, so the absence of the text proves the password is left out.
    EXPECT_EQ(std::string::npos, again.find("\"p\""));
    EXPECT_NE(std::string::npos, again.find("<virtualmachineserver id=\"4\" "
                                            "name=\"db&amp;&quot;main&quot;\" "
                                            "rebootstatus=\"to reboot\" status=\"Suspended\" "
                                            "timeout=\"300\"></virtualmachineserver>"));
}

// A timeout that would abandon a VM command at once, or that does not fit, is damaged: the
// default serves instead.
TEST_F(ListFileTest, UnusableTimeoutsTakeTheDefault) {
    // Each row pairs a timeout text with the seconds Load must produce. 45 passes through. Zero,
    // negatives, text without digits and values too large for an int all fall back to 300.
    const struct {
        const char* text;
        int seconds;
    } rows[] = {{"45", 45},   {"0", 300},           {"-5", 300},
                {"abc", 300}, {"99999999999", 300}, {"-99999999999", 300}};
    for (const auto& row : rows) {
        // The root has no host or flags, so the timeout is the only thing that varies between
        // rows.
        WriteFile(m_path, std::string("<?xml version=\"1.0\"?>\n<esxiserver><vms>"
                                      "<virtualmachineserver id=\"1\" timeout=\"") +
                              row.text + "\"/></vms></esxiserver>\n");
        SshSrv::ESXiServer host("h", "u", "p");
        ASSERT_TRUE(host.Load(m_path)) << row.text;
        ASSERT_EQ(1u, host.GetVMs().size());
        EXPECT_EQ(row.seconds, Vm(host, 0)->GetTimeout()) << row.text;
    }
}

// Another XML file is no list file: reading it fails instead of giving an empty host.
TEST_F(ListFileTest, OtherRootElementIsRefused) {
    // The children have the same shape as a list file, so only the root element's name can make
    // Load return false.
    WriteFile(m_path, "<?xml version=\"1.0\"?>\n<config host=\"x\"><vms/></config>\n");
    SshSrv::ESXiServer host("h", "u", "p");
    EXPECT_FALSE(host.Load(m_path));
}

// The marks of an earlier run stay where the VM is still suspended, and "reboot" while the host
// is still in maintenance mode.
TEST_F(ListFileTest, CarryOverMarksOfVmsStillSuspended) {
    WriteFile(m_path, "<?xml version=\"1.0\"?>\n<esxiserver maintenancemode=\"true\" "
                      "reboot=\"true\"><vms>"
                      "<virtualmachineserver id=\"1\" rebootstatus=\"to reboot\"/>"
                      "<virtualmachineserver id=\"2\" rebootstatus=\"to reboot\"/>"
                      "<virtualmachineserver id=\"3\"/>"
                      "<virtualmachineserver id=\"4\" rebootstatus=\"to reboot\"/>"
                      "<virtualmachineserver id=\"5\" rebootstatus=\"to reboot\"/>"
                      "</vms></esxiserver>\n");
    // Built with no connection data: Load alone fills everything CarryOverMarks reads from the
    // earlier run.
    SshSrv::ESXiServer earlier;
    ASSERT_TRUE(earlier.Load(m_path));

    // The reboot flag must follow the new host's maintenance mode (true only while it is still in
    // maintenance), whatever the earlier file said.
    for (bool inMaintenance : {true, false}) {
        SshSrv::ESXiServer now("h", "u", "p");
        now.SetMaintenanceMode(inMaintenance);
        // VM 4's state was not read (an interrupted run); VM 5 is gone from the host.
        const char* vms[][2] = {
            {"1", "Suspended"}, {"2", "Powered on"}, {"3", "Suspended"}, {"4", ""}};
        for (auto& vm : vms) {
            Env::String id = vm[0], name = "vm";
            // The test takes the newly added VM to be the last one in GetVMs order and sets its
            // status through index size - 1.
            now.AddChild(id, name);
            Vm(now, now.GetVMs().size() - 1)->SetStatus(vm[1]);
        }
        // Expected by id. VM 1 is still suspended and keeps its mark. VM 2 runs again and loses
        // it. VM 3 never had one. VM 4's status is empty and it keeps its mark. VM 5 exists only
        // in the earlier file and is not added back, which leaves the count at 4.
        now.CarryOverMarks(earlier);
        EXPECT_EQ("to reboot", Vm(now, 0)->GetRebootStatus());
        EXPECT_EQ("", Vm(now, 1)->GetRebootStatus()); // running again: nothing to resume
        EXPECT_EQ("", Vm(now, 2)->GetRebootStatus()); // never marked
        EXPECT_EQ("to reboot", Vm(now, 3)->GetRebootStatus());
        EXPECT_EQ(4u, now.GetVMs().size());
        EXPECT_EQ(inMaintenance, now.GetReboot());
    }
}
