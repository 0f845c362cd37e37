// Trusts a PEM certificate (a test server's own) for as long as the object
// lives. Natively the POSIX download backend takes it from STUB_CA_FILE;
// under Wine it goes into the prefix's machine-wide root store, which the
// Internet library's chain verification consults (the user's root store
// includes it; adding to the user's own would make Windows ask first), and
// out again at the end, so that the prefix is left as found.
//
// The Internet library remembers a server's verified certificate for the
// rest of the process, so trust must come before the first request to the
// server, and a server once trusted stays so until the process ends.
#ifndef STUB_UPDATE_TEST_TRUSTEDCERTIFICATE_H
#define STUB_UPDATE_TEST_TRUSTEDCERTIFICATE_H

#include <string>

#ifdef _WIN32
#include <windows.h>
// wincrypt.h needs the types of windows.h.
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <vector>
#else
#include <cstdlib>
#endif

#include <atomic>

class TrustedCertificate {
public:
    explicit TrustedCertificate(const std::string& pemPath) {
#ifdef _WIN32
        std::ifstream in(pemPath, std::ios::binary);
        const std::string pem((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        DWORD size = 0;
        if (pem.empty() ||
            !CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
            m_sError = "no PEM certificate in " + pemPath;
            return;
        }
        std::vector<BYTE> der(size);
        CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                             der.data(), &size, nullptr, nullptr);
        m_hStore =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
        if (!m_hStore) {
            m_sError = "cannot open the root store: " + std::to_string(GetLastError());
            return;
        }
        // Windows may ask before a root is added; nobody is there to answer,
        // so any window this process shows meanwhile is closed and counted.
        // (The win32 thread model of the tool chain has no std::thread.)
        m_bAdding = true;
        HANDLE watcher = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
        const BOOL added = CertAddEncodedCertificateToStore(m_hStore, X509_ASN_ENCODING, der.data(),
                                                            size, CERT_STORE_ADD_NEW, &m_pContext);
        const DWORD error = GetLastError();
        m_bAdding = false;
        if (watcher) {
            WaitForSingleObject(watcher, INFINITE);
            CloseHandle(watcher);
        }
        if (!added) {
            m_sError = "cannot add the certificate to the root store: " + std::to_string(error);
            return;
        }
        // A store opened elsewhere (the chain verification's) reads the
        // registry, which an open store writes only on commit or close.
        if (!CertControlStore(m_hStore, 0, CERT_STORE_CTRL_COMMIT, nullptr))
            m_sError = "cannot save the root store: " + std::to_string(GetLastError());
#else
        setenv("STUB_CA_FILE", pemPath.c_str(), 1);
#endif
    }

    ~TrustedCertificate() {
#ifdef _WIN32
        if (m_pContext) {
            CertDeleteCertificateFromStore(m_pContext); // frees the context too
            CertControlStore(m_hStore, 0, CERT_STORE_CTRL_COMMIT, nullptr);
        }
        if (m_hStore)
            CertCloseStore(m_hStore, 0);
#else
        unsetenv("STUB_CA_FILE");
#endif
    }

    TrustedCertificate(const TrustedCertificate&) = delete;
    TrustedCertificate& operator=(const TrustedCertificate&) = delete;

    // Empty when the certificate is trusted.
    const std::string& Error() const {
        return m_sError;
    }
    // Windows the system raised while trusting it (and that were closed).
    int WindowsClosed() const {
        return m_nWindowsClosed;
    }

private:
    std::string m_sError;
    std::atomic<int> m_nWindowsClosed{0};
#ifdef _WIN32
    HCERTSTORE m_hStore = nullptr;
    PCCERT_CONTEXT m_pContext = nullptr;
    std::atomic<bool> m_bAdding{false};

    // Bounded: ten seconds at most.
    static DWORD WINAPI Watch(LPVOID self) {
        auto* trusted = static_cast<TrustedCertificate*>(self);
        for (int i = 0; i < 1000 && trusted->m_bAdding; ++i) {
            EnumWindows(CloseOwnWindow, reinterpret_cast<LPARAM>(trusted));
            Sleep(10);
        }
        return 0;
    }

    static BOOL CALLBACK CloseOwnWindow(HWND hwnd, LPARAM self) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd)) {
            ++reinterpret_cast<TrustedCertificate*>(self)->m_nWindowsClosed;
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
        }
        return TRUE;
    }
#endif
};

#endif
