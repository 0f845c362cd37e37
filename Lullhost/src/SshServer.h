// The ESXi host and its virtual machines as objects that talk through one SSH
// session and are kept in the VM list file.
#ifndef LULLHOST_SSH_SERVER_H
#define LULLHOST_SSH_SERVER_H

#include "SshCodes.h"
#include "XmlObjectList.h"

#include <memory>
#include <string>
#include <vector>

namespace Ssh {
class SshSession;
}

namespace SshSrv {

class CliParser;
// The logins of parallel runs, kept from one step to the next.
struct WorkerPool;

// Every operation answers 2 here: this kind of server does not support it.
class SshServer : public Env::XmlObject {
    ENV_XML_OBJECT(SshServer, Env::XmlObject)
    ENV_XML_ATTR(Env::String, Status, "")

public:
    SshServer() = default;
    SshServer(Ssh::SshSession* session, CliParser* parser, const Env::String& name);
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;
    ~SshServer() override = default;

    virtual SshCodes Login();
    virtual SshCodes Suspend();
    virtual SshCodes Reboot();
    virtual SshCodes PowerOn();
    virtual SshCodes IsPoweredOn();
    virtual SshCodes PowerOff();
    virtual SshCodes UpdateStatus();
    // Called by the parser for every VM line of the host's listing.
    virtual SshCodes AddChild(Env::String& id, Env::String& name);

    void SetSession(Ssh::SshSession* session) { m_pSshSession = session; }
    void SetParser(CliParser* parser) { m_pParser = parser; }

protected:
    // The command step: sends the command's text, fetches the answer and parses it; the first
    // failing call is traced with its literal text and its code returned. The three parts serve
    // the operations that go their own way after one of them.
    SshCodes CommandStep(const char* tag, int command, const Env::String& text);
    SshCodes SendStep(const char* tag, int command, const Env::String& text);
    SshCodes FetchStep(const char* tag, char** ppResponse);
    SshCodes ParseStep(const char* tag, int command, const char* pResponse);
    // What a failure after code means in the session's state (2 without a session).
    SshCodes SessionCode(SshCodes code) const;

    CliParser* m_pParser = nullptr;           // not owned
    Ssh::SshSession* m_pSshSession = nullptr; // not owned
};

class VirtualMachineServer : public SshServer {
    ENV_XML_OBJECT(VirtualMachineServer, SshServer)
    ENV_XML_ATTR(Env::String, Id, "")
    // "" (not marked), "to reboot" or "rebooted".
    ENV_XML_ATTR(Env::String, RebootStatus, "")
    // Seconds without output that a suspend or power command may take.
    ENV_XML_ATTR(int, Timeout, 300)
    // The exit code of this run's suspend or power-on of the VM when it failed; "" when it
    // succeeded or was not tried. Files without it read as "".
    ENV_XML_ATTR(Env::String, Error, "")

public:
    VirtualMachineServer() = default;
    VirtualMachineServer(Ssh::SshSession* session, CliParser* parser);
    VirtualMachineServer(Ssh::SshSession* session, CliParser* parser, const Env::String& id,
                         const Env::String& name);

    SshCodes Suspend() override;
    SshCodes Reboot() override;
    SshCodes PowerOn() override;
    SshCodes IsPoweredOn() override;
    SshCodes PowerOff() override;
    SshCodes UpdateStatus() override;

private:
    struct PowerCommand;
    SshCodes RunPowerCommand(const PowerCommand& pc, const Env::String& text);
    // false (and traced) for an id that must never reach a command line.
    bool CheckId(const char* tag) const;
};

class ESXiServer : public SshServer {
    ENV_XML_OBJECT(ESXiServer, SshServer)
    ENV_XML_ATTR(Env::String, Host, "")
    ENV_XML_ATTR(Env::String, User, "")
    ENV_XML_ATTR(Env::String, Password, "")
    ENV_XML_CHILD(Env::XmlObjectList, VMs)
    ENV_XML_ATTR(int, Timeout, 300)
    ENV_XML_ATTR(bool, MaintenanceMode, false)
    // Set once suspend_vms has suspended the VMs and entered maintenance mode.
    ENV_XML_ATTR(bool, Reboot, false)

public:
    // Both create the parser and the session, which the host owns.
    ESXiServer();
    ESXiServer(const Env::String& host, const Env::String& user, const Env::String& password);
    ~ESXiServer() override;

    // Hands the host's session and parser to the VMs read from the file.
    bool FromXml(const Env::XmlNode* node) override;

    SshCodes AddChild(Env::String& id, Env::String& name) override;

    SshCodes Init();
    // See Ssh::SshSession::SetFast.
    void SetFast(bool fast);
    // Suspends (and, in Reboot, powers on) up to n VMs at once, each over a login of its own;
    // 1 goes through them one after the other over the host's session.
    void SetParallel(int n) { m_nParallel = n; }
    // Host keys the client accepts (fingerprints); none: a key seen for the first time is taken.
    void SetHostKeys(const std::vector<std::string>& keys);
    // Suspend and Reboot go on with the other VMs after one failed, each after a failure over a
    // new login (the failed command may still hold the old one); they answer the first failure,
    // and Suspend enters maintenance mode only when every VM was suspended.
    void SetKeepGoing(bool keepGoing) { m_bKeepGoing = keepGoing; }
    SshCodes Login() override;
    SshCodes GetAllVms();
    SshCodes GetMaintenance();
    SshCodes EnterMaintenance();
    SshCodes ExitMaintenance();
    SshCodes Suspend() override;
    SshCodes Reboot() override;
    SshCodes IsPoweredOn() override;
    // What Suspend and Reboot would do, printed: they log in and read the VMs' states but send
    // nothing that changes the host. Reboot's plan is that of the list file read into the object.
    SshCodes DryRunSuspend();
    SshCodes DryRunReboot();

    // True once the host's VM listing has been read in this run: only then does the object know
    // more than an earlier list file.
    bool HasListing() const { return m_bListed; }
    // True once this run has sent a command that changes the host (maintenance mode, a VM's power
    // state).
    bool ChangedHost() const { return m_bChanged; }

    // Where Suspend keeps its record: the list file, saved once the VMs are listed and again
    // before every change on the host, so that a run stopped anywhere leaves a file that names
    // every VM whose suspend was sent. earlier is the file found there before the run (this
    // host's), whose marks are carried over; null for none.
    void SetRecord(const Env::String& path, const ESXiServer* earlier);
    // Saves the record (carrying the earlier marks over first, once the VMs are listed); 2 (and
    // traced) when the file cannot be written.
    SshCodes SaveRecord();
    // Takes over the record of an earlier suspend_vms (its list file) where it still holds: a VM
    // marked "to reboot" there that is still suspended (or whose state this run did not read)
    // keeps its mark, and "reboot" stays set
    // while the host is still in maintenance mode, so that reboot_vms still resumes them.
    void CarryOverMarks(const ESXiServer& earlier);

private:
    SshCodes ChangeMaintenance(bool enter);
    // Ends the host's client and logs in anew.
    SshCodes LogInAgain();
    // After a VM's command failed with `code`: under -keepgoing (and unless interrupted) notes the
    // run's first failure in `first`, logs in again and returns true to go on with the next VM;
    // otherwise returns false with the run's result in `code`.
    bool GoOnAfterVmFailure(const char* tag, const char* call, SshCodes& code, SshCodes& first);
    // Runs step on every VM of vms, up to m_nParallel at once. Like the sequential run it hands
    // out no further VM once one has failed (unless it keeps going), and answers the failure of
    // the first VM in the list that failed. Logins are started a few at a time, a refused one is
    // tried again, and a login that never succeeds leaves its VMs to the others.
    SshCodes RunInParallel(const std::vector<VirtualMachineServer*>& vms,
                           SshCodes (VirtualMachineServer::*step)());
    // Ends the logins that RunInParallel keeps for its next step, all at once; the host's end
    // does it, so that they cost the run no time before then.
    void EndParallelLogins();

    // Saves the record as it will read once the change under way has been sent.
    SshCodes SaveRecordAhead(const std::vector<VirtualMachineServer*>& marked, bool reboot);

    bool m_bListed = false;
    bool m_bChanged = false;
    bool m_bCarried = false;
    Env::String m_sRecordPath;
    const ESXiServer* m_pEarlier = nullptr;
    bool m_bFast = false;
    int m_nParallel = 1;
    bool m_bKeepGoing = false;
    std::vector<std::string> m_hostKeys;
    std::unique_ptr<WorkerPool> m_pool;
};

} // namespace SshSrv

#endif
