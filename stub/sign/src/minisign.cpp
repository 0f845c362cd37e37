/*
 * Reads and writes minisign's key and signature text, and signs and verifies files with libsodium.
 * Signing hashes the file with BLAKE2b-512 in 1 MiB chunks, signs that digest with Ed25519, then
 * signs the signature bytes plus the trusted comment as the global signature. Verifying parses the
 * .minisig text, rejects the unhashed form, picks the trusted key by its 8-byte id, and then
 * checks both signatures. Secret keys may be encrypted with an scrypt stream of a password, and
 * decoded key bytes are wiped with sodium_memzero after use. GenerateKeyPair, ParseSecretKey,
 * HashFile and VerifyDigest call Init before they use the library.
 */
#include "sign/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sign {

namespace {

// Each key and signature file starts with a line carrying the first prefix. The second prefix
// marks a signature's third line.
constexpr char kUntrusted[] = "untrusted comment: ";
constexpr char kTrusted[] = "trusted comment: ";
// minisign refuses longer comments; so does this reader, which bounds what a
// hostile .minisig can make it hold.
constexpr std::size_t kCommentMax = 1024;
// Byte counts of the decoded base64 lines: 42 for a public key and 74 for a signature.
constexpr std::size_t kPublicSize = 2 + 8 + 32;
// 158 bytes; each offset below is the sum of the fields before it, e.g. the id sits at
// 2+2+2+32+8+8 = 54.
constexpr std::size_t kSecretSize = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;
constexpr std::size_t kSignatureSize = 2 + 8 + 64;
// Offsets in the secret key's bytes.
constexpr std::size_t kSkKdf = 2, kSkChk = 4, kSkSalt = 6, kSkOps = 38, kSkMem = 46, kSkId = 54,
                      kSkKey = 62, kSkCheck = 126;

// The static local runs sodium_init only on the first call.
void Init() {
    // Idempotent and thread-safe; fails only when no randomness is available.
    static const bool ok = sodium_init() >= 0;
    (void)ok;
}

std::string Base64(const std::uint8_t* data, std::size_t size) {
    // sodium_base64_encoded_len counts the terminating NUL, so 42 bytes give 57 here. The resize
    // to strlen trims that back to the 56 base64 characters.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(&out[0], out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Decodes exactly size bytes.
bool FromBase64(const std::string& text, std::uint8_t* out, std::size_t size) {
    std::size_t got = 0;
    // The call fails when the text holds more than size bytes, and got == size rejects fewer. No
    // characters are ignored, so callers trim whitespace first.
    return sodium_base642bin(out, size, text.data(), text.size(), nullptr, &got, nullptr,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           got == size;
}

// Lines without their line ends ("\n" or "\r\n"); a last empty line is dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Example: "a\r\nb\n" yields "a" and "b"; the loop stops at the end, so no empty last line
    // appears. "a\n\n" still yields "a" and "".
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::string Trimmed(const std::string& s) {
    // A string of only whitespace gives an empty result.
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool StartsWith(const std::string& s, const char* prefix) {
    // compare clamps the count to s's length, so a string shorter than the prefix never matches.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

std::uint64_t GetU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    // The loop reads from byte 7 down to byte 0, so p[0] ends as the lowest byte (little-endian).
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Fills the 32-byte check field with BLAKE2b-256 of "Ed", the 8-byte id and the 64-byte key. The
// algorithm bytes are hashed as a literal, not read from the buffer.
void SecretCheck(const std::uint8_t* id, const std::uint8_t* key, std::uint8_t* check) {
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, 32);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>("Ed"), 2);
    crypto_generichash_update(&st, id, 8);
    crypto_generichash_update(&st, key, 64);
    crypto_generichash_final(&st, check, 32);
}

// The bytes the global signature covers: the file signature and the trusted comment.
std::vector<std::uint8_t> GlobalMessage(const Signature& sig) {
    // The message is 64 + comment length bytes, with no separator between the two parts.
    std::vector<std::uint8_t> m(sig.sig.begin(), sig.sig.end());
    m.insert(m.end(), sig.sTrustedComment.begin(), sig.sTrustedComment.end());
    return m;
}

} // namespace

SecretKey::~SecretKey() {
    // Clears the secret key bytes when the struct is destroyed.
    sodium_memzero(key.data(), key.size());
}

std::string KeyIdText(const KeyId& id) {
    char text[17];
    // The bytes are read little-endian, so an id of 01 followed by seven zero bytes shows as
    // "0000000000000001".
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(GetU64(id.data())));
    return text;
}

void GenerateKeyPair(PublicKey& pub, SecretKey& sec) {
    Init();
    // The id is random and unrelated to the key. Copying it into pub.id lets VerifyDigest match
    // signatures to this public key.
    randombytes_buf(sec.id.data(), sec.id.size());
    crypto_sign_keypair(pub.key.data(), sec.key.data());
    pub.id = sec.id;
}

std::string PublicKeyBase64(const PublicKey& pub) {
    // Layout is "Ed", the id, then the 32-byte key, encoded as one base64 line.
    std::uint8_t b[kPublicSize];
    std::memcpy(b, "Ed", 2);
    std::memcpy(b + 2, pub.id.data(), 8);
    std::memcpy(b + 10, pub.key.data(), 32);
    return Base64(b, sizeof b);
}

std::string PublicKeyFileText(const PublicKey& pub) {
    return std::string(kUntrusted) + "minisign public key " + KeyIdText(pub.id) + "\n" +
           PublicKeyBase64(pub) + "\n";
}

bool ParsePublicKey(const std::string& sText, PublicKey& pub, std::string& sError) {
    std::vector<std::string> lines = Lines(sText);
    std::size_t i = 0;
    // A leading untrusted-comment line is optional, so a bare base64 line parses too. Empty text
    // fails with "not a public key".
    if (!lines.empty() && StartsWith(lines[0], kUntrusted))
        i = 1;
    std::uint8_t b[kPublicSize];
    if (i >= lines.size() || !FromBase64(Trimmed(lines[i]), b, sizeof b)) {
        sError = "not a public key";
        return false;
    }
    if (std::memcmp(b, "Ed", 2) != 0) {
        sError = "public key of an unsupported algorithm";
        return false;
    }
    std::memcpy(pub.id.data(), b + 2, 8);
    std::memcpy(pub.key.data(), b + 10, 32);
    return true;
}

std::string SecretKeyFileText(const SecretKey& sec) {
    // Zero-initialised, so the kdf bytes read as plain and the salt, ops and mem fields stay zero.
    std::uint8_t b[kSecretSize] = {};
    std::memcpy(b, "Ed", 2);
    std::memcpy(b + kSkChk, "B2", 2);
    std::memcpy(b + kSkId, sec.id.data(), 8);
    std::memcpy(b + kSkKey, sec.key.data(), 64);
    SecretCheck(sec.id.data(), sec.key.data(), b + kSkCheck);
    std::string text = std::string(kUntrusted) + "minisign secret key " + KeyIdText(sec.id) + "\n" +
                       Base64(b, sizeof b) + "\n";
    // Clears only the stack copy; the returned text still encodes the key.
    sodium_memzero(b, sizeof b);
    return text;
}

bool SecretKeyEncrypted(const std::string& sText) {
    std::vector<std::string> lines = Lines(sText);
    std::uint8_t b[kSecretSize];
    // Looks only at the kdf bytes. Text whose second line does not decode to exactly 158 bytes
    // reports false.
    bool encrypted = lines.size() >= 2 && FromBase64(Trimmed(lines[1]), b, sizeof b) &&
                     std::memcmp(b + kSkKdf, "Sc", 2) == 0;
    sodium_memzero(b, sizeof b);
    return encrypted;
}

bool ParseSecretKey(const std::string& sText, const std::string& sPassword, SecretKey& sec,
                    std::string& sError) {
    Init();
    std::vector<std::string> lines = Lines(sText);
    std::uint8_t b[kSecretSize];
    // Clears the decoded bytes on every return path, including the error ones.
    struct Wipe {
        std::uint8_t* p;
        ~Wipe() { sodium_memzero(p, kSecretSize); }
    } wipe{b};
    // Unlike a public key, a secret key file must have its comment line.
    if (lines.size() < 2 || !StartsWith(lines[0], kUntrusted) ||
        !FromBase64(Trimmed(lines[1]), b, sizeof b)) {
        sError = "not a secret key file";
        return false;
    }
    if (std::memcmp(b, "Ed", 2) != 0 || std::memcmp(b + kSkChk, "B2", 2) != 0) {
        sError = "secret key of an unsupported algorithm";
        return false;
    }
    if (std::memcmp(b + kSkKdf, "Sc", 2) == 0) {
        // The id, key and check bytes are XORed with an scrypt stream of the password.
        const std::size_t n = kSecretSize - kSkId;
        // 158 - 54 = 104 bytes: the 8-byte id, the 64-byte key and the 32-byte check.
        std::uint8_t stream[n];
        // The scrypt limits come little-endian from the file itself, and memory is cast to size_t.
        if (crypto_pwhash_scryptsalsa208sha256(stream, n, sPassword.data(), sPassword.size(),
                                               b + kSkSalt, GetU64(b + kSkOps),
                                               static_cast<std::size_t>(GetU64(b + kSkMem))) != 0) {
            sError = "cannot derive the key from the password (out of memory?)";
            return false;
        }
        // The XOR starts at the id, so the kdf bytes keep "Sc" and the error message below can
        // still tell the cases apart.
        for (std::size_t i = 0; i < n; ++i)
            b[kSkId + i] ^= stream[i];
        sodium_memzero(stream, n);
    } else if (b[kSkKdf] != 0 || b[kSkKdf + 1] != 0) {
        sError = "secret key of an unsupported key derivation";
        return false;
    }
    std::uint8_t check[32];
    // A wrong password decrypts to wrong id and key bytes, so this check cannot match the stored
    // one.
    SecretCheck(b + kSkId, b + kSkKey, check);
    // minisign -W leaves the check of an unencrypted key zero.
    bool unchecked = b[kSkKdf] == 0 && sodium_is_zero(b + kSkCheck, 32);
    if (!unchecked && sodium_memcmp(check, b + kSkCheck, 32) != 0) {
        sError = std::memcmp(b + kSkKdf, "Sc", 2) == 0 ? "wrong password for the secret key"
                                                       : "damaged secret key";
        return false;
    }
    std::memcpy(sec.id.data(), b + kSkId, 8);
    std::memcpy(sec.key.data(), b + kSkKey, 64);
    return true;
}

bool ParseSignature(const std::string& sText, Signature& sig, std::string& sError) {
    std::vector<std::string> lines = Lines(sText);
    // After trailing empty lines are dropped, exactly four lines must remain: the untrusted
    // comment, the signature, the trusted comment and the global signature.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::uint8_t b[kSignatureSize];
    if (lines.size() != 4 || !StartsWith(lines[0], kUntrusted) || !StartsWith(lines[2], kTrusted)) {
        sError = "not a signature file";
        return false;
    }
    sig.sUntrustedComment = lines[0].substr(std::strlen(kUntrusted));
    sig.sTrustedComment = lines[2].substr(std::strlen(kTrusted));
    // The length cap is checked before any base64 is decoded.
    if (sig.sUntrustedComment.size() > kCommentMax || sig.sTrustedComment.size() > kCommentMax) {
        sError = "signature comment too long";
        return false;
    }
    if (!FromBase64(Trimmed(lines[1]), b, sizeof b) ||
        !FromBase64(Trimmed(lines[3]), sig.globalSig.data(), sig.globalSig.size())) {
        sError = "damaged signature";
        return false;
    }
    // The legacy "Ed" form still parses, so VerifyDigest can report it by name instead of calling
    // it damaged.
    if (std::memcmp(b, "ED", 2) == 0)
        sig.bPrehashed = true;
    else if (std::memcmp(b, "Ed", 2) == 0)
        sig.bPrehashed = false;
    else {
        sError = "signature of an unsupported algorithm";
        return false;
    }
    std::memcpy(sig.id.data(), b + 2, 8);
    std::memcpy(sig.sig.data(), b + 10, 64);
    return true;
}

std::string SignatureFileText(const Signature& sig) {
    std::uint8_t b[kSignatureSize];
    // Writes the same four-line layout that ParseSignature reads back.
    std::memcpy(b, sig.bPrehashed ? "ED" : "Ed", 2);
    std::memcpy(b + 2, sig.id.data(), 8);
    std::memcpy(b + 10, sig.sig.data(), 64);
    return std::string(kUntrusted) + sig.sUntrustedComment + "\n" + Base64(b, sizeof b) + "\n" +
           kTrusted + sig.sTrustedComment + "\n" +
           Base64(sig.globalSig.data(), sig.globalSig.size()) + "\n";
}

bool HashFile(const std::string& sPath, std::array<std::uint8_t, 64>& digest, std::string& sError) {
    Init();
    // The deleter closes the file on every return path.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(sPath.c_str(), "rb"),
                                                      &std::fclose);
    if (!f) {
        sError = "cannot read " + sPath;
        return false;
    }
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, digest.size());
    std::vector<unsigned char> buf(1 << 20);
    std::size_t n;
    // fread returns 0 both at end of file and on error; ferror tells them apart. An empty file
    // gives the digest of empty input.
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0)
        crypto_generichash_update(&st, buf.data(), n);
    if (std::ferror(f.get())) {
        sError = "cannot read " + sPath;
        return false;
    }
    crypto_generichash_final(&st, digest.data(), digest.size());
    return true;
}

bool SignFile(const std::string& sPath, const SecretKey& sec, const std::string& sTrustedComment,
              Signature& sig, std::string& sError) {
    // The comment becomes the third line of the file, so it must be a single line; the length cap
    // matches ParseSignature.
    if (sTrustedComment.size() > kCommentMax ||
        sTrustedComment.find_first_of("\r\n") != std::string::npos) {
        sError = "the trusted comment must be one line of at most 1024 bytes";
        return false;
    }
    std::array<std::uint8_t, 64> digest;
    if (!HashFile(sPath, digest, sError))
        return false;
    sig.bPrehashed = true;
    sig.id = sec.id;
    // Signs the 64-byte digest, not the file bytes: this is the "ED" prehashed form.
    crypto_sign_detached(sig.sig.data(), nullptr, digest.data(), digest.size(), sec.key.data());
    sig.sUntrustedComment = "signature from minisign secret key";
    sig.sTrustedComment = sTrustedComment;
    // Built only after sig.sig and the comment are set, because the global signature covers both.
    std::vector<std::uint8_t> m = GlobalMessage(sig);
    crypto_sign_detached(sig.globalSig.data(), nullptr, m.data(), m.size(), sec.key.data());
    return true;
}

Verdict VerifyDigest(const std::array<std::uint8_t, 64>& digest, const std::string& sSignatureText,
                     const std::vector<PublicKey>& keys, std::string& sTrustedComment,
                     std::string& sError) {
    Init();
    Signature sig;
    if (!ParseSignature(sSignatureText, sig, sError))
        return Verdict::Malformed;
    if (!sig.bPrehashed) {
        sError = "signature of the whole file (legacy form); sign with the prehashed form";
        return Verdict::Malformed;
    }
    // Only the first key with a matching id is tried.
    auto key =
        std::find_if(keys.begin(), keys.end(), [&](const PublicKey& k) { return k.id == sig.id; });
    if (key == keys.end()) {
        sError = "signed by key " + KeyIdText(sig.id) + ", which is not trusted";
        return Verdict::UnknownKey;
    }
    std::vector<std::uint8_t> m = GlobalMessage(sig);
    // Both must verify. A changed file fails the first check, and a changed trusted comment fails
    // the second.
    if (crypto_sign_verify_detached(sig.sig.data(), digest.data(), digest.size(),
                                    key->key.data()) != 0 ||
        crypto_sign_verify_detached(sig.globalSig.data(), m.data(), m.size(), key->key.data()) !=
            0) {
        sError = "signature verification failed";
        return Verdict::BadSignature;
    }
    // sTrustedComment is written only on Good.
    sTrustedComment = sig.sTrustedComment;
    return Verdict::Good;
}

Verdict VerifyFile(const std::string& sPath, const std::string& sSignatureText,
                   const std::vector<PublicKey>& keys, std::string& sTrustedComment,
                   std::string& sError) {
    // The signature is checked for form and key before the file is read.
    Signature sig;
    if (!ParseSignature(sSignatureText, sig, sError))
        return Verdict::Malformed;
    // For an untrusted id, VerifyDigest runs on a zero digest just to produce the UnknownKey
    // verdict and message, so the file is never read.
    if (std::none_of(keys.begin(), keys.end(), [&](const PublicKey& k) { return k.id == sig.id; }))
        return VerifyDigest({}, sSignatureText, keys, sTrustedComment, sError);
    std::array<std::uint8_t, 64> digest;
    // A read failure counts as BadSignature, with sError naming the path.
    if (!HashFile(sPath, digest, sError))
        return Verdict::BadSignature;
    return VerifyDigest(digest, sSignatureText, keys, sTrustedComment, sError);
}

Verdict VerifyWithKeyLines(const std::string& sPath, const std::string& sSignatureText,
                           const std::vector<std::string>& keyLines, std::string& sTrustedComment,
                           std::string& sError) {
    std::vector<PublicKey> keys;
    for (const std::string& line : keyLines) {
        PublicKey key;
        std::string ignored;
        // Bare base64 lines parse as well. Each parse error is dropped, so an empty key list ends
        // as UnknownKey.
        if (ParsePublicKey(line, key, ignored))
            keys.push_back(key);
    }
    return VerifyFile(sPath, sSignatureText, keys, sTrustedComment, sError);
}

} // namespace sign
