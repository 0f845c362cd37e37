/*
 * Runs the host's vim-cmd operations for the objects the list file stores: an ESXi host and its
 * VMs. Every command goes through one chain (send the text, fetch the answer, parse it) that
 * traces a failure with the call text from COMMAND_CALLS, and guarded turns any exception into a
 * traced error code. ESXiServer suspends powered-on VMs and then enters maintenance mode, or
 * leaves it and powers marked VMs back on, saving the record before each change so an interrupted
 * run still leaves its marks. With more than one parallel login, worker sessions take VMs off a
 * shared atomic index, each VM borrowing a worker's session and parser for one step.
 */
#include "SshServer.h"

#include "ESXiCliParser.h"
#include "SshSession.h"
#include "ssh_io.h"
#include "zeb-tools-trace.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

namespace SshSrv {

// The attributes and children registered here are what the list file holds for each type; sessions
// and parsers are not among them and are set again in FromXml.
ENV_XML_STRUCTURE_BEGIN(SshServer)
ENV_XML_REGISTER_ATTR(Name)
ENV_XML_REGISTER_ATTR(Status)
ENV_XML_STRUCTURE_END

ENV_XML_STRUCTURE_BEGIN(VirtualMachineServer)
ENV_XML_REGISTER_ATTR(Id)
ENV_XML_REGISTER_ATTR(RebootStatus)
ENV_XML_REGISTER_ATTR(Timeout)
ENV_XML_REGISTER_ATTR(Error)
ENV_XML_STRUCTURE_END

// User, password and the host's timeout stay out of the file.
ENV_XML_STRUCTURE_BEGIN(ESXiServer)
ENV_XML_REGISTER_ATTR(Host)
ENV_XML_REGISTER_ATTR(MaintenanceMode)
ENV_XML_REGISTER_ATTR(Reboot)
ENV_XML_REGISTER_CHILD(VMs)
ENV_XML_STRUCTURE_END

namespace {

const char* const POWERED_ON = "Powered on";
const char* const POWERED_OFF = "Powered off";
const char* const SUSPENDED = "Suspended";
// A VM's RebootStatus: TO_REBOOT marks one that suspend_vms may have suspended and reboot_vms must
// power on; Reboot replaces it with REBOOTED once the power-on succeeded, so a second reboot run
// leaves the VM alone.
const char* const TO_REBOOT = "to reboot";
const char* const REBOOTED = "rebooted";

// Session response timeout outside a VM's suspend and power commands.
const int DEFAULT_RESPONSE_TIMEOUT = 1000;

// OpenSSH drops new connections at random once 10 of them wait for their login (its default
// MaxStartups): the logins of a parallel run are started a burst of up to 10 at a time, the next
// burst once the last one has logged in.
const size_t kLoginBurst = 10;
// A login the host refused or dropped is tried this many times in all, the pause before each new
// try doubling from kLoginBackoffMs.
const int kLoginAttempts = 5;
// Traced through log_in_workers: the pauses before tries two to five are 250, 500, 1000 and 2000
// ms.
const int kLoginBackoffMs = 250;

// What a worker's client is started with: the host's own settings.
struct ClientSettings {
    // Built from the host object on each RunInParallel call, so every worker client logs in to the
    // same host with the same account, fast setting and host keys.
    Env::String host;
    Env::String user;
    Env::String password;
    bool fast;
    std::vector<std::string> hostKeys;
};

// One login of a parallel run and the VMs it works through.
struct Worker {
    // The worker's own client; start_client replaces it with a new one for every login try.
    std::unique_ptr<Ssh::SshSession> session;
    // Created on the worker's first login and kept when start_client makes a new session.
    std::unique_ptr<ESXiCliParser> parser;
    // Result of the last start or login; log_in_workers tries again only the workers left at
    // SSH_CANNOT_CONNECT_ERR.
    SshCodes code = SSH_SUCCESS;
    // Set to true only by log_in_worker after the first answer came in; start_client, run_worker
    // and end_worker clear it.
    bool loggedIn = false;
    // Set by RunInParallel for each round's team; it points at a local object of that call, so it
    // is valid only during the call.
    struct Shared* shared = nullptr;
};

// State of one RunInParallel call shared by its worker threads; next and stop are written by
// several threads, results by one thread per index.
struct Shared {
    // The VMs to work through, indexed like results.
    const std::vector<VirtualMachineServer*>* vms;
    // The member each worker runs on a claimed VM, such as UpdateStatus, Suspend or Reboot.
    SshCodes (VirtualMachineServer::*step)();
    // One code per VM, SSH_SUCCESS until its step ran; a VM never claimed keeps SSH_SUCCESS, which
    // is why the VMs left are checked apart.
    std::vector<SshCodes> results;
    // Next VM index to claim; each increment hands an index to exactly one worker, and it runs
    // past the end once per worker that stops claiming.
    std::atomic<size_t> next{0};
    // Set by a failure when the run does not keep going; workers finish the VM they are on and
    // claim no more.
    std::atomic<bool> stop{false};
    bool keepGoing = false;
    // The host's session, given back to each VM after its step so later sequential commands on the
    // VM use the host's login again.
    Ssh::SshSession* hostSession;
    // The host's parser, handed back to each VM together with the session.
    CliParser* hostParser;
};

// The VM's record of this run's outcome.
void note_outcome(VirtualMachineServer* vm, SshCodes code) {
    // Empty text on success, the code's number otherwise; stored in the VM's Error attribute of
    // the list file.
    vm->SetError(code == SSH_SUCCESS ? Env::String()
                                     : Env::String::ToString(static_cast<int>(code)));
}

void start_client(Worker& w, const ClientSettings& c) {
    w.loggedIn = false;
    w.session.reset(new Ssh::SshSession());
    if (!w.parser)
        w.parser.reset(new ESXiCliParser());
    w.session->SetFast(c.fast);
    w.session->SetHostKeys(c.hostKeys);
    w.code = w.session->Init();
    if (w.code == SSH_SUCCESS)
        w.code = w.session->RunSshClient(c.host.c_str(), c.user.c_str(), c.password.c_str());
}

// Runs on a thread of one burst. It reads the first output only when the client started; on any
// failure it closes the session and leaves the code, which decides whether the login is tried
// again.
void log_in_worker(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    if (w.code == SSH_SUCCESS) {
        // The client answers the host-key question and the password while the first output
        // comes in; after that the shell is ready.
        char* pResponse = nullptr;
        w.code = w.session->GetResponse(&pResponse);
    }
    if (w.code == SSH_SUCCESS) {
        w.session->SetState(EXEC_REMOTE);
        w.loggedIn = true;
        return;
    }
    ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiServer", "RunInParallel"),
             "login failed, error code - %d\n", static_cast<int>(w.code));
    w.session->CloseSession();
}

// Starts and logs in the workers' clients, at most kLoginBurst waiting for their login at a time;
// a login that the host refused or dropped (no answer at all) is tried again after a pause.
void log_in_workers(const std::vector<Worker*>& workers, const ClientSettings& c) {
    // Attempt 0 takes every worker not logged in; later attempts take only those whose login ended
    // in SSH_CANNOT_CONNECT_ERR, so other failures are not repeated. The loop also ends on an
    // interrupt or once nobody is left to log in.
    for (int attempt = 0; attempt < kLoginAttempts && !interrupt_requested(); ++attempt) {
        std::vector<Worker*> todo;
        for (Worker* w : workers)
            if (!w->loggedIn && (attempt == 0 || w->code == SSH_CANNOT_CONNECT_ERR))
                todo.push_back(w);
        if (todo.empty())
            return;
        if (attempt > 0) {
            ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiServer", "RunInParallel"),
                     "%u logins refused by the host, tried again\n",
                     static_cast<unsigned>(todo.size()));
            sleep_millis(kLoginBackoffMs << (attempt - 1));
        }
        // Example: 23 workers to log in give bursts of workers 0 to 9, 10 to 19 and 20 to 22.
        for (size_t from = 0; from < todo.size(); from += kLoginBurst) {
            const size_t to = std::min(todo.size(), from + kLoginBurst);
            // One after another: starting a client swaps the tool's standard handles for a moment,
            // so no worker thread may run meanwhile.
            for (size_t i = from; i < to; ++i)
                start_client(*todo[i], c);
            // run_threads takes untyped pointers; each is a Worker* that log_in_worker casts back.
            std::vector<void*> args(todo.begin() + static_cast<std::ptrdiff_t>(from),
                                    todo.begin() + static_cast<std::ptrdiff_t>(to));
            // The next burst's clients are started only after this call has returned.
            run_threads(log_in_worker, args.data(), static_cast<int>(args.size()));
        }
    }
}

// Claims VMs one at a time until none is left or stop is set. Each VM borrows this worker's
// session and parser for the step and then gets the host's back, so the step's commands go over
// the worker's login.
void run_worker(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    Shared& s = *w.shared;
    while (!s.stop) {
        // The increment is atomic: two workers never get the same index, and an index at or past
        // the end ends this worker's loop.
        const size_t i = s.next++;
        if (i >= s.vms->size())
            break;
        VirtualMachineServer* vm = (*s.vms)[i];
        vm->SetSession(w.session.get());
        vm->SetParser(w.parser.get());
        // Each index is written by one worker only, so results needs no lock.
        s.results[i] = (vm->*s.step)();
        vm->SetSession(s.hostSession);
        vm->SetParser(s.hostParser);
        note_outcome(vm, s.results[i]);
        if (s.results[i] == SSH_SUCCESS)
            continue;
        // As in the sequential run, no further VM is started after a failure; when the run keeps
        // going, this worker's login may still be held by the failed command, and the other
        // workers (or new logins) take the rest.
        if (!s.keepGoing) {
            // Other workers see this at their next claim; the VMs they are already working on
            // still finish.
            s.stop = true;
            break;
        }
        // The failed command may still occupy this login: the worker drops it, and if VMs are
        // left, RunInParallel logs it in afresh in its next round.
        w.session->CloseSession();
        w.loggedIn = false;
        break;
    }
}

// Run for every worker at once from EndParallelLogins; a worker that never started a client has no
// session to close.
void end_worker(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    if (w.session)
        w.session->CloseSession();
    w.loggedIn = false;
}

// Traces a failed step with the literal text of the call; passes the code on.
SshCodes failed(const char* tag, const char* call, SshCodes code) {
    // Traced at TRACE_DEBUG; call is the text of the call that failed, such as "Login()".
    ZebTrace(TRACE_DEBUG, tag, "%s failed, error code - %d\n", call, static_cast<int>(code));
    return code;
}

// Every operation's catch-all: runs body; an exception that escapes it is traced at TRACE_ERROR
// as "<what> error catched" and answered by on_error().
template <typename Body, typename OnError>
auto guarded(const char* tag, const char* what, Body body, OnError on_error) -> decltype(body()) {
    // The result type is body's, so on_error must return the same type: internal_error or
    // SessionCode for codes, an empty lambda for the constructors' void bodies.
    try {
        return body();
    } catch (...) {
        ZebTrace(TRACE_ERROR, tag, "%s error catched\n", what);
        // Any exception is caught here, including the logic_error of calls_of for a command
        // without a row.
        return on_error();
    }
}

// The on_error of the operations that report any exception as SSH_INTERNAL_ERR.
SshCodes internal_error() {
    return SSH_INTERNAL_ERR;
}

// The literal calls that the failure lines of the command step quote, one row per command. The
// maintenance commands' answers are not parsed (enter and exit are verified by a query; the
// query's own result is no failure), so they quote no parse call.
struct CommandCalls {
    // The ESXiCommand value the row belongs to.
    int command;
    // Quoted when SendCommand fails for this command.
    const char* send;
    // Quoted when parsing fails; null for the maintenance rows, whose answers the steps here do
    // not parse.
    const char* parse;
};

// Looked up by calls_of on each failed step; the order of the rows does not matter.
const CommandCalls COMMAND_CALLS[] = {
    {ESXiCommand::ESX_CMD_SHOW_COMMANDS,
     "m_pSshSession->SendCommand(GET_ESXI_COMMAND(ESX_CMD_SHOW_COMMANDS))",
     "m_pParser->Parse(pResponse, ESXiCommand::ESX_CMD_SHOW_COMMANDS, this)"},
    {ESXiCommand::ESX_CMD_GET_ALLVMS,
     "m_pSshSession->SendCommand(GET_ESXI_COMMAND(ESX_CMD_GET_ALLVMS))",
     "m_pParser->Parse(pResponse, ESXiCommand::ESX_CMD_GET_ALLVMS, this)"},
    {ESXiCommand::ESX_CMD_GET_VMSTATUS,
     "m_pSshSession->SendCommand(GET_ESXI_COMMAND(ESX_CMD_GET_VMSTATUS, GetId()))",
     "m_pParser->Parse(pResponse, ESXiCommand::ESX_CMD_GET_VMSTATUS, this)"},
    {ESXiCommand::ESX_CMD_SUSPEND_VM,
     "m_pSshSession->SendCommand(GET_ESXI_COMMAND(ESX_CMD_SUSPEND_VM, GetId()))",
     "m_pParser->Parse(pResponse, ESXiCommand::ESX_CMD_SUSPEND_VM, this)"},
    {ESXiCommand::ESX_CMD_POWERON_VM,
     "m_pSshSession->SendCommand(GET_ESXI_COMMAND(ESX_CMD_POWERON_VM, GetId()))",
     "m_pParser->Parse(pResponse, ESXiCommand::ESX_CMD_POWERON_VM, this)"},
    {ESXiCommand::ESX_CMD_POWEROFF_VM,
     "m_pSshSession->SendCommand(GET_ESXI_COMMAND(ESX_CMD_POWEROFF_VM, GetId()))",
     "m_pParser->Parse(pResponse, ESXiCommand::ESX_CMD_POWEROFF_VM, this)"},
    {ESXiCommand::ESX_CMD_GET_MAINTENANCE,
     "m_pSshSession->SendCommand(GET_ESXI_COMMAND(ESX_CMD_GET_MAINTENANCE))", nullptr},
    {ESXiCommand::ESX_CMD_ENTER_MAINTENANCE,
     "m_pSshSession->SendCommand(GET_ESXI_COMMAND(ESX_CMD_ENTER_MAINTENANCE))", nullptr},
    {ESXiCommand::ESX_CMD_EXIT_MAINTENANCE,
     "m_pSshSession->SendCommand(GET_ESXI_COMMAND(ESX_CMD_EXIT_MAINTENANCE))", nullptr},
};

// Quoted whenever fetching an answer fails, whatever the command.
const char* const GET_RESPONSE_CALL = "m_pSshSession->GetResponse(&pResponse)";

// Linear search over the nine rows; a command without a row throws, which the guarded around each
// operation here turns into a traced error.
const CommandCalls& calls_of(int command) {
    for (const CommandCalls& row : COMMAND_CALLS)
        if (row.command == command)
            return row;
    throw std::logic_error("no command row");
}

} // namespace

// The parallel logins of one host, kept in m_pool from the first parallel step until
// EndParallelLogins, so later steps of the same run reuse them.
struct WorkerPool {
    std::vector<Worker> workers;
};

// ------------------------------------------------------------------ SshServer

SshServer::SshServer(Ssh::SshSession* session, CliParser* parser, const Env::String& name)
    : m_pParser(parser), m_pSshSession(session) {
    // Stored as the Name attribute of the list file.
    SetName(name);
}

// Each step returns the code unchanged; only a failure is traced, quoting the call from the
// command's row.
SshCodes SshServer::SendStep(const char* tag, int command, const Env::String& text) {
    const SshCodes code = m_pSshSession->SendCommand(text);
    return code == SSH_SUCCESS ? code : failed(tag, calls_of(command).send, code);
}

// Fetches the answer to the last command sent into *ppResponse.
SshCodes SshServer::FetchStep(const char* tag, char** ppResponse) {
    const SshCodes code = m_pSshSession->GetResponse(ppResponse);
    return code == SSH_SUCCESS ? code : failed(tag, GET_RESPONSE_CALL, code);
}

// The parser gets this object as owner, so a listing adds its VMs here and a status answer sets
// this VM's state.
SshCodes SshServer::ParseStep(const char* tag, int command, const char* pResponse) {
    const SshCodes code = m_pParser->Parse(pResponse, command, this);
    return code == SSH_SUCCESS ? code : failed(tag, calls_of(command).parse, code);
}

// Send, fetch and parse, stopping at the first failing step; pResponse is parsed only when the
// fetch succeeded.
SshCodes SshServer::CommandStep(const char* tag, int command, const Env::String& text) {
    char* pResponse = nullptr;
    SshCodes code = SendStep(tag, command, text);
    if (code == SSH_SUCCESS)
        code = FetchStep(tag, &pResponse);
    if (code == SSH_SUCCESS)
        code = ParseStep(tag, command, pResponse);
    return code;
}

// The on_error of the operations that keep their last code: the session maps it through
// StateToSshcode, and an object without a session reports SSH_INTERNAL_ERR.
SshCodes SshServer::SessionCode(SshCodes code) const {
    return m_pSshSession != nullptr ? m_pSshSession->StateToSshcode(code) : SSH_INTERNAL_ERR;
}

// Defaults for the operations a derived type does not provide: each reports SSH_INTERNAL_ERR.
SshCodes SshServer::Login() {
    return SSH_INTERNAL_ERR;
}
SshCodes SshServer::Suspend() {
    return SSH_INTERNAL_ERR;
}
SshCodes SshServer::Reboot() {
    return SSH_INTERNAL_ERR;
}
SshCodes SshServer::PowerOn() {
    return SSH_INTERNAL_ERR;
}
SshCodes SshServer::IsPoweredOn() {
    return SSH_INTERNAL_ERR;
}
SshCodes SshServer::PowerOff() {
    return SSH_INTERNAL_ERR;
}
SshCodes SshServer::UpdateStatus() {
    return SSH_INTERNAL_ERR;
}
SshCodes SshServer::AddChild(Env::String&, Env::String&) {
    return SSH_INTERNAL_ERR;
}

// ------------------------------------------------------- VirtualMachineServer

VirtualMachineServer::VirtualMachineServer(Ssh::SshSession* session, CliParser* parser)
    : SshServer(session, parser, Env::String()) {}

// The listing's id and name; the id is checked by CheckId before a command is sent, not here.
VirtualMachineServer::VirtualMachineServer(Ssh::SshSession* session, CliParser* parser,
                                           const Env::String& id, const Env::String& name)
    : SshServer(session, parser, name) {
    SetId(id);
}

// The parser stores the answer's line holding "Powered" or "Suspended" as the status; without such
// a line the status keeps its earlier value, such as empty for a VM not read yet.
SshCodes VirtualMachineServer::UpdateStatus() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::VirtualMachineServer", "UpdateStatus");
    return guarded(
        tag, "VirtualMachineServer::UpdateStatus",
        [&] {
            if (!CheckId(tag))
                return SSH_INTERNAL_ERR;
            return CommandStep(tag, ESXiCommand::ESX_CMD_GET_VMSTATUS,
                               GET_ESXI_COMMAND(ESX_CMD_GET_VMSTATUS, GetId()));
        },
        internal_error);
}

// The texts of one suspend or power command: what it sends, how its failure
// lines read, which state it must end in, and what it traces.
struct VirtualMachineServer::PowerCommand {
    // Trace tag of the calling operation, also used for its failure lines.
    const char* tag;
    // The ESXiCommand value, which picks the parse branch and the row of COMMAND_CALLS.
    int command;
    // Format taking id, name and current status.
    const char* startTrace;
    // The status that must be read back for success, such as SUSPENDED.
    const char* endState;
    // Both this and failureTrace take id and name.
    const char* successTrace;
    const char* failureTrace;
    // The mark set as soon as the command has been sent (the host may complete it even when the
    // connection drops afterwards); null for none.
    const char* markWhenSent;
};

// Traces a damaged id at TRACE_ERROR and returns false, so the caller sends nothing.
bool VirtualMachineServer::CheckId(const char* tag) const {
    if (is_vm_id(GetId()))
        return true;
    ZebTrace(TRACE_ERROR, tag, "damaged VM id '%s' (VM %s): no command sent\n", GetId().c_str(),
             GetName().c_str());
    return false;
}

// Runs one suspend or power command with the VM's own timeout: send, mark, fetch and parse (a
// second time while in progress), then read the state back with the default timeout and judge by
// it.
SshCodes VirtualMachineServer::RunPowerCommand(const PowerCommand& pc, const Env::String& text) {
    const char* tag = pc.tag;
    if (!CheckId(tag))
        return SSH_INTERNAL_ERR;
    ZebTrace(TRACE_DEBUG, tag, pc.startTrace, GetId().c_str(), GetName().c_str(),
             GetStatus().c_str());
    // The command may take longer than other answers; DEFAULT_RESPONSE_TIMEOUT is set again before
    // the status query.
    m_pSshSession->SetTimeout(GetTimeout());

    char* pResponse = nullptr;
    SshCodes code = SendStep(tag, pc.command, text);
    if (code != SSH_SUCCESS)
        return code;
    // Kept so the mark can be undone when the read-back state shows the command did nothing.
    const Env::String markBefore = GetRebootStatus();
    // Set before fetching: if the fetch fails the mark stays, since the host may still complete
    // the command.
    if (pc.markWhenSent != nullptr)
        SetRebootStatus(pc.markWhenSent);
    code = FetchStep(tag, &pResponse);
    if (code != SSH_SUCCESS)
        return code;
    // SSH_PARSER_IN_PROGRESS means only the progress line came so far; one more answer is fetched,
    // no more.
    code = m_pParser->Parse(pResponse, pc.command, this);
    if (code == SSH_PARSER_IN_PROGRESS) {
        // The host printed its progress line before the command completed:
        // the second answer must carry the prompt.
        code = FetchStep(tag, &pResponse);
        if (code != SSH_SUCCESS)
            return code;
        code = m_pParser->Parse(pResponse, pc.command, this);
    }
    // Example: power.on for a VM already running, if answered with a failure line, gives
    // SSH_CLI_CMD_FAILED_ERR; the state is read anyway, and a status equal to POWERED_ON makes it
    // a success.
    if (code != SSH_SUCCESS) {
        failed(tag, calls_of(pc.command).parse, code);
        // A command the host answered with a failure has ended: its state, read back, is what
        // gets recorded and judges the outcome. One still in progress may yet complete.
        if (code != SSH_CLI_CMD_FAILED_ERR)
            return code;
    }
    m_pSshSession->SetTimeout(DEFAULT_RESPONSE_TIMEOUT);

    // UpdateStatus is guarded itself, so an exception there comes back as SSH_INTERNAL_ERR.
    code = UpdateStatus();
    if (code != SSH_SUCCESS)
        return failed(tag, "UpdateStatus()", code);
    // Example: a suspend read back as "Powered on" restores the earlier mark and returns
    // SSH_CLI_CMD_FAILED_ERR.
    if (GetStatus() != pc.endState) {
        // The host says the command did not take effect: the mark would be wrong.
        if (pc.markWhenSent != nullptr)
            SetRebootStatus(markBefore);
        ZebTrace(TRACE_DEBUG, tag, pc.failureTrace, GetId().c_str(), GetName().c_str());
        return SSH_CLI_CMD_FAILED_ERR;
    }
    ZebTrace(TRACE_DEBUG, tag, pc.successTrace, GetId().c_str(), GetName().c_str());
    return SSH_SUCCESS;
}

// A VM not read as powered on (suspended, off or never read) is left alone and counts as done.
SshCodes VirtualMachineServer::Suspend() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::VirtualMachineServer", "Suspend");
    return guarded(
        tag, "VirtualMachineServer::Suspend",
        [&] {
            if (GetStatus() != POWERED_ON)
                return SSH_SUCCESS;
            // Marked TO_REBOOT as soon as the command is sent, so reboot_vms resumes it even if
            // the run ends before the answer.
            const PowerCommand pc = {tag,
                                     ESXiCommand::ESX_CMD_SUSPEND_VM,
                                     "suspend VM, id: %s, name: %s, status: %s\n",
                                     SUSPENDED,
                                     "virtual machine %s %s suspended successfully\n",
                                     "failed to suspend virtual machine %s %s\n",
                                     TO_REBOOT};
            return RunPowerCommand(pc, GET_ESXI_COMMAND(ESX_CMD_SUSPEND_VM, GetId()));
        },
        internal_error);
}

SshCodes VirtualMachineServer::PowerOn() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::VirtualMachineServer", "PowerOn");
    return guarded(
        tag, "VirtualMachineServer::PowerOn",
        [&] {
            // No mark: Reboot records the resumed VM itself once this succeeded.
            const PowerCommand pc = {tag,
                                     ESXiCommand::ESX_CMD_POWERON_VM,
                                     "power on VM, id: %s, name: %s, status: %s\n",
                                     POWERED_ON,
                                     "virtual machine %s %s powered on successfully\n",
                                     "failed to power on virtual machine %s %s\n",
                                     nullptr};
            return RunPowerCommand(pc, GET_ESXI_COMMAND(ESX_CMD_POWERON_VM, GetId()));
        },
        internal_error);
}

SshCodes VirtualMachineServer::PowerOff() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::VirtualMachineServer", "PowerOff");
    return guarded(
        tag, "VirtualMachineServer::PowerOff",
        [&] {
            const PowerCommand pc = {tag,
                                     ESXiCommand::ESX_CMD_POWEROFF_VM,
                                     "power off VM, id: %s, name: %s, status: %s\n",
                                     POWERED_OFF,
                                     "virtual machine %s %s powered off successfully\n",
                                     "failed to power off virtual machine %s %s\n",
                                     nullptr};
            return RunPowerCommand(pc, GET_ESXI_COMMAND(ESX_CMD_POWEROFF_VM, GetId()));
        },
        internal_error);
}

// Only a VM marked TO_REBOOT is powered on; after success the mark becomes REBOOTED, after a
// failure it stays, so a later reboot run tries again.
SshCodes VirtualMachineServer::Reboot() {
    if (GetRebootStatus() != TO_REBOOT)
        return SSH_SUCCESS;
    SshCodes code = PowerOn();
    if (code != SSH_SUCCESS)
        return failed(ZEB_TRACE_TAG("SshSrv::VirtualMachineServer", "Reboot"), "PowerOn()", code);
    SetRebootStatus(REBOOTED);
    return SSH_SUCCESS;
}

// SSH_VERIFY_ERR for any state but POWERED_ON, suspended included; a failed status read passes its
// own code on.
SshCodes VirtualMachineServer::IsPoweredOn() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::VirtualMachineServer", "IsPoweredOn");
    return guarded(
        tag, "VirtualMachineServer::IsPoweredOn",
        [&] {
            SshCodes code = UpdateStatus();
            if (code != SSH_SUCCESS)
                return failed(tag, "UpdateStatus()", code);
            return GetStatus() == POWERED_ON ? SSH_SUCCESS : SSH_VERIFY_ERR;
        },
        internal_error);
}

// ----------------------------------------------------------------- ESXiServer

ESXiServer::ESXiServer() {
    // Exceptions here are only traced; Init checks that both helpers exist before it uses them.
    guarded(
        ZEB_TRACE_TAG("SshSrv::ESXiServer", "ESXiServer"), "ESXiServer",
        [&] {
            m_pParser = new ESXiCliParser();
            m_pSshSession = new Ssh::SshSession();
        },
        [] {});
}

ESXiServer::ESXiServer(const Env::String& host, const Env::String& user,
                       const Env::String& password) {
    guarded(
        ZEB_TRACE_TAG("SshSrv::ESXiServer", "ESXiServer"), "ESXiServer::ESXiServer",
        [&] {
            // Host, user and password are stored; of the three, only the host is written to the
            // list file.
            SetHost(host);
            SetUser(user);
            SetPassword(password);
            m_pParser = new ESXiCliParser();
            m_pSshSession = new Ssh::SshSession();
        },
        [] {});
}

ESXiServer::~ESXiServer() {
    guarded(
        ZEB_TRACE_TAG("SshSrv::ESXiServer", "~ESXiServer"), "ESXiServer::~ESXiServer",
        [&] {
            // Worker logins are ended first, then the parser and the session are deleted.
            EndParallelLogins();
            delete m_pParser;
            m_pParser = nullptr;
            delete m_pSshSession;
            m_pSshSession = nullptr;
        },
        [] {});
}

bool ESXiServer::FromXml(const Env::XmlNode* node) {
    // Another XML file is no list file: reading it would give an empty host that is then saved
    // over it.
    if (node == nullptr || !node->Name().Equal(XmlTag(), false)) {
        ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("SshSrv::ESXiServer", "FromXml"),
                 "the file is not a VM list file (root element '%s')\n",
                 node ? node->Name().c_str() : "");
        return false;
    }
    // The base reads the attributes and VM children; the VMs made from the file are given the
    // host's session and parser below.
    bool result = Env::XmlObject::FromXml(node);
    // A default-built VM supplies the timeout for entries whose file value is 0 or less.
    const int defaultTimeout = VirtualMachineServer().GetTimeout();
    for (Env::XmlObject* obj : GetVMs()) {
        auto* vm = dynamic_cast<VirtualMachineServer*>(obj);
        if (vm == nullptr)
            continue;
        vm->SetSession(m_pSshSession);
        vm->SetParser(m_pParser);
        // A timeout of 0 or less would abandon every command at once while the host completes it.
        if (vm->GetTimeout() <= 0)
            vm->SetTimeout(defaultTimeout);
    }
    return result;
}

// Keeps an earlier list file's marks for VMs this run may not mark itself, matched by id. Example:
// an earlier run suspended VM 12, marked it TO_REBOOT and then failed; this run reads VM 12 as
// Suspended, so it neither suspends nor marks it, and without the carried mark reboot_vms would
// never resume it.
void ESXiServer::CarryOverMarks(const ESXiServer& earlier) {
    bool carried = false;
    for (Env::XmlObject* obj : GetVMs()) {
        auto* vm = dynamic_cast<VirtualMachineServer*>(obj);
        // A VM whose state this run did not get to read (an interrupted run) keeps its mark too.
        const bool maybeSuspended =
            vm != nullptr && (vm->GetStatus() == SUSPENDED || vm->GetStatus().empty());
        // A VM this run marked already, or one read as powered on or off, keeps its own state.
        if (!maybeSuspended || vm->GetRebootStatus() == TO_REBOOT)
            continue;
        for (const Env::XmlObject* old : earlier.GetVMs()) {
            auto* oldVm = dynamic_cast<const VirtualMachineServer*>(old);
            if (oldVm != nullptr && oldVm->GetId() == vm->GetId() &&
                oldVm->GetRebootStatus() == TO_REBOOT) {
                vm->SetRebootStatus(TO_REBOOT);
                carried = true;
                break;
            }
        }
    }
    // The earlier run's note that reboot_vms must leave maintenance mode is kept only while the
    // host is still in maintenance mode.
    if (earlier.GetReboot() && GetMaintenanceMode())
        SetReboot(true);
    if (carried)
        ZebTrace(TRACE_DEBUG, ZEB_TRACE_TAG("SshSrv::ESXiServer", "CarryOverMarks"),
                 "marks of VMs still suspended taken over from the earlier list file\n");
}

// Path and earlier file for SaveRecord; an empty path makes saves write nothing, and earlier is
// not owned here, so it must outlive the last save.
void ESXiServer::SetRecord(const Env::String& path, const ESXiServer* earlier) {
    m_sRecordPath = path;
    m_pEarlier = earlier;
}

// Carries the earlier marks at most once, and only after the host's listing was read, since they
// are matched against the listed VMs.
SshCodes ESXiServer::SaveRecord() {
    if (m_pEarlier != nullptr && m_bListed && !m_bCarried) {
        CarryOverMarks(*m_pEarlier);
        m_bCarried = true;
    }
    if (m_sRecordPath.empty())
        return SSH_SUCCESS;
    if (Save(m_sRecordPath))
        return SSH_SUCCESS;
    ZebTrace(TRACE_ERROR, ZEB_TRACE_TAG("SshSrv::ESXiServer", "SaveRecord"),
             "can't write esxi server structure to xml\n");
    return SSH_INTERNAL_ERR;
}

// Example: running = {VM 5, VM 7} with empty marks: both are saved as TO_REBOOT with the given
// reboot flag, then the objects get their empty marks back until RunPowerCommand sets them on
// sending. An empty list only saves the reboot flag ahead.
SshCodes ESXiServer::SaveRecordAhead(const std::vector<VirtualMachineServer*>& marked,
                                     bool reboot) {
    // The objects themselves change only once the host has answered; the record must already
    // hold what a run stopped right after sending would leave behind.
    std::vector<Env::String> marks;
    for (VirtualMachineServer* vm : marked) {
        marks.push_back(vm->GetRebootStatus());
        vm->SetRebootStatus(TO_REBOOT);
    }
    const bool rebootBefore = GetReboot();
    SetReboot(reboot);
    const SshCodes code = SaveRecord();
    SetReboot(rebootBefore);
    // marks[i] belongs to marked[i], in the order of the first loop.
    for (size_t i = 0; i < marked.size(); ++i)
        marked[i]->SetRebootStatus(marks[i]);
    return code;
}

SshCodes ESXiServer::AddChild(Env::String& id, Env::String& name) {
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "AddChild");
    return guarded(
        tag, "ESXiServer::AddVirtualMachine",
        [&] {
            ZebTrace(TRACE_DEBUG, tag, "add child server, id: %s, name: %s\n", id.c_str(),
                     name.c_str());
            // The new VM shares the host's session and parser and starts with the host's timeout.
            auto* vm = new VirtualMachineServer(m_pSshSession, m_pParser, id, name);
            vm->SetTimeout(GetTimeout());
            GetVMs().push_back(vm);
            return SSH_SUCCESS;
        },
        internal_error);
}

// Kept for the worker clients of parallel runs as well as passed to the host's session.
void ESXiServer::SetFast(bool fast) {
    m_bFast = fast;
    if (m_pSshSession != nullptr)
        m_pSshSession->SetFast(fast);
}

// Starts the host's SSH client; code is kept outside the body so SessionCode can map the last code
// reached when an exception escapes.
SshCodes ESXiServer::Init() {
    SshCodes code = SSH_SUCCESS;
    return guarded(
        ZEB_TRACE_TAG("SshSrv::ESXiServer", "Init"), "ESXiServer::Init",
        [&] {
            // A host object whose constructor could not create its helpers cannot run.
            if (m_pSshSession == nullptr || m_pParser == nullptr)
                return SSH_INTERNAL_ERR;
            code = m_pSshSession->Init();
            if (code != SSH_SUCCESS)
                return code;
            code = m_pSshSession->RunSshClient(GetHost().c_str(), GetUser().c_str(),
                                               GetPassword().c_str());
            return code;
        },
        [&] { return SessionCode(code); });
}

// Must follow Init. Reads the first output, switches the session to remote execution, checks that
// vim-cmd lists its commands, and records maintenance mode; the host operations here start with
// it.
SshCodes ESXiServer::Login() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "Login");
    SshCodes code = SSH_SUCCESS;
    return guarded(
        tag, "ESXiServer::Login",
        [&] {
            char* pResponse = nullptr;
            // The session answers the host-key question and the password prompt
            // while it collects the first output; the text itself tells nothing.
            code = FetchStep(tag, &pResponse);
            if (code != SSH_SUCCESS)
                return code;
            m_pSshSession->SetState(EXEC_REMOTE);

            code = CommandStep(tag, ESXiCommand::ESX_CMD_SHOW_COMMANDS,
                               GET_ESXI_COMMAND(ESX_CMD_SHOW_COMMANDS));
            if (code != SSH_SUCCESS)
                return code;
            code = GetMaintenance();
            if (code != SSH_SUCCESS)
                return failed(tag, "GetMaintenance()", code);
            return SSH_SUCCESS;
        },
        [&] { return SessionCode(code); });
}

// The parser adds one VM per listing row through AddChild; m_bListed, which lets SaveRecord carry
// marks, is set only when the whole step succeeded.
SshCodes ESXiServer::GetAllVms() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "GetAllVms");
    return guarded(
        tag, "ESXiServer::GetAllVms",
        [&] {
            ZebTrace(TRACE_DEBUG, tag, "get all virtual machines\n");
            SshCodes code = CommandStep(tag, ESXiCommand::ESX_CMD_GET_ALLVMS,
                                        GET_ESXI_COMMAND(ESX_CMD_GET_ALLVMS));
            if (code == SSH_SUCCESS)
                m_bListed = true;
            return code;
        },
        internal_error);
}

// Parse gives SSH_SUCCESS for "true" and SSH_VERIFY_ERR for "false" on the flag's line; both are
// recorded as the maintenance mode and reported as success.
SshCodes ESXiServer::GetMaintenance() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "GetMaintenance");
    return guarded(
        tag, "ESXiServer::IsInMaintenanceMode",
        [&] {
            char* pResponse = nullptr;
            SshCodes code = SendStep(tag, ESXiCommand::ESX_CMD_GET_MAINTENANCE,
                                     GET_ESXI_COMMAND(ESX_CMD_GET_MAINTENANCE));
            if (code == SSH_SUCCESS)
                code = FetchStep(tag, &pResponse);
            if (code != SSH_SUCCESS)
                return code;
            // The flag either way is an answer; only another result is a failure, returned
            // without a trace.
            code = m_pParser->Parse(pResponse, ESXiCommand::ESX_CMD_GET_MAINTENANCE, this);
            if (code == SSH_SUCCESS || code == SSH_VERIFY_ERR) {
                SetMaintenanceMode(code == SSH_SUCCESS);
                return SSH_SUCCESS;
            }
            return code;
        },
        internal_error);
}

// Example: an enter whose follow-up query still reads false returns SSH_VERIFY_ERR, which Suspend
// takes as proof that the host stayed out of maintenance mode.
SshCodes ESXiServer::ChangeMaintenance(bool enter) {
    const char* tag = enter ? ZEB_TRACE_TAG("SshSrv::ESXiServer", "EnterMaintenance")
                            : ZEB_TRACE_TAG("SshSrv::ESXiServer", "ExitMaintenance");
    return guarded(
        tag, enter ? "ESXiServer::EnterMaintenance" : "ESXiServer::ExitMaintenance",
        [&] {
            // The answer is not parsed: a maintenance query verifies the change.
            const int command = enter ? ESXiCommand::ESX_CMD_ENTER_MAINTENANCE
                                      : ESXiCommand::ESX_CMD_EXIT_MAINTENANCE;
            char* pResponse = nullptr;
            // The row of COMMAND_CALLS follows command, so a failed send quotes the enter or the
            // exit call.
            SshCodes code = SendStep(tag, command,
                                     enter ? GET_ESXI_COMMAND(ESX_CMD_ENTER_MAINTENANCE)
                                           : GET_ESXI_COMMAND(ESX_CMD_EXIT_MAINTENANCE));
            if (code == SSH_SUCCESS)
                code = FetchStep(tag, &pResponse);
            if (code != SSH_SUCCESS)
                return code;
            code = GetMaintenance();
            if (code != SSH_SUCCESS)
                return failed(tag, "GetMaintenance()", code);
            return GetMaintenanceMode() == enter ? SSH_SUCCESS : SSH_VERIFY_ERR;
        },
        internal_error);
}

SshCodes ESXiServer::EnterMaintenance() {
    return ChangeMaintenance(true);
}

SshCodes ESXiServer::ExitMaintenance() {
    return ChangeMaintenance(false);
}

SshCodes ESXiServer::RunInParallel(const std::vector<VirtualMachineServer*>& vms,
                                   SshCodes (VirtualMachineServer::*step)()) {
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "RunInParallel");
    Shared shared;
    shared.vms = &vms;
    shared.step = step;
    shared.results.assign(vms.size(), SSH_SUCCESS);
    shared.keepGoing = m_bKeepGoing;
    shared.hostSession = m_pSshSession;
    shared.hostParser = m_pParser;
    // Built on every call from the host's current settings; worker clients use it only when they
    // log in.
    const ClientSettings settings{GetHost(), GetUser(), GetPassword(), m_bFast, m_hostKeys};
    // The logins of an earlier step are used again: logging in costs more than a VM's command.
    if (!m_pool) {
        // Example: 25 VMs with 8 parallel logins give 8 workers, 3 VMs with 8 give 3. The size is
        // fixed by the first call; a later, longer list still gets this many.
        m_pool.reset(new WorkerPool());
        m_pool->workers.resize(std::min(vms.size(), static_cast<size_t>(m_nParallel)));
    }
    std::vector<Worker>& workers = m_pool->workers;
    ZebTrace(TRACE_DEBUG, tag, "%u VMs over %u logins\n", static_cast<unsigned>(vms.size()),
             static_cast<unsigned>(workers.size()));
    // next ends past the end, once per worker that stopped claiming, so it is capped. Example: 3
    // VMs and 2 workers leave next at 5, and left() is 0.
    const auto left = [&] { return vms.size() - std::min(vms.size(), shared.next.load()); };
    SshCodes loginCode = SSH_SUCCESS;
    // A round ends when every worker has stopped; one that keeps going after failures starts new
    // logins for the VMs left. Every round hands out a VM or is the last.
    for (size_t round = 0; round <= vms.size() && left() > 0; ++round) {
        // A failure without keep-going, or an interrupt, ends the rounds; the VMs left are not
        // started.
        if (shared.stop || interrupt_requested())
            break;
        // Example: 2 VMs left and 8 workers: only workers 0 and 1 join the round. Workers still
        // logged in keep their login; the others log in again.
        std::vector<Worker*> team;
        for (size_t i = 0; i < std::min(left(), workers.size()); ++i) {
            workers[i].shared = &shared;
            team.push_back(&workers[i]);
        }
        log_in_workers(team, settings);
        std::vector<void*> args;
        for (Worker* w : team) {
            // Only the first failed login's code is kept, for the report when VMs stay unserved.
            if (w->loggedIn)
                args.push_back(w);
            else if (loginCode == SSH_SUCCESS)
                loginCode = w->code;
        }
        // Without any login no VM can be served; the loop ends and the VMs left are reported
        // below.
        if (args.empty())
            break;
        if (args.size() < team.size())
            ZebTrace(TRACE_DEBUG, tag, "%u of %u logins failed, the others take their VMs\n",
                     static_cast<unsigned>(team.size() - args.size()),
                     static_cast<unsigned>(team.size()));
        run_threads(run_worker, args.data(), static_cast<int>(args.size()));
    }
    // The first failure in VM order wins, even when keep-going let the other VMs finish.
    for (SshCodes code : shared.results)
        if (code != SSH_SUCCESS)
            return code;
    if (interrupt_requested())
        return SSH_INTERRUPTED;
    // Example: every login refused with 4 VMs unclaimed: the trace names 4 VMs and the first
    // login's code is returned.
    if (left() > 0) {
        ZebTrace(TRACE_ERROR, tag, "no login to the host for %u VMs, error code - %d\n",
                 static_cast<unsigned>(left()), static_cast<int>(loginCode));
        return loginCode != SSH_SUCCESS ? loginCode : SSH_INTERNAL_ERR;
    }
    return SSH_SUCCESS;
}

// Closes every worker's client and drops the pool; the next parallel step logs in afresh.
void ESXiServer::EndParallelLogins() {
    if (!m_pool)
        return;
    std::vector<void*> args;
    for (Worker& w : m_pool->workers)
        args.push_back(&w);
    // All at once: each client takes a moment to end.
    run_threads(end_worker, args.data(), static_cast<int>(args.size()));
    m_pool.reset();
}

// Kept for the worker clients, and passed on to the host's session too.
void ESXiServer::SetHostKeys(const std::vector<std::string>& keys) {
    m_hostKeys = keys;
    if (m_pSshSession != nullptr)
        m_pSshSession->SetHostKeys(keys);
}

// Closes the host's session and runs Init and Login again, since a failed VM command may still
// hold the old one; Login also reads maintenance mode again.
SshCodes ESXiServer::LogInAgain() {
    m_pSshSession->CloseSession();
    SshCodes code = Init();
    if (code == SSH_SUCCESS)
        code = Login();
    return code;
}

// Decides whether a sequential run goes on after a VM failed: never without keep-going or after an
// interrupt. Otherwise the first failure is kept in first and the host logs in again; if that
// fails, code becomes first and the run stops. Example: VM 3 fails with code X, keep-going is on
// and the new login works: first is X, the loop moves on, and the caller returns X at the end.
bool ESXiServer::GoOnAfterVmFailure(const char* tag, const char* call, SshCodes& code,
                                    SshCodes& first) {
    failed(tag, call, code);
    if (!m_bKeepGoing || code == SSH_INTERRUPTED)
        return false;
    if (first == SSH_SUCCESS)
        first = code;
    // The failed command (a hung suspend, say) may still hold the session.
    code = LogInAgain();
    if (code != SSH_SUCCESS) {
        failed(tag, "LogInAgain()", code);
        code = first;
        return false;
    }
    return true;
}

SshCodes ESXiServer::Suspend() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "Suspend");
    SshCodes code = SSH_SUCCESS;
    return guarded(
        tag, "ESXiServer::Suspend",
        [&] {
            code = Login();
            if (code != SSH_SUCCESS)
                return failed(tag, "Login()", code);
            code = GetAllVms();
            if (code != SSH_SUCCESS)
                return failed(tag, "GetAllVms()", code);
            std::vector<VirtualMachineServer*> listed;
            for (Env::XmlObject* obj : GetVMs()) {
                auto* pVm = dynamic_cast<VirtualMachineServer*>(obj);
                if (pVm != nullptr)
                    listed.push_back(pVm);
            }
            // Parallel runs read the states over the logins that then suspend the VMs.
            if (m_nParallel > 1 && !GetMaintenanceMode() && !listed.empty()) {
                code = RunInParallel(listed, &VirtualMachineServer::UpdateStatus);
                if (code != SSH_SUCCESS)
                    return failed(tag, "pVm->UpdateStatus()", code);
            } else {
                for (VirtualMachineServer* pVm : listed) {
                    code = pVm->UpdateStatus();
                    if (code != SSH_SUCCESS)
                        return failed(tag, "pVm->UpdateStatus()", code);
                }
            }
            // Nothing has changed on the host yet: the record starts here.
            code = SaveRecord();
            if (code != SSH_SUCCESS)
                return failed(tag, "SaveRecord()", code);
            // A host already in maintenance mode gets no suspend and no enter; only the record is
            // saved.
            if (!GetMaintenanceMode()) {
                std::vector<VirtualMachineServer*> running;
                for (Env::XmlObject* obj : GetVMs()) {
                    auto* pVm = dynamic_cast<VirtualMachineServer*>(obj);
                    // Only a VM whose status equals POWERED_ON is suspended; suspended, off and
                    // unread VMs stay as they are.
                    if (pVm != nullptr && pVm->GetStatus() == POWERED_ON)
                        running.push_back(pVm);
                }
                if (m_nParallel > 1 && !running.empty()) {
                    // The workers cannot save while others change their VMs: every VM about to be
                    // suspended is on record before the first command goes out.
                    code = SaveRecordAhead(running, GetReboot());
                    if (code != SSH_SUCCESS)
                        return failed(tag, "SaveRecordAhead(running, GetReboot())", code);
                    // Set before the command: the host may act on it even if the answer never
                    // comes.
                    m_bChanged = true;
                    // The workers do not save; the record written ahead stands until the caller
                    // saves after this returns.
                    code = RunInParallel(running, &VirtualMachineServer::Suspend);
                    if (code != SSH_SUCCESS)
                        return failed(tag, "RunInParallel(running, &VirtualMachineServer::Suspend)",
                                      code);
                } else {
                    // first holds the first failure while keep-going lets the loop go on.
                    SshCodes first = SSH_SUCCESS;
                    for (VirtualMachineServer* pVm : running) {
                        // One VM at a time: the record shows this VM marked before its command is
                        // sent, the earlier ones already carrying their own marks.
                        code = SaveRecordAhead({pVm}, GetReboot());
                        if (code != SSH_SUCCESS)
                            return failed(tag, "SaveRecordAhead({pVm}, GetReboot())", code);
                        m_bChanged = true;
                        code = pVm->Suspend();
                        // The outcome is recorded before the keep-going decision, so a failed VM's
                        // Error is saved with the record.
                        note_outcome(pVm, code);
                        if (code == SSH_SUCCESS)
                            continue;
                        if (!GoOnAfterVmFailure(tag, "pVm->Suspend()", code, first))
                            return code;
                    }
                    // Maintenance mode only once every VM is suspended.
                    if (first != SSH_SUCCESS)
                        return first;
                }
                // The reboot flag goes on record before the enter command, so a run stopped during
                // it still makes reboot_vms leave maintenance mode.
                code = SaveRecordAhead({}, true);
                if (code != SSH_SUCCESS)
                    return failed(tag, "SaveRecordAhead({}, true)", code);
                m_bChanged = true;
                code = EnterMaintenance();
                // Unless the host was seen to stay out of maintenance mode (a run stopped while
                // the command ran), it may have entered it: the record keeps saying that
                // reboot_vms must leave it, as the record written ahead said.
                if (code != SSH_VERIFY_ERR)
                    SetReboot(true);
                if (code != SSH_SUCCESS)
                    return failed(tag, "EnterMaintenance()", code);
            }
            ZebTrace(TRACE_DEBUG, tag, "suspend finished successfully\n");
            return SSH_SUCCESS;
        },
        [&] { return SessionCode(code); });
}

SshCodes ESXiServer::Reboot() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "Reboot");
    SshCodes code = SSH_SUCCESS;
    return guarded(
        tag, "ESXiServer::Reboot",
        [&] {
            code = Login();
            if (code != SSH_SUCCESS)
                return failed(tag, "Login()", code);
            // Maintenance mode is left only where suspend_vms entered it; marked VMs are resumed in
            // any case, also after a suspend_vms that ended early.
            if (GetReboot()) {
                // Set before the command, which may take effect even if its answer is lost.
                m_bChanged = true;
                code = ExitMaintenance();
                if (code != SSH_SUCCESS)
                    return failed(tag, "ExitMaintenance()", code);
                // Cleared only after the query confirmed the host left, so a failed exit keeps the
                // flag for the next run.
                SetReboot(false);
            }
            SshCodes damaged = SSH_SUCCESS;
            SshCodes first = SSH_SUCCESS;
            std::vector<VirtualMachineServer*> marked;
            for (Env::XmlObject* obj : GetVMs()) {
                auto* pVm = dynamic_cast<VirtualMachineServer*>(obj);
                if (pVm == nullptr)
                    continue;
                // A damaged entry is never sent to the host; the others are still resumed.
                if (pVm->GetRebootStatus() == TO_REBOOT && !is_vm_id(pVm->GetId())) {
                    ZebTrace(TRACE_ERROR, tag, "damaged VM id '%s' (VM %s): not resumed\n",
                             pVm->GetId().c_str(), pVm->GetName().c_str());
                    // Remembered and returned only after the other marked VMs were handled.
                    damaged = SSH_INTERNAL_ERR;
                    continue;
                }
                // With parallel logins the loop only collects the marked VMs; they are resumed
                // after it, in one RunInParallel.
                if (m_nParallel > 1) {
                    if (pVm->GetRebootStatus() == TO_REBOOT)
                        marked.push_back(pVm);
                    continue;
                }
                if (pVm->GetRebootStatus() != TO_REBOOT)
                    continue;
                m_bChanged = true;
                code = pVm->Reboot();
                note_outcome(pVm, code);
                if (code == SSH_SUCCESS)
                    continue;
                // Returning here leaves the remaining marked VMs untouched and still marked.
                if (!GoOnAfterVmFailure(tag, "pVm->Reboot()", code, first))
                    return code;
            }
            // With keep-going, every marked VM was tried before the first failure is reported.
            if (first != SSH_SUCCESS)
                return first;
            if (!marked.empty()) {
                m_bChanged = true;
                // Each worker runs Reboot, which powers on and sets REBOOTED, and records the
                // outcome in the VM's Error.
                code = RunInParallel(marked, &VirtualMachineServer::Reboot);
                if (code != SSH_SUCCESS)
                    return failed(tag, "RunInParallel(marked, &VirtualMachineServer::Reboot)",
                                  code);
            }
            // Order of the codes: a VM failure first, then a damaged id.
            if (damaged != SSH_SUCCESS)
                return damaged;
            ZebTrace(TRACE_DEBUG, tag, "reboot finished successfully\n");
            return SSH_SUCCESS;
        },
        [&] { return SessionCode(code); });
}

// Example: VMs read Suspended, Powered on, Powered off: the first gives SSH_VERIFY_ERR and the
// loop goes on, the second returns SSH_SUCCESS. Any other code from a VM stops the loop; a host
// with no VMs gives SSH_SUCCESS.
SshCodes ESXiServer::IsPoweredOn() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "IsPoweredOn");
    return guarded(
        tag, "ESXiServer::IsPoweredOn",
        [&] {
            SshCodes code = Login();
            if (code != SSH_SUCCESS)
                return failed(tag, "Login()", code);
            code = GetAllVms();
            if (code != SSH_SUCCESS)
                return failed(tag, "GetAllVms()", code);
            if (GetVMs().empty())
                return SSH_SUCCESS;
            for (Env::XmlObject* obj : GetVMs()) {
                auto* pVm = dynamic_cast<VirtualMachineServer*>(obj);
                if (pVm == nullptr)
                    continue;
                code = pVm->IsPoweredOn();
                if (code != SSH_VERIFY_ERR)
                    return code;
            }
            return SSH_VERIFY_ERR;
        },
        internal_error);
}

// The plan's lines are shown whatever the trace mode.
SshCodes ESXiServer::DryRunSuspend() {
    // Reads every VM's state one after another, even with parallel logins set, and prints each;
    // only queries are sent and nothing is saved.
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "DryRunSuspend");
    return guarded(
        tag, "ESXiServer::DryRunSuspend",
        [&] {
            SshCodes code = Login();
            if (code != SSH_SUCCESS)
                return failed(tag, "Login()", code);
            code = GetAllVms();
            if (code != SSH_SUCCESS)
                return failed(tag, "GetAllVms()", code);
            for (Env::XmlObject* obj : GetVMs()) {
                auto* pVm = dynamic_cast<VirtualMachineServer*>(obj);
                if (pVm == nullptr)
                    continue;
                code = pVm->UpdateStatus();
                if (code != SSH_SUCCESS)
                    return failed(tag, "pVm->UpdateStatus()", code);
                zeb_trace(TRACE_ALWAYS, "dry run: VM %s %s: %s\n", pVm->GetId().c_str(),
                          pVm->GetName().c_str(), pVm->GetStatus().c_str());
            }
            // With the host in maintenance mode the real Suspend would change nothing, so the plan
            // lists no VM.
            if (GetMaintenanceMode()) {
                zeb_trace(
                    TRACE_ALWAYS,
                    "dry run: the host is in maintenance mode already: no VM would be suspended\n");
                return SSH_SUCCESS;
            }
            size_t count = 0;
            for (Env::XmlObject* obj : GetVMs()) {
                auto* pVm = dynamic_cast<VirtualMachineServer*>(obj);
                // Same test as Suspend's: only a status equal to POWERED_ON counts.
                if (pVm != nullptr && pVm->GetStatus() == POWERED_ON) {
                    zeb_trace(TRACE_ALWAYS, "dry run: would suspend VM %s %s\n",
                              pVm->GetId().c_str(), pVm->GetName().c_str());
                    ++count;
                }
            }
            zeb_trace(TRACE_ALWAYS,
                      "dry run: %u VMs would be suspended, then the host would enter maintenance "
                      "mode\n",
                      static_cast<unsigned>(count));
            return SSH_SUCCESS;
        },
        internal_error);
}

// Works from the loaded list file: only VMs marked TO_REBOOT are queried and listed. Damaged ids
// are listed too and make the result SSH_INTERNAL_ERR after all others were shown.
SshCodes ESXiServer::DryRunReboot() {
    const char* tag = ZEB_TRACE_TAG("SshSrv::ESXiServer", "DryRunReboot");
    return guarded(
        tag, "ESXiServer::DryRunReboot",
        [&] {
            SshCodes code = Login();
            if (code != SSH_SUCCESS)
                return failed(tag, "Login()", code);
            // GetReboot comes from the loaded file; the mode shown otherwise is what Login just
            // read from the host.
            if (GetReboot())
                zeb_trace(TRACE_ALWAYS, "dry run: would leave maintenance mode\n");
            else
                zeb_trace(TRACE_ALWAYS, "dry run: maintenance mode is left as it is (%s)\n",
                          GetMaintenanceMode() ? "on, not entered by suspend_vms" : "off");
            SshCodes damaged = SSH_SUCCESS;
            size_t count = 0;
            for (Env::XmlObject* obj : GetVMs()) {
                auto* pVm = dynamic_cast<VirtualMachineServer*>(obj);
                if (pVm == nullptr || pVm->GetRebootStatus() != TO_REBOOT)
                    continue;
                if (!is_vm_id(pVm->GetId())) {
                    zeb_trace(TRACE_ALWAYS,
                              "dry run: damaged VM id '%s' (VM %s) would not be resumed\n",
                              pVm->GetId().c_str(), pVm->GetName().c_str());
                    damaged = SSH_INTERNAL_ERR;
                    continue;
                }
                code = pVm->UpdateStatus();
                if (code != SSH_SUCCESS)
                    return failed(tag, "pVm->UpdateStatus()", code);
                zeb_trace(TRACE_ALWAYS, "dry run: would power on VM %s %s (now: %s)\n",
                          pVm->GetId().c_str(), pVm->GetName().c_str(), pVm->GetStatus().c_str());
                ++count;
            }
            zeb_trace(TRACE_ALWAYS, "dry run: %u VMs would be powered on\n",
                      static_cast<unsigned>(count));
            return damaged;
        },
        internal_error);
}

} // namespace SshSrv
