#include "ESXiCliParser.h"

#include "SshServer.h"
#include "zeb-tools-trace.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace SshSrv {

namespace {

bool contains(const char* text, const char* what) {
    return text != nullptr && std::strstr(text, what) != nullptr;
}

// Commands travel in a 128-byte buffer: a longer one is cut, line end included.
Env::String format_command(const char* fmt, const Env::String& id) {
    char buffer[128] = {};
    std::snprintf(buffer, sizeof(buffer), fmt, id.c_str());
    return Env::String(buffer);
}

} // namespace

Env::String ESXiCommand::GetESX_CMD_SHOW_COMMANDS() {
    return Env::String("vim-cmd\n");
}

Env::String ESXiCommand::GetESX_CMD_GET_ALLVMS() {
    return Env::String("vim-cmd vmsvc/getallvms\n");
}

Env::String ESXiCommand::GetESX_CMD_GET_VMSTATUS(const Env::String& id) {
    return format_command("vim-cmd vmsvc/power.getstate %s\n", id);
}

Env::String ESXiCommand::GetESX_CMD_SUSPEND_VM(const Env::String& id) {
    return format_command("vim-cmd vmsvc/power.suspend %s\n", id);
}

Env::String ESXiCommand::GetESX_CMD_POWERON_VM(const Env::String& id) {
    return format_command("vim-cmd vmsvc/power.on %s\n", id);
}

Env::String ESXiCommand::GetESX_CMD_POWEROFF_VM(const Env::String& id) {
    return format_command("vim-cmd vmsvc/power.off %s\n", id);
}

Env::String ESXiCommand::GetESX_CMD_GET_MAINTENANCE() {
    return Env::String("vim-cmd hostsvc/hostsummary | grep inMaintenanceMode\n");
}

Env::String ESXiCommand::GetESX_CMD_ENTER_MAINTENANCE() {
    return Env::String("vim-cmd hostsvc/maintenance_mode_enter\n");
}

Env::String ESXiCommand::GetESX_CMD_EXIT_MAINTENANCE() {
    return Env::String("vim-cmd hostsvc/maintenance_mode_exit\n");
}

bool contains_prompt(const char* text) {
    return contains(text, "~ #") || contains(text, ":~]");
}

SshCodes ESXiCliParser::Parse(const char* response, int command, SshServer* owner) {
    CliParser::Parse(response, command, owner);
    switch (m_iCommand) {
    case SshCommand::SSH_CMD_ERROR:
        ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "Parse"),
                 "ESXi vim-cmd command failed\n");
        return SSH_CLI_CMD_FAILED_ERR;
    case ESXiCommand::ESX_CMD_SHOW_COMMANDS:
        return ParseShowCommands(response);
    case ESXiCommand::ESX_CMD_SUSPEND_VM:
        return ParseSuspendVm(response);
    case ESXiCommand::ESX_CMD_POWERON_VM:
        return ParsePowerOnVm(response);
    case ESXiCommand::ESX_CMD_POWEROFF_VM:
        return ParsePowerOffVm(response);
    case ESXiCommand::ESX_CMD_GET_MAINTENANCE:
        return ParseGetMaintenance(response);
    default:
        return ParseLines(response);
    }
}

namespace {

bool has_error_marker(const std::string& text) {
    return text.find("not found") != std::string::npos ||
           text.find("Invalid command") != std::string::npos ||
           text.find("syntax error:") != std::string::npos;
}

bool is_listing_header(const std::string& line) {
    return line.find("Vmid") != std::string::npos && line.find("Name") != std::string::npos &&
           line.find("File") != std::string::npos;
}

// The lines of an answer, line ends dropped.
std::vector<std::string> split_lines(const char* answer) {
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = answer; p != nullptr && *p != '\0'; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (*p != '\r') {
            line += *p;
        }
    }
    lines.push_back(line);
    return lines;
}

// A listing fails only on the markers in front of its table: VM names and annotations are the
// users' words and may well say "not found"; what stands before the header (or before the first
// row when the header is missing) is the shell's or vim-cmd's.
bool listing_has_error(const char* answer) {
    VmRow row;
    for (const std::string& line : split_lines(answer)) {
        if (is_listing_header(line) || parse_vm_row(line.c_str(), row))
            return false;
        if (has_error_marker(line))
            return true;
    }
    return false;
}

} // namespace

bool ESXiCliParser::HasError(const char* response) const {
    try {
        const bool error = m_iCommand == ESXiCommand::ESX_CMD_GET_ALLVMS
                               ? listing_has_error(response)
                               : response != nullptr && has_error_marker(response);
        if (error) {
            ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "HasError"),
                     "response contains error\n");
            return true;
        }
        return false;
    } catch (...) {
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "HasError"),
                 "ESXiCliParser::HasError error catched\n");
        return true;
    }
}

SshCodes ESXiCliParser::ParseLine(const char* line) {
    // A VM row stays a row even when its name looks like a prompt.
    VmRow row;
    const bool isRow = m_iCommand == ESXiCommand::ESX_CMD_GET_ALLVMS && parse_vm_row(line, row);
    if (!isRow && contains_prompt(line))
        return SSH_SUCCESS;
    ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "ParseLine"), "parse line: %s\n",
             line);
    switch (m_iCommand) {
    case ESXiCommand::ESX_CMD_GET_ALLVMS:
        ParseGetAllVmsLine(line);
        return SSH_SUCCESS;
    case ESXiCommand::ESX_CMD_GET_VMSTATUS:
        ParseGetVmStatusLine(line);
        return SSH_SUCCESS;
    default:
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "ParseLine"),
                 "can't parse response line: unknown command type\n");
        return SSH_INTERNAL_ERR;
    }
}

SshCodes ESXiCliParser::ParseShowCommands(const char* response) {
    try {
        if (!contains(response, "Commands available"))
            return SSH_CLI_CMD_FAILED_ERR;
        ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "ParseShowCommands"),
                 "show commands executed successfully\n");
        return SSH_SUCCESS;
    } catch (...) {
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "ParseShowCommands"),
                 "ESXiCliParser::ParseShowCommands error catched\n");
        return SSH_INTERNAL_ERR;
    }
}

// The prompt after the answer means the command has finished; the progress
// line alone means it is still running.
SshCodes ESXiCliParser::ParsePowerCommand(const char* response, const char* progress) {
    // A failure ends the command whether or not the prompt has come yet: waiting on would only
    // run into the timeout.
    if (reports_failure(response)) {
        ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "Parse"),
                 "the host reports a failure\n");
        return SSH_CLI_CMD_FAILED_ERR;
    }
    if (contains_prompt(response))
        return SSH_SUCCESS;
    if (contains(response, progress))
        return SSH_PARSER_IN_PROGRESS;
    return SSH_CLI_CMD_FAILED_ERR;
}

SshCodes ESXiCliParser::ParseSuspendVm(const char* response) {
    return ParsePowerCommand(response, "Suspending VM:");
}

SshCodes ESXiCliParser::ParsePowerOnVm(const char* response) {
    return ParsePowerCommand(response, "Powering on VM:");
}

SshCodes ESXiCliParser::ParsePowerOffVm(const char* response) {
    return ParsePowerCommand(response, "Powering off VM:");
}

SshCodes ESXiCliParser::ParseGetMaintenance(const char* response) {
    const char* flag = response ? std::strstr(response, "inMaintenanceMode") : nullptr;
    if (flag == nullptr)
        return SSH_CLI_CMD_FAILED_ERR;
    // Only the flag's own line counts: the prompt that follows it names the
    // host on current releases, and a host name may well contain "true".
    const std::string line(flag, std::strcspn(flag, "\r\n"));
    if (line.find("true") != std::string::npos)
        return SSH_SUCCESS;
    if (line.find("false") != std::string::npos)
        return SSH_VERIFY_ERR;
    return SSH_CLI_CMD_FAILED_ERR;
}

bool is_vm_id(const Env::String& id) {
    if (id.empty() || id.size() > 10)
        return false;
    for (char c : id)
        if (c < '0' || c > '9')
            return false;
    return std::strtoll(id.c_str(), nullptr, 10) <= INT_MAX;
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Failures as the host's releases print them, each at the start of a line.
// Current releases: "Power on failed: (vim.fault.GenericVmConfigFault) {" and an indented block;
// 6.x: "Suspend failed"; 5.x: the block alone, "(vim.fault.InvalidPowerState) {"; entering
// maintenance mode: "Operation timed out.".
const char* const FAILURE_LINES[] = {"Power on failed",     "Power off failed", "Suspend failed",
                                     "Reset failed",        "(vim.fault.",      "(vmodl.fault.",
                                     "Operation timed out."};

} // namespace

bool parse_vm_row(const char* line, VmRow& row) {
    if (line == nullptr)
        return false;
    const std::string text(line);
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    size_t idEnd = i;
    while (idEnd < text.size() && text[idEnd] >= '0' && text[idEnd] <= '9')
        ++idEnd;
    if (idEnd == i || idEnd >= text.size() || !is_blank(text[idEnd]))
        return false;
    const Env::String id(text.substr(i, idEnd - i).c_str());
    if (!is_vm_id(id))
        return false;
    size_t nameBegin = idEnd;
    while (nameBegin < text.size() && is_blank(text[nameBegin]))
        ++nameBegin;
    // The file column: the first "[" after a blank that closes and is followed by the path of a
    // .vmx (or template's .vmtx) file. The name before it has at least one character.
    for (size_t open = nameBegin + 1; open < text.size(); ++open) {
        if (text[open] != '[' || !is_blank(text[open - 1]))
            continue;
        const size_t close = text.find(']', open + 1);
        if (close == std::string::npos)
            return false;
        size_t path = close + 1;
        if (path >= text.size() || !is_blank(text[path]))
            continue;
        while (path < text.size() && is_blank(text[path]))
            ++path;
        // The path names the VM's configuration file: an annotation with brackets is no row.
        if (text.find(".vmx", path) == std::string::npos &&
            text.find(".vmtx", path) == std::string::npos)
            continue;
        size_t nameEnd = open;
        while (nameEnd > nameBegin && is_blank(text[nameEnd - 1]))
            --nameEnd;
        row.id = id;
        row.name = Env::String(text.substr(nameBegin, nameEnd - nameBegin).c_str());
        return true;
    }
    return false;
}

bool reports_failure(const char* answer) {
    for (const std::string& line : split_lines(answer))
        for (const char* failure : FAILURE_LINES)
            if (line.compare(0, std::strlen(failure), failure) == 0)
                return true;
    return false;
}

SshCodes ESXiCliParser::ParseGetAllVmsLine(const char* line) {
    try {
        if (m_pOwner == nullptr)
            return SSH_SUCCESS;
        VmRow row;
        if (!parse_vm_row(line, row)) {
            ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "ParseGetAllVmsLine"),
                     "no VM row, skipped\n");
            return SSH_SUCCESS;
        }
        return m_pOwner->AddChild(row.id, row.name);
    } catch (...) {
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "ParseGetAllVmsLine"),
                 "ESXiCliParser::ParseGetAllVmsLine error catched\n");
        return SSH_INTERNAL_ERR;
    }
}

SshCodes ESXiCliParser::ParseGetVmStatusLine(const char* line) {
    try {
        if (m_pOwner == nullptr)
            return SSH_SUCCESS;
        if (contains(line, "Powered") || contains(line, "Suspended")) {
            ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "ParseGetVmStatusLine"),
                     "vm status found: %s\n", line);
            m_pOwner->SetStatus(Env::String(line));
        }
        return SSH_SUCCESS;
    } catch (...) {
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("SshSrv::ESXiCliParser", "ParseGetVmStatusLine"),
                 "ESXiCliParser::ParseGetVmStatus error catched\n");
        return SSH_INTERNAL_ERR;
    }
}

} // namespace SshSrv
