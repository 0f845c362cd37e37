// The parts of the platform layer that are the same on every platform.
#include "ssh_io.h"
#include "ssh_platform.h"

#include "zeb-tools-trace.h"

#include <cstring>
#include <string>

void trace_sent(const char* sent, int b_written) {
    if (sent == nullptr)
        return;
    // Shows the requested length next to the count actually written, so a short write is visible.
    zeb_trace(TRACE_DEBUG,
              "\n======= sent data begin == %4d bytes to write ==\n%s\n======= sent data ended == "
              "%4d bytes was sent ==\n\n",
              static_cast<int>(strlen(sent)), sent, b_written);
}

void trace_recv(char* recv) {
    zeb_trace(TRACE_DEBUG,
              "\n============== received data begin ==============\n%s\n============== received "
              "data ended ==============\n\n",
              recv != nullptr ? recv : "");
}

// The whole sent text is compared with the password plus the line end. A match is traced as eight
// stars, so a typed password does not appear in the trace.
void trace_typed(const char* sent, int written, const char* password, const char* line_end) {
    if (sent == nullptr)
        return;
    const std::string password_line = std::string(password) + line_end;
    if (password_line == sent)
        trace_sent((std::string("********") + line_end).c_str(), written);
    else
        trace_sent(sent, written);
}

void close_client(proc_handle child) {
    if (child == PROC_NONE)
        return;
    // The client gets up to 50 polls of 100 ms, about 5 s, to end by itself after its input is
    // closed. After being terminated it gets up to 3 s more to be reaped. Its handle is released
    // in either case.
    const int poll_ms = 100;
    const int grace_polls = 50;
    const int kill_polls = 30;
    bool ended = false;
    for (int poll = 0; poll < grace_polls && !ended; ++poll)
        ended = wait_process_for(child, poll_ms) != 0;
    if (!ended) {
        zeb_trace(TRACE_WARNING, "client terminated forcibly\n");
        terminate_process(child);
        // Reaped here, so that no ended client is left behind as a zombie.
        for (int poll = 0; poll < kill_polls && !ended; ++poll)
            ended = wait_process_for(child, poll_ms) != 0;
    }
    release_process(child);
}

void restore_std_fdhandles(fd_handle& stdin_def, fd_handle& stdout_def, fd_handle& stderr_def) {
    restore_std_fdhandle(stdout_def, STD_OUTPUT_HANDLE);
    restore_std_fdhandle(stdin_def, STD_INPUT_HANDLE);
    restore_std_fdhandle(stderr_def, STD_ERROR_HANDLE);
}

int create_pipes(fd_handle& stdin_def, fd_handle& stdout_def, fd_handle& stderr_def,
                 fd_handle& stdout_r, fd_handle& stdout_w, fd_handle& stdout_e, fd_handle& stdin_r,
                 fd_handle& stdin_w) {
    // Everything starts as FD_NONE, so the cleanup below can close any subset that was created.
    stdin_def = stdout_def = stderr_def = FD_NONE;
    stdout_r = stdout_w = stdout_e = stdin_r = stdin_w = FD_NONE;
    fd_handle out[2] = {FD_NONE, FD_NONE};
    fd_handle in[2] = {FD_NONE, FD_NONE};

    stdout_def = save_std_fdhandle(STD_OUTPUT_HANDLE);
    stdin_def = save_std_fdhandle(STD_INPUT_HANDLE);
    stderr_def = save_std_fdhandle(STD_ERROR_HANDLE);
    // The pipes are made only after all three standard handles have been saved.
    bool ok = stdout_def != FD_NONE && stdin_def != FD_NONE && stderr_def != FD_NONE &&
              create_pipe(out) == 0 && create_pipe(in) == 0;
    if (ok) {
        // The write end of one pipe becomes stdout and the read end of the other becomes stdin, so
        // a child started next inherits them. The tool keeps duplicates of the opposite ends.
        stdout_w = dup2_std_fdhandle(out[1], STD_OUTPUT_HANDLE);
        stdout_r = dup_fdhandle(out[0]);
        ok = stdout_w != FD_NONE && stdout_r != FD_NONE && make_private_fdhandle(stdout_r) == 0;
    }
    if (ok) {
        stdin_r = dup2_std_fdhandle(in[0], STD_INPUT_HANDLE);
        stdin_w = dup_fdhandle(in[1]);
        ok = stdin_r != FD_NONE && stdin_w != FD_NONE && make_private_fdhandle(stdin_w) == 0;
    }
    if (ok) {
        // stderr is a copy of the same pipe, so the client's errors arrive mixed into its output.
        stdout_e = dup2_std_fdhandle(stdout_w, STD_ERROR_HANDLE);
        ok = stdout_e != FD_NONE;
    }
    // The originals are closed so that each pipe end is held only by the handles returned.
    // Otherwise a stray write end would keep the reader from ever seeing the end of the output.
    close_fdhandle(out[0]);
    close_fdhandle(out[1]);
    close_fdhandle(in[0]);
    close_fdhandle(in[1]);
    if (ok)
        return 1;

    // stdout_w, stdin_r and stdout_e are the standard handles now: closing them and putting the
    // saved ones back in their place leaves the tool as it was.
    close_fdhandle(stdout_r);
    close_fdhandle(stdin_w);
    close_fdhandle(stdout_w);
    close_fdhandle(stdin_r);
    close_fdhandle(stdout_e);
    restore_std_fdhandles(stdin_def, stdout_def, stderr_def);
    return 0;
}

// After the start, the tool closes its copies of the child's ends and gets its own standard
// handles back. The child then holds the only write end of the output pipe.
proc_handle run_ssh_process(fd_handle& fd_in, fd_handle& fd_out, fd_handle& fd_err,
                            fd_handle& stdin_def, fd_handle& stdout_def, fd_handle& stderr_def,
                            const char* filepath, const char* args) {
    if (filepath == nullptr || args == nullptr)
        return PROC_NONE;
    const fd_handle saved[3] = {stdin_def, stdout_def, stderr_def};
    proc_handle child = start_child(fd_in, fd_out, fd_err, saved, filepath, args);
    if (child == PROC_NONE)
        return PROC_NONE;
    close_fdhandle(fd_out);
    close_fdhandle(fd_in);
    close_fdhandle(fd_err);
    restore_std_fdhandles(stdin_def, stdout_def, stderr_def);
    return child;
}
