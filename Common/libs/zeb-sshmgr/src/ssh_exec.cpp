/*
 * Runs one scripted SSH client from start to end and reads its answers. get_ssh_cmd fills
 * exec_context with the client's path and arguments. ssh_exec then points the standard handles at
 * pipes, starts the client and polls its output. Each settled block goes to def_parser, then to
 * the caller's parser, then to def_parser again, and any answer they leave in sent is typed to the
 * client. exec_context carries the state, password and result between these calls.
 * extract_response and response_parser then cut a command's echo and prompt from a block and feed
 * its lines one at a time to a line parser.
 */
#include "ssh_exec.h"

#include "misc.h"
#include "ssh_io.h"

#include "zeb-tools-trace.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#define TAG(func) ZEB_TRACE_TAG("Ssh", func)

namespace {

bool has(const char* text, const char* part) {
    return strstr(text, part) != nullptr;
}

// Any "$" or "#" anywhere in the block counts, not only at its end.
bool has_prompt(const char* text) {
    return has(text, "$") || has(text, "#");
}

// The client's own prompts and the end of the run; 1 when it dealt with the block.
int def_parser(const char* recv, char* sent, int max_sent, exec_context* cntx) {
    // Never reset: one scripted run per process.
    static int password_answers = 0;
    // Returning 0 here passes the block on to the caller's parser unhandled.
    if (recv == nullptr || sent == nullptr || cntx == nullptr || max_sent <= 0)
        return 0;
    if (is_host_key_question(recv)) {
        cntx->state = EXEC_KEY_EXCHANGE;
        // A changed key is answered with an empty line rather than "y", and the run's result
        // becomes SSH_AUTH_ERR.
        if (is_changed_host_key(recv)) {
            trace_changed_host_key(TAG("def_parser"));
            cntx->cli_result = SSH_AUTH_ERR;
            snprintf(sent, static_cast<size_t>(max_sent), "\n");
            return 1;
        }
        snprintf(sent, static_cast<size_t>(max_sent), "y\n");
        return 1;
    }
    if (isVerboseInformation(recv)) {
        ZebTrace(TRACE_DEBUG, TAG("def_parser"), "plink verbose information\n");
        return 1;
    }
    if (has(recv, "password:") && !has(recv, "weak admin's password:")) {
        // The counter goes 0, 1, 2 across three answered prompts. At the fourth prompt it is 3, so
        // the run ends. Returning 0 with state EXEC_TERMINATE lets ssh_exec stop right after the
        // block's parser passes.
        if (password_answers > 2) {
            ZebTrace(TRACE_DEBUG, TAG("def_parser"), "wrong password, terminate connection\n");
            cntx->state = EXEC_TERMINATE;
            cntx->cli_result = SSH_CANNOT_CONNECT_ERR;
            return 0;
        }
        cntx->state = EXEC_LOGIN;
        snprintf(sent, static_cast<size_t>(max_sent), "%s\n", cntx->password);
        ++password_answers;
        ZebTrace(TRACE_DEBUG, TAG("def_parser"),
                 "enter password for system password request, %d time\n", password_answers);
        return 1;
    }
    // Taken before the logout check below can switch the state to EXEC_QUIT.
    const bool quit = cntx->state == EXEC_QUIT;
    if (!has_prompt(recv)) {
        if (has(recv, "logout") || has(recv, "connection abort")) {
            cntx->state = EXEC_QUIT;
            return 1;
        }
        // The save dialogue is consumed, and its question answered "y", only while quitting.
        // Otherwise it returns 0 and belongs to the caller.
        switch (logout_save_cue(recv)) {
        case SAVE_CUE_QUESTION:
            if (quit)
                snprintf(sent, static_cast<size_t>(max_sent), "y\n");
            return quit;
        case SAVE_CUE_TEXT:
            return quit;
        case SAVE_CUE_NONE:
            break;
        }
        return 0;
    }
    // While logging in or working remotely, a prompt belongs to the caller. In other states a
    // prompt means the work is done: "quit" is typed once, and later prompts are only consumed.
    if (cntx->state == EXEC_LOGIN || cntx->state == EXEC_REMOTE)
        return 0;
    if (!quit) {
        snprintf(sent, static_cast<size_t>(max_sent), "quit\n");
        cntx->state = EXEC_QUIT;
    }
    return 1;
}

} // namespace

exec_context::exec_context() : cli_result(SSH_SUCCESS), state(EXEC_INIT) {
    ssh_path[0] = '\0';
    ssh_args[0] = '\0';
    password[0] = '\0';
    cmd[0] = '\0';
}

exec_context::~exec_context() {
    // The password does not outlive the run in freed memory.
    memset(password, 0, sizeof(password));
}

void exec_context::SetCommand(const char* szCmd) {
    // Text longer than cmd is truncated; null gives an empty command.
    snprintf(cmd, sizeof(cmd), "%s", szCmd != nullptr ? szCmd : "");
}

void exec_context::SetCommand(const std::string& sCmd) {
    SetCommand(sCmd.c_str());
}

void exec_context::ClearCmd() {
    cmd[0] = '\0';
}

SshCodes get_ssh_cmd(exec_context* cntx, const char* username, const char* host) {
    if (cntx == nullptr || username == nullptr || host == nullptr)
        return SSH_INTERNAL_ERR;
    if (get_client_path(cntx->ssh_path, sizeof(cntx->ssh_path)) != 0 ||
        !file_exists(cntx->ssh_path))
        return SSH_CLIENT_NOT_FOUND_ERR;
    // The arguments begin with a space so they can follow the path directly. "-v" makes the client
    // print the connection chatter that isVerboseInformation recognises.
    snprintf(cntx->ssh_args, sizeof(cntx->ssh_args), " -ssh -v %s@%s", username, host);
    return SSH_SUCCESS;
}

// The outcome is reported through cntx->state and cntx->cli_result; the return value only flags
// bad arguments or pipe setup failure.
SshCodes ssh_exec(exec_context* cntx, parser_handler parser, int timeout) {
    if (cntx == nullptr || parser == nullptr)
        return SSH_INTERNAL_ERR;
    ZebTrace(TRACE_DEBUG, TAG("ssh_exec"), "preparing to execute ssh client...\n");
    // Seconds of silence allowed before giving up, cut to 10 once the session is quitting.
    int limit = timeout;
    fd_handle stdin_def, stdout_def, stderr_def, stdout_r, stdout_w, stdout_e, stdin_r, stdin_w;

    cntx->state = EXEC_INIT;
    if (!create_pipes(stdin_def, stdout_def, stderr_def, stdout_r, stdout_w, stdout_e, stdin_r,
                      stdin_w))
        return SSH_INTERNAL_ERR;
    cntx->state = EXEC_STARTING;
    pid_t pid = run_ssh_process(stdin_r, stdout_w, stdout_e, stdin_def, stdout_def, stderr_def,
                                cntx->ssh_path, cntx->ssh_args);
    if (pid != 0) {
        ZebTrace(TRACE_DEBUG, TAG("ssh_exec"), "ssh client is executed:\n");
        ZebTrace(TRACE_DEBUG, TAG("ssh_exec"), "%s%s\n", cntx->ssh_path, cntx->ssh_args);
        cntx->state = EXEC_CONNECTING;

        char recv[SSH_BUF_SIZE];
        char sent[SSH_BUF_SIZE];
        const int max_read = SSH_BUF_SIZE - 1;
        time_t last_output = time(nullptr);
        int prev_avail = 0;
        while (wait_process(pid) == 0 && time(nullptr) - last_output <= limit) {
            ZebTrace(TRACE_DEBUG, TAG("ssh_exec"), "read ssh session output loop\n");
            if (cntx->state == EXEC_QUIT)
                limit = 10;
            memset(recv, 0, sizeof(recv));
            memset(sent, 0, sizeof(sent));
            int avail = get_bytes_avail(stdout_r);
            if (avail > 0)
                last_output = time(nullptr);
            // A block is read only when two polls in a row report the same nonzero count, so
            // output still arriving is not split. Example: polls of 40, 120 and 120 bytes read at
            // the third.
            if (avail != prev_avail) {
                prev_avail = avail;
                continue;
            }
            if (avail == 0)
                continue;
            // At most max_read bytes are read, leaving room for the terminator in recv.
            int got = read_fdhandle(stdout_r, recv, max_read, avail);
            if (got <= 0) {
                ZebTrace(TRACE_ERROR, TAG("ssh_exec"), "cannot read data\n");
                cntx->state = EXEC_TERMINATED;
                break;
            }
            recv[got] = '\0';
            str_remove_single_cr(recv, sizeof(recv));
            trace_recv(recv);
            str_remove_ending(recv);
            if (recv[0] == '\0')
                continue;

            // def_parser goes first for the client's prompts. The caller then gets what remains. A
            // last def_parser pass sees the block again after the caller may have changed the
            // state.
            int dealt = def_parser(recv, sent, max_read, cntx);
            if (!dealt)
                dealt = parser(recv, sent, max_read, cntx);
            if (!dealt)
                dealt = def_parser(recv, sent, max_read, cntx);
            if (!dealt)
                ZebTrace(TRACE_ERROR, TAG("ssh_exec"), "cannot parse output.\n");
            // Checked before writing, so nothing is typed to a client being abandoned.
            if (cntx->state == EXEC_TERMINATE)
                break;
            if (sent[0] != '\0') {
                int written = write_fdhandle(stdin_w, sent);
                if (written <= 0) {
                    // A failed write is tolerated while quitting, since the client may already
                    // have ended.
                    if (cntx->state != EXEC_QUIT) {
                        ZebTrace(TRACE_ERROR, TAG("ssh_exec"), "cannot write data.\n");
                        cntx->state = EXEC_TERMINATED;
                        break;
                    }
                } else {
                    trace_typed(sent, written, cntx->password, "\n");
                }
            }
        }

        // Any leftover output is read once, only for the trace.
        int avail = get_bytes_avail(stdout_r);
        if (avail > 0) {
            ZebTrace(TRACE_DEBUG, TAG("ssh_exec"), "ssh process output buffer not empty\n");
            int got = read_fdhandle(stdout_r, recv, max_read, avail);
            recv[got > 0 ? got : 0] = '\0';
            str_remove_single_cr(recv, sizeof(recv));
            trace_recv(recv);
        }
        if (time(nullptr) - last_output > limit && cntx->state != EXEC_TERMINATED &&
            cntx->state != EXEC_QUIT) {
            ZebTrace(TRACE_DEBUG, TAG("ssh_exec"), "client canceled by timeout\n");
            cntx->state = EXEC_CANCELED_BY_TIMEOUT;
        }
        // The client sees the end of its input and may end by itself.
        close_fdhandle(stdin_w);
        close_client(pid);
    }
    close_fdhandle(stdout_r);
    close_fdhandle(stdout_w);
    close_fdhandle(stdout_e);
    close_fdhandle(stdin_r);
    close_fdhandle(stdin_w);
    restore_std_fdhandles(stdin_def, stdout_def, stderr_def);
    return SSH_SUCCESS;
}

// Example: recv "uname\nLinux\n~ # " with cmd "uname" starts at "Linux\n~ # ". The first '#' is
// cut together with its line, leaving "Linux". When cmd is not found, the whole of recv is used.
void extract_response(char* recv, char* cmd, char* response, int size) {
    if (recv == nullptr || cmd == nullptr || response == nullptr || size <= 0)
        return;
    const char* start = recv;
    const char* echo = strstr(recv, cmd);
    if (echo != nullptr) {
        start = echo + strlen(cmd);
        while (*start == '\r' || *start == '\n')
            ++start;
    }
    snprintf(response, static_cast<size_t>(size), "%s", start);
    char* prompt = strpbrk(response, "$#");
    if (prompt != nullptr) {
        // The prompt's whole line goes, not only its tail.
        *prompt = '\0';
        size_t len = strlen(response);
        while (len > 0 && response[len - 1] != '\r' && response[len - 1] != '\n')
            response[--len] = '\0';
    }
    str_remove_ending(response);
}

// Lines are split at '\r' only; the '\n' of a "\r\n" pair is skipped as the next line's leading
// line end. A response ending in a line end hands the parser a final empty line. Each line is cut
// to 99 characters, and a parser result of 0 stops the walk.
void response_parser(char* response, exec_context* cntx, line_parser_handler parser) {
    if (response == nullptr || parser == nullptr)
        return;
    std::string copy(response);
    size_t pos = 0;
    for (;;) {
        while (pos < copy.size() && (copy[pos] == '\r' || copy[pos] == '\n'))
            ++pos;
        size_t cr = copy.find('\r', pos);
        std::string text = copy.substr(pos, (cr == std::string::npos ? copy.size() : cr) - pos);
        char line[100];
        snprintf(line, sizeof(line), "%s", text.c_str());
        str_remove_ending(line);
        if (parser(line, cntx) == 0 || cr == std::string::npos)
            return;
        pos = cr + 1;
    }
}

void release_cntx(exec_context** pp_cntx) {
    if (pp_cntx == nullptr)
        return;
    // Sets the caller's pointer to null so it cannot be deleted twice.
    delete *pp_cntx;
    *pp_cntx = nullptr;
}
