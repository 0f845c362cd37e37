/*
 * Text helpers that clean and classify blocks of the SSH client's output. The cleaners cut
 * trailing line ends and drop lone carriage returns in place, keeping "\r\n" pairs. session_cue
 * sorts a block for the login phase, checking in a fixed order: a refused key, a host-key
 * question, a password prompt, the client's chatter and the end of the connection.
 * ends_with_shell_prompt decides whether a command's answer is complete, and logout_save_cue
 * recognises a device's save-on-logout dialogue. The host-key helpers find the question, pick out
 * its fingerprint and trace an abandoned connection.
 */
#include "misc.h"

#include "ssh_defines.h"
#include "ssh_io.h"
#include "zeb-tools-trace.h"

#include <cstring>

void str_remove_ending(char* str) {
    if (str == nullptr)
        return;
    size_t len = strlen(str);
    // Works from the end only, so "a\r\nb\n\n" becomes "a\r\nb" and inner line ends stay.
    while (len > 0 && (str[len - 1] == '\r' || str[len - 1] == '\n'))
        str[--len] = '\0';
}

void str_remove_single_cr(char* str, int len) {
    if (str == nullptr || len <= 0)
        return;
    int out = 0;
    // At most len - 1 characters are kept, so the terminator always fits. Reading str[in + 1]
    // stays in bounds because str[in] is not the terminator. Example: "a\rb\r\n" becomes "ab\r\n".
    for (int in = 0; str[in] != '\0' && out < len - 1; ++in) {
        if (str[in] == '\r' && str[in + 1] != '\n')
            continue;
        str[out++] = str[in];
    }
    str[out] = '\0';
}

// Returns the C library's text for err; buf and len are not used.
char* get_last_error_str(unsigned long err, char* /*buf*/, int /*len*/) {
    return strerror(static_cast<int>(err));
}

bool isVerboseInformation(const char* recv) {
    if (recv == nullptr)
        return false;
    // ":~]" is the prompt of current ESXi releases ("[root@host:~] "), which lacks "~ #".
    static const char* const prompts[] = {"~ #", "~]#", ":~]", "password:"};
    for (const char* p : prompts)
        if (strstr(recv, p) != nullptr)
            return false;
    static const char* const chatter[] = {
        "Looking up host",         "Server version", "Using SSH protocol", "Doing Diffie-Hellman",
        "Host key fingerprint is", "ssh-rsa",        "Using username"};
    for (const char* c : chatter)
        if (strstr(recv, c) != nullptr)
            return true;
    return false;
}

bool ends_with_shell_prompt(const char* text) {
    if (text == nullptr)
        return false;
    // Only the last non-blank line is examined. Example: "ls\nfile\n[root@host:~] " trims to the
    // line "[root@host:~]", which ends in ']' and holds '~', so the result is true. "count #" has
    // no '~' and gives false.
    size_t end = strlen(text);
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                       text[end - 1] == '\n'))
        --end;
    size_t begin = end;
    while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r')
        --begin;
    // Reached only when the text is empty or all blanks, because trimming leaves end on a
    // character that is not a line end.
    if (end == begin)
        return false;
    const char last = text[end - 1];
    // The home folder's "~" keeps an output line that happens to end in "#" or "]" from counting.
    return (last == '#' || last == ']' || last == '$') &&
           memchr(text + begin, '~', end - begin) != nullptr;
}

SessionCue session_cue(const char* text, bool logging_in) {
    if (text == nullptr || !logging_in)
        return CUE_NONE;
    // A refusal is checked before the question, so a block holding both is reported as refused. A
    // changed key is still a host-key question, only flagged differently.
    if (is_rejected_host_key(text))
        return CUE_HOST_KEY_REJECTED;
    if (is_host_key_question(text))
        return is_changed_host_key(text) ? CUE_CHANGED_HOST_KEY : CUE_HOST_KEY;
    // The text "weak admin's password:" also contains "password:" and must not be answered with
    // the password.
    if ((strstr(text, "password:") || strstr(text, "Password:")) &&
        !strstr(text, "weak admin's password:"))
        return CUE_PASSWORD;
    if (isVerboseInformation(text))
        return CUE_CHATTER;
    if (strstr(text, "logout") || strstr(text, "connection abort"))
        return CUE_SESSION_END;
    return CUE_NONE;
}

bool is_host_key_question(const char* recv) {
    // All three parts must be present; the question may offer either "y/n" or "yes/no".
    return strstr(recv, "host key") && strstr(recv, "fingerprint") &&
           (strstr(recv, "y/n") || strstr(recv, "yes/no"));
}

bool is_changed_host_key(const char* recv) {
    return strstr(recv, "POTENTIAL SECURITY BREACH") || strstr(recv, "does not match");
}

bool is_rejected_host_key(const char* recv) {
    return strstr(recv, "manually configured list") != nullptr;
}

std::string host_key_fingerprint(const char* recv) {
    const char* at = strstr(recv, "SHA256:");
    if (at == nullptr)
        return std::string();
    size_t len = 0;
    // The fingerprint runs to the first blank or line end, so "key SHA256:abc more" yields
    // "SHA256:abc".
    while (at[len] != '\0' && at[len] != ' ' && at[len] != '\r' && at[len] != '\n' &&
           at[len] != '\t')
        ++len;
    return std::string(at, len);
}

void trace_changed_host_key(const char* tag) {
    char where[SSH_BUF_SIZE];
    ZebTrace(TRACE_ERROR, tag,
             "host key of the server has changed, connection abandoned; the key accepted before "
             "is kept in %s\n",
             host_key_cache_location(where, sizeof(where)));
}

LogoutSaveCue logout_save_cue(const char* text) {
    // A notice without "y/n" is text. With "y/n", it is the question only when it also asks "you
    // like to save"; otherwise the later checks decide.
    if (strstr(text, "system has unsaved changes") != nullptr) {
        if (strstr(text, "y/n") == nullptr)
            return SAVE_CUE_TEXT;
        if (strstr(text, "you like to save") != nullptr)
            return SAVE_CUE_QUESTION;
    }
    if (strstr(text, "Configuration Saved") != nullptr ||
        strstr(text, "Configuration Not Saved") != nullptr)
        return SAVE_CUE_TEXT;
    // The echo of a lone "y" or "n" typed in answer.
    if ((text[0] == 'y' || text[0] == 'Y' || text[0] == 'n' || text[0] == 'N') && text[1] == '\0')
        return SAVE_CUE_TEXT;
    return SAVE_CUE_NONE;
}
