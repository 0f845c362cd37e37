// Publisher keys and signatures in minisign's text format, so that a publisher can sign with
// the minisign tool or with stubpack and either side verifies the other's files. Ed25519
// through libsodium; files are signed in the prehashed form (BLAKE2b-512 of the file, read in
// chunks), so no file is ever held in memory whole.
//
// Layouts (all base64 lines, little-endian numbers):
//   public key:  "Ed" | key id (8) | Ed25519 public key (32)
//   secret key:  "Ed" | kdf ("\0\0" plain, "Sc" scrypt) | "B2" | salt (32) | ops (8) | mem (8)
//                | key id (8) | Ed25519 secret key (64) | BLAKE2b-256 check (32)
//   signature:   "ED" | key id (8) | signature of the file's BLAKE2b-512 (64),
//                then the trusted comment and a global signature over signature + comment.
#ifndef STUB_SIGN_MINISIGN_H
#define STUB_SIGN_MINISIGN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId id{};
    std::array<std::uint8_t, 32> key{};
};

struct SecretKey {
    KeyId id{};
    std::array<std::uint8_t, 64> key{}; // libsodium's form: seed and public key
    ~SecretKey();
};

struct Signature {
    bool bPrehashed = true; // "ED"; "Ed" signs the file itself and is not accepted here
    KeyId id{};
    std::array<std::uint8_t, 64> sig{};
    std::string sUntrustedComment;
    std::string sTrustedComment;
    std::array<std::uint8_t, 64> globalSig{};
};

// Key id as minisign shows it: 16 upper-case hex digits of the little-endian number.
std::string KeyIdText(const KeyId& id);

// A new key pair with a random id.
void GenerateKeyPair(PublicKey& pub, SecretKey& sec);

// The base64 line of a public key, as minisign -P takes it.
std::string PublicKeyBase64(const PublicKey& pub);
// The text of a .pub file.
std::string PublicKeyFileText(const PublicKey& pub);
// Reads a .pub file's text or the bare base64 line.
bool ParsePublicKey(const std::string& sText, PublicKey& pub, std::string& sError);

// The text of an unencrypted secret key file (minisign -W reads and writes this form).
std::string SecretKeyFileText(const SecretKey& sec);
// Reads a secret key file; an encrypted one needs its password (scrypt, as minisign uses).
bool ParseSecretKey(const std::string& sText, const std::string& sPassword, SecretKey& sec,
                    std::string& sError);
// True when the text is a secret key file that needs a password.
bool SecretKeyEncrypted(const std::string& sText);

bool ParseSignature(const std::string& sText, Signature& sig, std::string& sError);
std::string SignatureFileText(const Signature& sig);

// BLAKE2b-512 of a file, read in chunks.
bool HashFile(const std::string& sPath, std::array<std::uint8_t, 64>& digest, std::string& sError);

// Signs a file in the prehashed form; sTrustedComment goes under the global signature.
bool SignFile(const std::string& sPath, const SecretKey& sec, const std::string& sTrustedComment,
              Signature& sig, std::string& sError);

enum class Verdict {
    Good,
    Malformed,   // the signature text does not parse, or uses the unhashed form
    UnknownKey,  // signed by a key not among the trusted ones
    BadSignature // the file or the trusted comment was changed, or the signature was
};

// Checks a file against the text of its .minisig with the trusted keys. On Good, the
// signature's trusted comment is returned in sTrustedComment.
Verdict VerifyFile(const std::string& sPath, const std::string& sSignatureText,
                   const std::vector<PublicKey>& keys, std::string& sTrustedComment,
                   std::string& sError);

// VerifyFile on a digest already taken (the file's BLAKE2b-512).
Verdict VerifyDigest(const std::array<std::uint8_t, 64>& digest, const std::string& sSignatureText,
                     const std::vector<PublicKey>& keys, std::string& sTrustedComment,
                     std::string& sError);

// A file's signature lies beside it under its name and this suffix; a signature file is a few
// lines, and anything larger is not one.
constexpr char kSignatureSuffix[] = ".minisig";
constexpr std::size_t kSignatureFileCap = 4096;

// VerifyFile with the key lines a package carries (base64). Lines that do not parse are
// skipped: a package whose every key is damaged trusts no signature.
Verdict VerifyWithKeyLines(const std::string& sPath, const std::string& sSignatureText,
                           const std::vector<std::string>& keyLines, std::string& sTrustedComment,
                           std::string& sError);

} // namespace sign

#endif
