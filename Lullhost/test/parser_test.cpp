// Command texts and answer parsing, driven by tables of host answers.
#include "ESXiCliParser.h"
#include "SshServer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

using SshSrv::ESXiCliParser;
using SshSrv::ESXiCommand;

namespace {

// Records what the parser hands back to the object that sent the command.
class RecordingOwner : public SshSrv::SshServer {
public:
    // Each VM row of a listing arrives here as one AddChild call. Recording the calls in order
    // lets tests compare the exact sequence of ids and names. The call never refuses a row.
    SshCodes AddChild(Env::String& id, Env::String& name) override {
        children.emplace_back(id, name);
        return SSH_SUCCESS;
    }
    std::vector<std::pair<std::string, std::string>> children;
};

// Splits like the base parser and keeps every line it is handed.
class LineRecorder : public SshSrv::CliParser {
public:
    // Lines are counted from 1 as they arrive. Returning a failure when the count reaches stopAt
    // lets a test check where splitting stops. With stopAt left at 0 the count never matches, so
    // every line succeeds.
    SshCodes ParseLine(const char* line) override {
        lines.emplace_back(line);
        return lines.size() == stopAt ? SSH_CLI_CMD_FAILED_ERR : SSH_SUCCESS;
    }
    // No text counts as an error, so only ParseLine decides what ParseLines returns.
    bool HasError(const char*) const override { return false; }
    std::vector<std::string> lines;
    std::size_t stopAt = 0;
};

// The two prompt forms an answer can end with: the short one and the bracketed user@host form.
// Both must count as the end of a command's output.
const char* const CLASSIC = "~ # ";
const char* const CURRENT = "[root@esx01:~] ";

} // namespace

// Each text ends in "\n", so writing it to the shell runs it at once. Where an id is given, it
// follows the verb after one space.
TEST(EsxiCommandTest, TextsEndWithALineEnd) {
    const Env::String id("42");
    EXPECT_EQ("vim-cmd\n", GET_ESXI_COMMAND(ESX_CMD_SHOW_COMMANDS));
    EXPECT_EQ("vim-cmd vmsvc/getallvms\n", GET_ESXI_COMMAND(ESX_CMD_GET_ALLVMS));
    EXPECT_EQ("vim-cmd vmsvc/power.getstate 42\n", GET_ESXI_COMMAND(ESX_CMD_GET_VMSTATUS, id));
    EXPECT_EQ("vim-cmd vmsvc/power.suspend 42\n", GET_ESXI_COMMAND(ESX_CMD_SUSPEND_VM, id));
    EXPECT_EQ("vim-cmd vmsvc/power.on 42\n", GET_ESXI_COMMAND(ESX_CMD_POWERON_VM, id));
    EXPECT_EQ("vim-cmd vmsvc/power.off 42\n", GET_ESXI_COMMAND(ESX_CMD_POWEROFF_VM, id));
    // The grep leaves only the inMaintenanceMode line of the host summary, which is the line the
    // maintenance answers below contain.
    EXPECT_EQ("vim-cmd hostsvc/hostsummary | grep inMaintenanceMode\n",
              GET_ESXI_COMMAND(ESX_CMD_GET_MAINTENANCE));
    EXPECT_EQ("vim-cmd hostsvc/maintenance_mode_enter\n",
              GET_ESXI_COMMAND(ESX_CMD_ENTER_MAINTENANCE));
    EXPECT_EQ("vim-cmd hostsvc/maintenance_mode_exit\n",
              GET_ESXI_COMMAND(ESX_CMD_EXIT_MAINTENANCE));
}

// Command texts are capped at 127 characters. "vim-cmd vmsvc/power.suspend " is 28 characters, so
// with 200 digits and "\n" the text would be 229. The cut keeps the first 127 and loses the line
// end.
TEST(EsxiCommandTest, LongIdentifierIsCutAt127Characters) {
    const Env::String id(std::string(200, '7'));
    const Env::String text = GET_ESXI_COMMAND(ESX_CMD_SUSPEND_VM, id);
    ASSERT_EQ(127u, text.size());
    EXPECT_EQ(0u, text.find("vim-cmd vmsvc/power.suspend 777"));
    EXPECT_EQ('7', text.back()); // the line end went with the cut

    // One character shorter: exactly fits, line end included.
    const std::string prefix = "vim-cmd vmsvc/power.on ";
    // The prefix is 23 characters, so 127 - 23 - 1 = 103 digits plus "\n" come to exactly 127. The
    // newline survives at the limit.
    const Env::String fits(std::string(127 - prefix.size() - 1, '1'));
    EXPECT_EQ('\n', GET_ESXI_COMMAND(ESX_CMD_POWERON_VM, fits).back());
}

// One row of the result table: a label, the command number the answer belongs to, the raw host
// answer and the code Parse must return.
struct ParseCase {
    std::string what;
    int command;
    std::string response;
    SshCodes expected;
};

// gtest finds this overload through argument-dependent lookup and prints the label for a failing
// case instead of a byte dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.what;
}

class ParseResultTest : public testing::TestWithParam<ParseCase> {};

// A fresh parser and owner for each case, so nothing left from one answer can sway the next.
TEST_P(ParseResultTest, Result) {
    const ParseCase& c = GetParam();
    ESXiCliParser parser;
    RecordingOwner owner;
    EXPECT_EQ(c.expected, parser.Parse(c.response.c_str(), c.command, &owner)) << c.what;
}

const std::string PROMPTS[] = {CLASSIC, CURRENT};

std::vector<ParseCase> ResultCases() {
    // A progress line without a prompt means the command is still running
    // (SSH_PARSER_IN_PROGRESS). A prompt without a progress line is success, and an empty answer
    // fails. A progress line of another action fails. For the maintenance query, true gives
    // success and false gives SSH_VERIFY_ERR, while a missing or unset value fails. Host names in
    // the prompt that look like the flag values must not change this. The state answer succeeds
    // without any prompt.
    std::vector<ParseCase> cases = {
        {"command list", ESXiCommand::ESX_CMD_SHOW_COMMANDS,
         "Commands available under /:\r\nhbrsvc/  vmsvc/\r\n~ # ", SSH_SUCCESS},
        {"shell without vim-cmd", ESXiCommand::ESX_CMD_SHOW_COMMANDS,
         "-sh: vim-cmd: not found\r\n~ # ", SSH_CLI_CMD_FAILED_ERR},
        {"other answer to the command list", ESXiCommand::ESX_CMD_SHOW_COMMANDS,
         "Usage: vim-cmd\r\n~ # ", SSH_CLI_CMD_FAILED_ERR},
        {"suspend, progress and prompt", ESXiCommand::ESX_CMD_SUSPEND_VM, "Suspending VM:\r\n~ # ",
         SSH_SUCCESS},
        {"suspend, progress only", ESXiCommand::ESX_CMD_SUSPEND_VM,
         "Suspending VM:", SSH_PARSER_IN_PROGRESS},
        {"suspend, prompt only", ESXiCommand::ESX_CMD_SUSPEND_VM, "~ # ", SSH_SUCCESS},
        {"suspend, neither", ESXiCommand::ESX_CMD_SUSPEND_VM, "", SSH_CLI_CMD_FAILED_ERR},
        {"suspend, current prompt", ESXiCommand::ESX_CMD_SUSPEND_VM,
         "Suspending VM:\r\n[root@esx01:~] ", SSH_SUCCESS},
        {"suspend, another progress text", ESXiCommand::ESX_CMD_SUSPEND_VM,
         "Powering on VM:", SSH_CLI_CMD_FAILED_ERR},
        {"power on, progress only", ESXiCommand::ESX_CMD_POWERON_VM,
         "Powering on VM:", SSH_PARSER_IN_PROGRESS},
        {"power on, current prompt", ESXiCommand::ESX_CMD_POWERON_VM,
         "Powering on VM:\r\n[admin@host-2.lab:~] ", SSH_SUCCESS},
        {"power on, suspend text", ESXiCommand::ESX_CMD_POWERON_VM,
         "Suspending VM:", SSH_CLI_CMD_FAILED_ERR},
        {"power off, progress only", ESXiCommand::ESX_CMD_POWEROFF_VM,
         "Powering off VM:", SSH_PARSER_IN_PROGRESS},
        {"power off, classic prompt", ESXiCommand::ESX_CMD_POWEROFF_VM, "Powering off VM:\r\n~ # ",
         SSH_SUCCESS},
        {"maintenance on", ESXiCommand::ESX_CMD_GET_MAINTENANCE,
         "      inMaintenanceMode = true,\r\n~ # ", SSH_SUCCESS},
        {"maintenance off", ESXiCommand::ESX_CMD_GET_MAINTENANCE,
         "      inMaintenanceMode = false,\r\n~ # ", SSH_VERIFY_ERR},
        {"maintenance, empty answer", ESXiCommand::ESX_CMD_GET_MAINTENANCE, "",
         SSH_CLI_CMD_FAILED_ERR},
        {"maintenance, no flag", ESXiCommand::ESX_CMD_GET_MAINTENANCE, "true\r\n~ # ",
         SSH_CLI_CMD_FAILED_ERR},
        {"maintenance, flag without value", ESXiCommand::ESX_CMD_GET_MAINTENANCE,
         "inMaintenanceMode = <unset>,\r\n~ # ", SSH_CLI_CMD_FAILED_ERR},
        {"maintenance off, host named like a flag", ESXiCommand::ESX_CMD_GET_MAINTENANCE,
         "      inMaintenanceMode = false,\r\n[root@truenas:~] ", SSH_VERIFY_ERR},
        {"maintenance on, host named like a flag", ESXiCommand::ESX_CMD_GET_MAINTENANCE,
         "      inMaintenanceMode = true,\r\n[root@falsehood:~] ", SSH_SUCCESS},
        {"listing", ESXiCommand::ESX_CMD_GET_ALLVMS, "Vmid Name File\r\n1 a [ds] a/a.vmx\r\n~ # ",
         SSH_SUCCESS},
        {"state", ESXiCommand::ESX_CMD_GET_VMSTATUS, "Retrieved runtime info\r\nPowered on\r\n",
         SSH_SUCCESS},
    };
    // Failures as the host's releases print them end the command with 11, with or without the
    // prompt after them and whatever progress line came before.
    const std::string esxi9PowerOnFailed = // verbatim, a current release
        "Powering on VM:\n"
        "Power on failed: (vim.fault.GenericVmConfigFault) {\n"
        "   faultCause = (vmodl.MethodFault) null, \n"
        "   faultMessage = (vmodl.LocalizableMessage) [\n"
        "      (vmodl.LocalizableMessage) {\n"
        "         key = \"msg.hvuser.NoSVM\", \n"
        "         arg = <unset>, \n"
        "         message = \"This host does not support AMD-V.\"\n"
        "      }, \n"
        "      (vmodl.LocalizableMessage) {\n"
        "         key = \"msg.cpuid.legacyCPU.noVHV\", \n"
        "         arg = <unset>, \n"
        "         message = \"This host appears to be running in a virtual machine with VHV "
        "disabled. Ensure that VHV is enabled in the virtual machine configuration file.\"\n"
        "      }, \n"
        "      (vmodl.LocalizableMessage) {\n"
        "         key = \"msg.moduletable.powerOnFailed\", \n"
        "         arg = (vmodl.KeyAnyValue) [\n"
        "            (vmodl.KeyAnyValue) {\n"
        "               key = \"1\", \n"
        "               value = \"MonitorMode\"\n"
        "            }\n"
        "         ], \n"
        "         message = \"Module 'MonitorMode' power on failed.\n"
        "\"\n"
        "      }, \n"
        "      (vmodl.LocalizableMessage) {\n"
        "         key = \"msg.vmx.poweron.failed\", \n"
        "         arg = <unset>, \n"
        "         message = \"Failed to start the virtual machine.\"\n"
        "      }\n"
        "   ], \n"
        "   reason = \"This host does not support AMD-V.\"\n"
        "   msg = \"This host does not support AMD-V.\"\n"
        "}\n";
    // Another action's failure block. Fed to a power-on command below, it must still end the
    // command as failed.
    const std::string resetFailed = // verbatim
        "Reset VM:\n"
        "Reset failed: (vim.fault.InvalidPowerState) {\n"
        "   faultCause = (vmodl.MethodFault) null, \n"
        "   faultMessage = <unset>, \n"
        "   requestedState = \"poweredOn\", \n"
        "   existingState = \"poweredOff\"\n"
        "   msg = \"The attempted operation cannot be performed in the current state (Powered "
        "off).\"\n"
        "}\n";
    // An older form where the fault block follows the progress line with no "failed:" text before
    // it.
    const std::string esxi5Fault = "Suspending VM:\n(vim.fault.InvalidPowerState) {\n"
                                   "   requestedState = \"poweredOn\",\n"
                                   "   existingState = \"poweredOff\"\n"
                                   "   msg = \"The attempted operation cannot be performed in the "
                                   "current state (Powered off).\"\n}\n";
    // Each failure text is tried bare and with each prompt. So the failure has to be recognised
    // from the text itself, not by waiting for the prompt.
    for (const std::string& prompt : {std::string(), std::string(CLASSIC), std::string(CURRENT)}) {
        cases.push_back({"ESXi 9 power-on failure block" + prompt, ESXiCommand::ESX_CMD_POWERON_VM,
                         esxi9PowerOnFailed + prompt, SSH_CLI_CMD_FAILED_ERR});
        cases.push_back({"6.x suspend failure" + prompt, ESXiCommand::ESX_CMD_SUSPEND_VM,
                         "Suspending VM:\r\nSuspend failed\r\n" + prompt, SSH_CLI_CMD_FAILED_ERR});
        cases.push_back({"5.x fault block" + prompt, ESXiCommand::ESX_CMD_SUSPEND_VM,
                         esxi5Fault + prompt, SSH_CLI_CMD_FAILED_ERR});
        cases.push_back(
            {"power-off failure" + prompt, ESXiCommand::ESX_CMD_POWEROFF_VM,
             "Powering off VM:\nPower off failed: (vim.fault.TaskInProgress) {\n}\n" + prompt,
             SSH_CLI_CMD_FAILED_ERR});
        cases.push_back({"reset failure block" + prompt, ESXiCommand::ESX_CMD_POWERON_VM,
                         resetFailed + prompt, SSH_CLI_CMD_FAILED_ERR});
    }
    // The prompt here is a path under /vmfs/volumes rather than either prompt form, and the
    // progress line belongs to no power command. The fault block alone has to decide the result.
    cases.push_back({"5.x fault block, verbatim", ESXiCommand::ESX_CMD_POWERON_VM,
                     "Create: 100% done.\n(vim.fault.NotFound) {\n   dynamicType = <unset>, \n"
                     "   faultCause = (vmodl.MethodFault) null, \n   msg = \"Unable to find a VM "
                     "corresponding to \"(vim.fault.AlreadyExists)\"\", \n}\n/vmfs/volumes/"
                     "5358fbe3-d72d929e-7e65-f8bc124414ce # ",
                     SSH_CLI_CMD_FAILED_ERR});
    // Words of a failure inside a line are no failure.
    cases.push_back({"failure words inside a line", ESXiCommand::ESX_CMD_SUSPEND_VM,
                     "Suspending VM:\r\nnote: Suspend failed once\r\n~ # ", SSH_SUCCESS});

    // Every command fails on an error text, wherever it stands.
    const char* errors[] = {"Unable to find a VM corresponding to \"9\": VM not found",
                            "Invalid command 'vmsvc/power.on'", "sh: syntax error: bad pipe"};
    // Every integer from SHOW_COMMANDS to GET_MAINTENANCE is tried as a command. The answer first
    // holds lines that would each succeed for some command, so the later error line must override
    // all of them.
    for (const char* error : errors) {
        for (int command = ESXiCommand::ESX_CMD_SHOW_COMMANDS;
             command <= ESXiCommand::ESX_CMD_GET_MAINTENANCE; ++command) {
            // The first six characters of the error and the command number make each generated
            // label distinct.
            cases.push_back({"error text " + std::string(error).substr(0, 6) +
                                 " in answer to command " + std::to_string(command),
                             command,
                             std::string("Commands available\r\nSuspending VM:\r\n"
                                         "inMaintenanceMode = true,\r\n") +
                                 error + "\r\n~ # ",
                             SSH_CLI_CMD_FAILED_ERR});
        }
    }
    return cases;
}

// Every ParseCase from the table becomes its own test instance, so one failing answer does not
// hide the others.
INSTANTIATE_TEST_SUITE_P(Answers, ParseResultTest, testing::ValuesIn(ResultCases()));

// The same listing ends with each prompt form. The header line adds nothing. "web server" keeps
// its space because the name runs up to the bracketed file column. The bare "7" line has no name
// or file and adds no VM.
TEST(EsxiListingTest, VmRowsBecomeChildrenInEitherPromptStyle) {
    for (const std::string& prompt : PROMPTS) {
        ESXiCliParser parser;
        RecordingOwner owner;
        const std::string answer =
            "Vmid   Name         File                              Guest OS          Version\r\n"
            "1      web01        [datastore1] web01/web01.vmx      debian11_64Guest  vmx-19\r\n"
            "12     web server   [datastore1] web server/ws.vmx    otherGuest        vmx-14\r\n"
            "7\r\n" +
            prompt;
        ASSERT_EQ(SSH_SUCCESS,
                  parser.Parse(answer.c_str(), ESXiCommand::ESX_CMD_GET_ALLVMS, &owner));
        const std::vector<std::pair<std::string, std::string>> expected = {{"1", "web01"},
                                                                           {"12", "web server"}};
        EXPECT_EQ(expected, owner.children) << "prompt " << prompt;
    }
}

// Lines as real hosts print them in a listing: only those with an id, a name and a file column
// "[datastore] path" are VMs, and the name is all of the text before the file column.
TEST(EsxiListingTest, RealLinesAreRowsOnlyWithTheShapeOfARow) {
    const struct {
        const char* line;
        const char* id; // null: no row
        const char* name;
    } lines[] = {
        {"1      ubuntu-desktop       [HDD] ubuntu-desktop/ubuntu-desktop.vmx           "
         "ubuntu64Guest      vmx-13",
         "1", "ubuntu-desktop"},
        {"2      Jump Box              [vmStorage] Jump Box/Jump Box.vmx                           "
         "debian10_64Guest    vmx-14",
         "2", "Jump Box"},
        {"5      dummy delay          [local_datastore] dummy delay/dummy delay.vmx                "
         "otherLinuxGuest          vmx-20              ",
         "5", "dummy delay"},
        {"1424   sap-router   [datastore1 (4)] sap-router/win2k8x64.vmx   winLonghorn64Guest   "
         "vmx-07              ",
         "1424", "sap-router"},
        {"40     packer-vmware-iso   [wtgc-vmbd-01:datastore1] "
         "packer-vmware-iso/packer-vmware-iso.vmx   ubuntu64Guest   vmx-08              ",
         "40", "packer-vmware-iso"},
        {"1698   vCLS-6b723342-8292-1962-f970-0422f48bc6ea   [] "
         "/var/run/crx/infra/vCLS-6b723342-8292-1962-f970-0422f48bc6ea/"
         "vCLS-6b723342-8292-1962-f970-0422f48bc6ea.vmx   crxSys1Guest   vmx-21              ",
         "1698", "vCLS-6b723342-8292-1962-f970-0422f48bc6ea"},
        {"10     _solaris11.4cbe.50   [192.168.2.203_nvme_nfs] solaris11.4cbe/solaris11.4cbe.vmx   "
         "solaris11_64Guest        vmx-19              ",
         "10", "_solaris11.4cbe.50"},
        {"3      makemake   [datastore1] makemake/makemake.vmx   centos8_64Guest   vmx-14    Rocky "
         "linux 8",
         "3", "makemake"},
        {"5      rocky8.5   [ESXI-NFS-Share1] rocky8.5/rocky8.5.vmx   centos7_64Guest   vmx-21 ",
         "5", "rocky8.5"},
        {"3      db 01\t[datastore1] db 01/db 01.vmx\tdebian11_64Guest\tvmx-19", "3", "db 01"},
        {"8      not found   [ds] nf/nf.vmx   otherGuest   vmx-19", "8", "not found"},
        {"9      lab:~]   [ds] lab/lab.vmx   otherGuest   vmx-19", "9", "lab:~]"},
        // Not rows.
        {"Skipping invalid VM '6'", nullptr, nullptr},
        {"Vmid          Name                               File                             Guest "
         "OS"
         "       Version   Annotation",
         nullptr, nullptr},
        {"Vmid   Name   File   Guest OS   Version   Annotation", nullptr, nullptr},
        {"autostart", nullptr, nullptr},
        {"2024 moved from the old host", nullptr, nullptr},
        {"2024 moved from [the old] host", nullptr, nullptr}, // brackets, but no .vmx after them
        {"", nullptr, nullptr},
        {"7", nullptr, nullptr},
        {"12 [ds] a/a.vmx", nullptr, nullptr}, // no name
        {"[root@kuiper:~] ", nullptr, nullptr},
        {"99999999999   big   [ds] b/b.vmx   otherGuest   vmx-19", nullptr, nullptr},
    };
    // parse_vm_row fills row only when it returns true, so the fields are compared only then.
    // Among the rows above: tab separators still work, the datastore may be empty ("[]"), and
    // names that look like error texts or prompts still count as names. An id too large for an int
    // rejects the line.
    for (const auto& l : lines) {
        SshSrv::VmRow row;
        const bool isRow = SshSrv::parse_vm_row(l.line, row);
        ASSERT_EQ(l.id != nullptr, isRow) << l.line;
        if (isRow) {
            EXPECT_EQ(l.id, row.id) << l.line;
            EXPECT_EQ(l.name, row.name) << l.line;
        }
    }
}

// Whole listings of real hosts: notes before the header, rows in string order of the id,
// annotations running over later lines (empty ones, ones starting with a number) and the prompt.
TEST(EsxiListingTest, RealListingsGiveExactlyTheirVms) {
    const struct {
        const char* answer;
        std::vector<std::pair<std::string, std::string>> vms;
    } listings[] = {
        {"Skipping invalid VM '6'\n"
         "Vmid          Name                               File                             Guest "
         "OS       Version   Annotation\n"
         "1      ubuntu-desktop       [HDD] ubuntu-desktop/ubuntu-desktop.vmx           "
         "ubuntu64Guest      vmx-13\n"
         "11     ubuntu-server-1710   [HDD] ubuntu-server-1710/ubuntu-server-1710.vmx   "
         "ubuntu64Guest      vmx-13\n"
         "2      ubuntu-server        [HDD] ubuntu-server/ubuntu-server.vmx             "
         "ubuntu64Guest      vmx-13\n"
         "3      windows-7            [HDD] windows-7/windows-7.vmx                     "
         "windows7_64Guest   vmx-13\n"
         "[root@localhost:/vmfs] ",
         {{"1", "ubuntu-desktop"},
          {"11", "ubuntu-server-1710"},
          {"2", "ubuntu-server"},
          {"3", "windows-7"}}},
        {"Vmid     Name                    File                     Guest OS       Version        "
         " Annotation       \n"
         "2      xx         [datastore1] xx/xx.vmx               rhel8_64Guest     vmx-14          "
         "                 \n"
         "3      makemake   [datastore1] makemake/makemake.vmx   centos8_64Guest   vmx-14    Rocky "
         "linux 8\n"
         "autostart\n"
         "[root@kuiper:~] ",
         {{"2", "xx"}, {"3", "makemake"}}},
        {"Vmid          Name                                     File                              "
         "    Guest OS        Version   Annotation\r\n"
         "12     debian12-base-image   [dataStorage] debian12-base-image/debian12-base-image.vmx   "
         "otherLinux64Guest   vmx-14\r\n"
         "13     kb1                   [vmStorage] kb1/debian12-base-image.vmx                     "
         "otherLinux64Guest   vmx-14   Moved here.\r\n"
         "\r\n"
         "2024 moved from the old host\r\n"
         "VM not found on the backup: Invalid command history\r\n"
         "2      Jump Box              [vmStorage] Jump Box/Jump Box.vmx                           "
         "debian10_64Guest    vmx-14\r\n"
         "~ # ",
         {{"12", "debian12-base-image"}, {"13", "kb1"}, {"2", "Jump Box"}}},
        {"Vmid   Name   File   Guest OS   Version   Annotation\n[root@esxinitya:~] ", {}},
    };
    // The expected VMs keep the listing's own order ("11" before "2"), so the parser must not sort
    // them. Blank lines, annotation lines and lines holding error words after the table has
    // started add nothing and do not fail the listing. A header with no rows succeeds with no VMs.
    for (const auto& l : listings) {
        ESXiCliParser parser;
        RecordingOwner owner;
        EXPECT_EQ(SSH_SUCCESS, parser.Parse(l.answer, ESXiCommand::ESX_CMD_GET_ALLVMS, &owner))
            << l.answer;
        EXPECT_EQ(l.vms, owner.children) << l.answer;
    }
}

// The error markers fail a listing when the shell or vim-cmd prints them, not when a VM's name
// or annotation holds them.
TEST(EsxiListingTest, ErrorMarkersFailOnlyOutsideTheTable) {
    const struct {
        const char* answer;
        SshCodes result;
    } cases[] = {
        {"-sh: vim-cmd: not found\r\n~ # ", SSH_CLI_CMD_FAILED_ERR},
        {"Invalid command 'vmsvc/getallvms'\r\n[root@h:~] ", SSH_CLI_CMD_FAILED_ERR},
        {"sh: syntax error: unexpected \"|\"\r\nVmid Name File\r\n~ # ", SSH_CLI_CMD_FAILED_ERR},
        {"Vmid Name File\r\n3   not found   [ds] x/x.vmx   otherGuest   vmx-19\r\n~ # ",
         SSH_SUCCESS},
        {"Vmid Name File\r\n3   a   [ds] x/x.vmx   otherGuest   vmx-19   first\r\nsyntax error: "
         "none\r\n~ # ",
         SSH_SUCCESS},
        // A row without the header (a filtered listing) is the table's start as well.
        {"7      gen   [datastore1] gen/gen.vmx   otherLinux64Guest   vmx-13   Invalid command "
         "test\r\n~ # ",
         SSH_SUCCESS},
    };
    for (const auto& c : cases) {
        ESXiCliParser parser;
        RecordingOwner owner;
        EXPECT_EQ(c.result, parser.Parse(c.answer, ESXiCommand::ESX_CMD_GET_ALLVMS, &owner))
            << c.answer;
        // A failed listing must report no VMs, so the owner gets no partial list.
        if (c.result != SSH_SUCCESS) {
            EXPECT_TRUE(owner.children.empty()) << c.answer;
        }
    }
}

// VM ids go into command lines that the host's shell runs: only plain numbers are ids. Other
// lines of a listing (an annotation over several lines) add no VM.
TEST(EsxiListingTest, OnlyNumericIdsMakeVms) {
    ESXiCliParser parser;
    RecordingOwner owner;
    // The row with a shell-looking id and the row whose id does not fit an int are both dropped.
    // The annotation line between them is skipped. Only 42 reaches the owner, and the listing as a
    // whole still succeeds.
    EXPECT_EQ(SSH_SUCCESS, parser.Parse("Vmid Name File\r\n"
                                        "1;id>~/x evil [ds] e.vmx\r\n"
                                        "second line of an annotation\r\n"
                                        "99999999999 big [ds] b.vmx\r\n"
                                        "42 good [ds] g.vmx\r\n~ # ",
                                        ESXiCommand::ESX_CMD_GET_ALLVMS, &owner));
    const std::vector<std::pair<std::string, std::string>> expected = {{"42", "good"}};
    EXPECT_EQ(expected, owner.children);

    // is_vm_id accepts only decimal digits with no sign, spaces or other characters, up to
    // 2147483647. 2147483648, one past that, is refused, and so is the empty text.
    const struct {
        const char* id;
        bool valid;
    } ids[] = {{"0", true},   {"2147483647", true}, {"2147483648", false},
               {"", false},   {"12a", false},       {"-1", false},
               {" 1", false}, {"1;id", false},      {"1 && id", false}};
    for (const auto& row : ids)
        EXPECT_EQ(row.valid, SshSrv::is_vm_id(row.id)) << row.id;
}

// Every line that is neither the "Retrieved runtime info" header nor a prompt becomes the status,
// so the last such line wins. Only "\r\n" or "\n" ends a line, so a lone CR stays inside the
// status.
TEST(EsxiStateTest, StateLineBecomesStatus) {
    struct Case {
        std::string answer;
        std::string status;
    } cases[] = {
        {"Retrieved runtime info\r\nPowered off\r\n~ # ", "Powered off"},
        {"Retrieved runtime info\nSuspended\n[root@esx01:~] ", "Suspended"},
        {"Retrieved runtime info\r\nPowered on\r\nPowered off", "Powered off"}, // last wins
        {"Retrieved runtime info\r\n~ # ", "unchanged"},
        {"Powered on\rX\r\n", "Powered on\rX"}, // a lone CR stays in its line
    };
    for (const Case& c : cases) {
        ESXiCliParser parser;
        RecordingOwner owner;
        // Preset so that an answer which sets no status shows up as "unchanged".
        owner.SetStatus("unchanged");
        EXPECT_EQ(SSH_SUCCESS,
                  parser.Parse(c.answer.c_str(), ESXiCommand::ESX_CMD_GET_VMSTATUS, &owner));
        EXPECT_EQ(c.status, owner.GetStatus()) << c.answer;
    }
}

// ParseLines splits on "\n" and "\r\n" and drops empty lines. It hands on the last piece even
// without a line end. When a line fails, it returns that failure and passes no later line.
TEST(CliParserTest, SplitsOnLineEndsAndStopsAtTheFirstFailure) {
    LineRecorder parser;
    EXPECT_EQ(SSH_SUCCESS, parser.ParseLines("a\r\nb\n\n\r\nc\rd\ne"));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c\rd", "e"}), parser.lines);

    LineRecorder stopping;
    stopping.stopAt = 2;
    EXPECT_EQ(SSH_CLI_CMD_FAILED_ERR, stopping.ParseLines("one\ntwo\nthree\n"));
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), stopping.lines);

    LineRecorder empty;
    EXPECT_EQ(SSH_SUCCESS, empty.ParseLines("\r\n\n"));
    EXPECT_TRUE(empty.lines.empty());
}

// A line answering ENTER_MAINTENANCE is expected to give SSH_INTERNAL_ERR. The same parser still
// handles a later prompt-only answer, because the prompt is never handed on as a line.
TEST(CliParserTest, UnknownCommandLinesAreAnInternalError) {
    ESXiCliParser parser;
    RecordingOwner owner;
    EXPECT_EQ(SSH_INTERNAL_ERR,
              parser.Parse("done\r\n~ # ", ESXiCommand::ESX_CMD_ENTER_MAINTENANCE, &owner));
    // A prompt-only answer has no line to parse.
    EXPECT_EQ(SSH_SUCCESS,
              parser.Parse("[root@esx01:~] ", ESXiCommand::ESX_CMD_EXIT_MAINTENANCE, &owner));
}

// GetToken skips leading spaces and tabs, reads up to the next separator and moves pos just past
// it. " \t12\t" gives "12" with pos at 5: two separators, two digits, one tab. The "\r" ends
// "server" too. At the end it returns "" and leaves pos at the line's length, 16.
TEST(CliParserTest, TokensSkipLeadingSeparatorsAndContinueAfterTheEndingOne) {
    LineRecorder parser;
    const char* line = " \t12\tweb server\r";
    int pos = 0;
    EXPECT_EQ("12", parser.GetToken(line, pos));
    EXPECT_EQ(5, pos);
    EXPECT_EQ("web", parser.GetToken(line, pos));
    EXPECT_EQ("server", parser.GetToken(line, pos));
    EXPECT_EQ("", parser.GetToken(line, pos));
    EXPECT_EQ(static_cast<int>(std::string(line).size()), pos);
}

// A null owner is allowed. Listing and state answers still parse successfully, and their rows and
// status simply have nowhere to go.
TEST(EsxiParserTest, NoOwnerMeansNoResults) {
    ESXiCliParser parser;
    EXPECT_EQ(SSH_SUCCESS, parser.Parse("Vmid Name File\r\n1 a [ds] a/a.vmx\r\n~ # ",
                                        ESXiCommand::ESX_CMD_GET_ALLVMS, nullptr));
    EXPECT_EQ(SSH_SUCCESS,
              parser.Parse("Powered on\r\n", ESXiCommand::ESX_CMD_GET_VMSTATUS, nullptr));
}
