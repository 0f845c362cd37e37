#include "SshServer.h"
#include "ToolOptions.h"
#include "ssh_io.h"
#include "zeb-tools-trace.h"

#include <memory>
#include <sys/stat.h>

namespace {

bool file_exists(const Env::String& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The host a list file belongs to is the one given with -host: the file's own "host" is a record,
// never an address. A file without one (written by hand) counts as this host's. Names compare
// without regard to case.
bool belongs_to(const SshSrv::ESXiServer& file, const Env::String& host) {
    return file.GetHost().empty() || file.GetHost().Equal(host, false);
}

int refuse_other_host(const Env::String& listfile, const Env::String& fileHost,
                      const Env::String& host) {
    ZebTrace(TRACE_ERROR, "main",
             "the list file '%s' belongs to host '%s', not to '%s'; it is left as it is\n",
             listfile.c_str(), fileHost.c_str(), host.c_str());
    return SSH_INTERNAL_ERR;
}

int refuse_unwritable(const Env::String& listfile) {
    ZebTrace(TRACE_ERROR, "main", "can't write esxi server structure to xml ('%s')\n",
             listfile.c_str());
    return SSH_INTERNAL_ERR;
}

// The list file is the only record of which VMs to resume, so suspend_vms checks it before it
// changes anything on the host: an earlier list file must be readable (its marks may still be
// needed) and this host's, and a new one must be writable.
int check_list_file_for_suspend(const Env::String& listfile, const Env::String& host,
                                std::unique_ptr<SshSrv::ESXiServer>& earlier) {
    if (file_exists(listfile)) {
        earlier.reset(new SshSrv::ESXiServer());
        if (!earlier->Load(listfile)) {
            ZebTrace(TRACE_ERROR, "main", "'%s' is no readable VM list file; it is left as it is\n",
                     listfile.c_str());
            return SSH_INTERNAL_ERR;
        }
        if (!belongs_to(*earlier, host))
            return refuse_other_host(listfile, earlier->GetHost(), host);
    }
    if (!Env::XmlObject::CanSave(listfile))
        return refuse_unwritable(listfile);
    return SSH_SUCCESS;
}

// reboot_vms reads the host's record; the address stays the one of the command line.
int load_list_file_for_reboot(SshSrv::ESXiServer& server, const Env::String& listfile,
                              const Env::String& host) {
    if (!server.Load(listfile)) {
        ZebTrace(TRACE_ERROR, "main", "can't read esxi server structure from xml\n");
        return SSH_INTERNAL_ERR;
    }
    if (!belongs_to(server, host))
        return refuse_other_host(listfile, server.GetHost(), host);
    server.SetHost(host);
    if (!Env::XmlObject::CanSave(listfile))
        return refuse_unwritable(listfile);
    return SSH_SUCCESS;
}

int suspend(SshSrv::ESXiServer& server, const SshSrv::ESXiServer* earlier,
            const Env::String& listfile) {
    // Saved during the run as well, before every change on the host.
    server.SetRecord(listfile, earlier);
    int code = server.Suspend();
    // Without the host's listing the run learned nothing: an earlier file stays as it is.
    if (!server.HasListing() && earlier != nullptr) {
        ZebTrace(TRACE_DEBUG, "main", "nothing learned from the host, list file kept\n");
        return code;
    }
    // The file is written whatever the suspend reached: it holds the marks.
    if (server.SaveRecord() != SSH_SUCCESS)
        code = SSH_INTERNAL_ERR;
    return code;
}

int run_on_host(SshSrv::ESXiServer& server, const ToolOptions& options,
                const SshSrv::ESXiServer* earlier) {
    const Env::String& listfile = options.listfile.value;
    // The other modes change nothing anyway.
    if (options.dryrun && options.mode.value == SRV_OP_SUSPEND)
        return server.DryRunSuspend();
    if (options.dryrun && options.mode.value == SRV_OP_REBOOT)
        return server.DryRunReboot();
    switch (options.mode.value) {
    case SRV_OP_CHECK_AUTH:
        return server.Login();
    case SRV_OP_CHECK_SRV_MODE: {
        SshCodes code = server.Login();
        if (code != SSH_SUCCESS)
            return code;
        if (server.GetMaintenanceMode()) {
            ZebTrace(TRACE_DEBUG, "main", "VMWare host is in maintenanace mode\n");
            return SSH_SUCCESS;
        }
        ZebTrace(TRACE_DEBUG, "main", "VMWare host is not in maintenance mode\n");
        return SSH_VERIFY_ERR;
    }
    case SRV_OP_REBOOT: {
        SshCodes code = server.Reboot();
        // A run that changed nothing on the host leaves the record as it was.
        if (!server.ChangedHost()) {
            ZebTrace(TRACE_DEBUG, "main", "nothing changed on the host, list file kept\n");
            return code;
        }
        server.SetRecord(listfile, nullptr);
        return server.SaveRecord() == SSH_SUCCESS ? code : SSH_INTERNAL_ERR;
    }
    case SRV_OP_SUSPEND:
        return suspend(server, earlier, listfile);
    default:
        ZebTrace(TRACE_ERROR, "main", "Invalid tool mode\n");
        return SSH_INVALID_PARAM_ERR;
    }
}

} // namespace

int run_mode(const ToolOptions& options) {
    std::unique_ptr<SshSrv::ESXiServer> server;
    try {
        // Ctrl+C and the like stop the run at its next step; the list file is still written and
        // the client ended below.
        install_interrupt_handlers();
        server.reset(
            new SshSrv::ESXiServer(options.host.value, options.user.value, options.password.value));
        server->SetTimeout(options.timeout.value);
        server->SetFast(options.fast);
        server->SetParallel(options.parallel.value);
        server->SetHostKeys(options.hostkeys);
        server->SetKeepGoing(options.keepgoing);
        if (options.dryrun)
            zeb_trace(TRACE_ALWAYS, "dry run: nothing is changed on the host or on disk\n");

        // The list file is checked before the client starts, so that a bad file changes nothing.
        std::unique_ptr<SshSrv::ESXiServer> earlier;
        int code = SSH_SUCCESS;
        if (options.mode.value == SRV_OP_SUSPEND)
            code = check_list_file_for_suspend(options.listfile.value, options.host.value, earlier);
        else if (options.mode.value == SRV_OP_REBOOT)
            code = load_list_file_for_reboot(*server, options.listfile.value, options.host.value);
        if (code == SSH_SUCCESS)
            code = server->Init();
        if (code == SSH_SUCCESS)
            code = run_on_host(*server, options, earlier.get());
        if (options.dryrun && code == SSH_SUCCESS &&
            (options.mode.value == SRV_OP_SUSPEND || options.mode.value == SRV_OP_REBOOT))
            zeb_trace(TRACE_ALWAYS,
                      "dry run: list file '%s' can be written; the run would be "
                      "possible\n",
                      options.listfile.value.c_str());
        if (interrupt_requested()) {
            ZebTrace(TRACE_ERROR, "main", "interrupted\n");
            code = SSH_INTERRUPTED;
        }
        // Ends the SSH client before the exit line is printed.
        server.reset();
        return code;
    } catch (...) {
        ZebTrace(TRACE_ERROR, "main", "\nProgram execution error\n");
        return SSH_INTERNAL_ERR;
    }
}
