// Text helpers for the client's output.
#ifndef ZEB_SSH_MISC_H
#define ZEB_SSH_MISC_H

#include <string>

void str_remove_ending(char* str);
void str_remove_single_cr(char* str, int len);
char* get_last_error_str(unsigned long err, char* buf, int len);

// The client's question whether to trust the host's key.
bool is_host_key_question(const char* recv);
// That question asked for a key that differs from the one accepted before: the host may be
// another machine posing as it.
bool is_changed_host_key(const char* recv);
// Says, at TRACE_ERROR, that the connection is abandoned and where the accepted key is kept.
void trace_changed_host_key(const char* tag);
// The client's refusal of a host key that matches none of the keys pinned on its command line.
bool is_rejected_host_key(const char* recv);
// The "SHA256:..." fingerprint that the client's host-key question shows; empty when none.
std::string host_key_fingerprint(const char* recv);

// True for the client's own connection chatter; a shell prompt or a password prompt never is.
bool isVerboseInformation(const char* recv);

// The last line of the text looks like the remote shell waiting for a command ("~ # ",
// "[root@host:~] "): the answer of a command is complete.
bool ends_with_shell_prompt(const char* text);

// What a settled block of client output is to the session. Prompts of the client are only looked
// for while logging in: after that, command output that merely contains such words is the
// caller's.
enum SessionCue {
    CUE_NONE = 0,          // output for the caller
    CUE_HOST_KEY,          // the client asks whether to trust the host's key
    CUE_CHANGED_HOST_KEY,  // the same for a key that differs from the accepted one
    CUE_HOST_KEY_REJECTED, // the client refused a key that is none of the pinned ones, and ends
    CUE_PASSWORD,          // the client asks for the password
    CUE_CHATTER,           // the client's own connection messages
    CUE_SESSION_END        // the client reports the end of the connection
};
SessionCue session_cue(const char* text, bool logging_in);

// Texts of a device that asks to save its configuration when the user logs out (an ESXi host never
// asks). They are the session's while it logs out and the caller's otherwise.
enum LogoutSaveCue {
    SAVE_CUE_NONE = 0, // none of them
    SAVE_CUE_TEXT,     // its notice, its result or the echo of the answer
    SAVE_CUE_QUESTION  // the question whether to save, to be answered "y" while logging out
};
LogoutSaveCue logout_save_cue(const char* text);

#ifndef _WIN32
// Same signatures as the Windows C run-time's functions.
int _dup2(int oldfd, int newfd);
int _pipe(int* pfds, unsigned int psize, int textmode);
#endif

#endif
