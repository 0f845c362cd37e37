// One interactive SSH login driven through the external client plink: the session answers the
// client's host-key question and password prompt itself, writes command lines to the client and
// returns each settled block of output cleaned of the echoed command.
#ifndef ZEB_SSH_SESSION_H
#define ZEB_SSH_SESSION_H

#include "SshCodes.h"
#include "ssh_defines.h"

#include <string>
#include <vector>

namespace Ssh {

class SshSession {
public:
    typedef ExecState SshState;

    SshSession();
    virtual ~SshSession();
    SshSession(const SshSession&) = delete;
    SshSession& operator=(const SshSession&) = delete;

    SshCodes Init();
    SshCodes RunSshClient(const char* cszHost, const char* cszUser, const char* cszPassword);
    SshCodes SendCommand(const std::string& sCommand);
    // The whole answer: everything the client printed until its output came to rest (after a
    // command: and ended in the shell prompt, or rested a while longer without one). *ppResponse
    // points to the session's own text, valid until the next call on the session.
    SshCodes GetResponse(char** ppResponse);
    void CloseSession();
    // Ends the client's input: once logged in, types the shell's "exit" first (a shell on a pty
    // never sees the end of the client's input), then closes it, so that the client ends by
    // itself. CloseSession does this too.
    void EndInput();

    SshState GetState() { return m_state; }
    void SetState(SshState state) { m_state = state; }
    int GetTimeout() { return m_nTimeout; }
    void SetTimeout(int nTimeout) { m_nTimeout = nTimeout; }
    // A fast session takes an answer as soon as the shell prompt has followed the command's echo
    // (the client's login prompts likewise), polling every few milliseconds instead of letting
    // the output rest for a second. Answers without a prompt still wait as long as by default.
    void SetFast(bool fast) { m_bFast = fast; }
    bool GetFast() const { return m_bFast; }
    SshCodes StateToSshcode(SshCodes curcode) const;
    // Host keys the client accepts (its -hostkey), as fingerprints; none: the client asks, and
    // the session accepts a key it sees for the first time.
    void SetHostKeys(const std::vector<std::string>& keys) { m_hostKeys = keys; }

protected:
    SshCodes GetRunSshCommand(const char* cszHost, const char* cszUser);
    SshCodes GetData();
    void NormalizeResponse();
    // 1 when the response was the client's or a prompt the session dealt with, 0 when it belongs
    // to the caller. An answer to send back is left in m_command.
    int DefaultParser(SshCodes& errcode);

private:
    bool WriteAnswer();
    // Moves everything the client has written so far into m_received; false when reading fails.
    bool ReadAvailable(int avail);
    // Whether the output that has rested for quiet_polls polls is a whole answer.
    bool AnswerComplete(int quiet_polls) const;
    bool FastAnswerComplete(int quiet_polls, long rest_ms) const;

    fd_handle stdout_r;
    fd_handle stdout_w;
    fd_handle stdout_e;
    fd_handle stdin_r;
    fd_handle stdin_w;
    fd_handle stdout_def;
    fd_handle stdin_def;
    fd_handle stderr_def;

    SshState m_state;
    char m_szPath[SSH_BUF_SIZE];
    char m_szArgs[SSH_BUF_SIZE];
    std::string m_received; // raw output collected for the current answer
    std::string m_response; // the answer handed to the caller
    char m_command[SSH_BUF_SIZE];
    proc_handle m_iProcessId;
    int m_nTimeout;
    std::string m_sPassword;
    bool m_bFast = false;
    // Once a password has been typed, the next password prompt means it was refused. Per client
    // started: a session may log in again after a failure.
    bool m_bPasswordAnswered = false;
    std::vector<std::string> m_hostKeys;
};

} // namespace Ssh

#endif
