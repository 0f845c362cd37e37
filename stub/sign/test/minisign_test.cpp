/*
 * Tests of the sign library's own round trip: key pairs are generated, sometimes passed through
 * their file texts, then sign files in a Scratch folder, and VerifyFile's verdict is checked. The
 * cases cover a good signature, every kind of tampering, a foreign key, an empty key list,
 * malformed signature texts and a missing file. Pair, ThroughFiles, SignedText and Check wrap key
 * generation, signing to text and verifying, so each test reads as data in and verdict out.
 */
#include "SignFiles.h"
#include "sign/minisign.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sign;
using signtest::Read;
using signtest::Write;

namespace {

struct Pair {
    PublicKey pub;
    SecretKey sec;
    // Each Pair generates its own keys on construction, so two Pairs are always different signers.
    Pair() { GenerateKeyPair(pub, sec); }
};

// A key pair that went through its files' texts, as a publisher's would.
Pair ThroughFiles() {
    // Parsing overwrites read's generated keys with fresh's, so the result holds fresh's keys
    // after a trip through text; EXPECT rather than ASSERT lets the caller go on after a parse
    // failure.
    Pair fresh, read;
    std::string error;
    EXPECT_TRUE(ParsePublicKey(PublicKeyFileText(fresh.pub), read.pub, error)) << error;
    // The empty password opens the unencrypted text that SecretKeyFileText writes.
    EXPECT_TRUE(ParseSecretKey(SecretKeyFileText(fresh.sec), "", read.sec, error)) << error;
    return read;
}

std::string SignedText(const std::string& path, const SecretKey& sec,
                       const std::string& comment = "timestamp:1\tfile:f\thashed") {
    Signature sig;
    std::string error;
    EXPECT_TRUE(SignFile(path, sec, comment, sig, error)) << error;
    return SignatureFileText(sig);
}

Verdict Check(const std::string& path, const std::string& sigText,
              const std::vector<PublicKey>& keys) {
    std::string comment, error;
    // The trusted comment and error text are dropped; only the verdict is compared.
    return VerifyFile(path, sigText, keys, comment, error);
}

} // namespace

TEST(Minisign, KeysThroughTheirFilesSignAndVerify) {
    signtest::Scratch dir;
    Pair pair = ThroughFiles();
    Write(dir / "f", "payload\n");
    std::string sigText = SignedText(dir / "f", pair.sec, "timestamp:7\tfile:f\thashed");

    std::string comment, error;
    EXPECT_EQ(VerifyFile(dir / "f", sigText, {pair.pub}, comment, error), Verdict::Good) << error;
    EXPECT_EQ(comment, "timestamp:7\tfile:f\thashed");
    // The bare base64 line is a key as well (what minisign -P takes).
    PublicKey bare;
    ASSERT_TRUE(ParsePublicKey(PublicKeyBase64(pair.pub) + "\r\n", bare, error)) << error;
    EXPECT_EQ(Check(dir / "f", sigText, {bare}), Verdict::Good);
    // Key ids read as minisign shows them: the little-endian number in hex.
    KeyId id = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xA8};
    EXPECT_EQ(KeyIdText(id), "A807060504030201");
}

TEST(Minisign, EveryChangeIsRefused) {
    signtest::Scratch dir;
    Pair pair, other;
    const std::string file = dir / "f";
    struct Case {
        const char* what;
        std::function<void(std::string& data, Signature& sig)> change;
        Verdict expected;
    } cases[] = {
        {"one file byte", [](std::string& d, Signature&) { d[3] ^= 1; }, Verdict::BadSignature},
        {"file cut short", [](std::string& d, Signature&) { d.pop_back(); }, Verdict::BadSignature},
        {"trusted comment", [](std::string&, Signature& s) { s.sTrustedComment += "x"; },
         Verdict::BadSignature},
        {"file signature", [](std::string&, Signature& s) { s.sig[10] ^= 1; },
         Verdict::BadSignature},
        {"global signature", [](std::string&, Signature& s) { s.globalSig[0] ^= 1; },
         Verdict::BadSignature},
        {"key id", [](std::string&, Signature& s) { s.id[0] ^= 1; }, Verdict::UnknownKey},
        {"unhashed form", [](std::string&, Signature& s) { s.bPrehashed = false; },
         Verdict::Malformed},
        // The untrusted comment is not signed: changing it changes nothing.
        {"untrusted comment", [](std::string&, Signature& s) { s.sUntrustedComment = "hi"; },
         Verdict::Good},
    };
    for (const Case& c : cases) {
        // The file is rewritten and signed afresh for each case so that changes never add up; the
        // changed data is written again after the signature is made.
        std::string data(100000, 'a');
        Write(file, data);
        Signature sig;
        std::string error;
        ASSERT_TRUE(SignFile(file, pair.sec, "trusted", sig, error)) << error;
        c.change(data, sig);
        Write(file, data);
        EXPECT_EQ(Check(file, SignatureFileText(sig), {pair.pub}), c.expected) << c.what;
    }
    Write(file, "x");
    // A signature by a key that is not in the list is judged by its key id and gives UnknownKey,
    // not BadSignature.
    EXPECT_EQ(Check(file, SignedText(file, other.sec), {pair.pub}), Verdict::UnknownKey);
}

TEST(Minisign, EitherOfTwoKeysIsTrusted) {
    signtest::Scratch dir;
    Pair oldKey, newKey, stranger;
    Write(dir / "f", "release");
    for (const Pair* signer : {&oldKey, &newKey})
        EXPECT_EQ(Check(dir / "f", SignedText(dir / "f", signer->sec), {oldKey.pub, newKey.pub}),
                  Verdict::Good);
    EXPECT_EQ(Check(dir / "f", SignedText(dir / "f", stranger.sec), {oldKey.pub, newKey.pub}),
              Verdict::UnknownKey);
    // An empty key list trusts nobody, even for a valid signature.
    EXPECT_EQ(Check(dir / "f", SignedText(dir / "f", oldKey.sec), {}), Verdict::UnknownKey);
}

TEST(Minisign, DamagedTextsAreRefused) {
    signtest::Scratch dir;
    Pair pair;
    Write(dir / "f", "data");
    const std::string good = SignedText(dir / "f", pair.sec);
    std::string crlf;
    // Each "\n" becomes "\r\n", and the verdict must stay Good.
    for (char c : good)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(Check(dir / "f", crlf, {pair.pub}), Verdict::Good) << "CRLF line ends";

    // line2 is where the second line starts, the base64 signature line that the damaged entry
    // overwrites.
    std::size_t line2 = good.find('\n') + 1;
    const std::string malformed[] = {
        "",
        "untrusted comment: x\n",
        good.substr(0, good.rfind('\n', good.size() - 2) + 1),  // no global signature
        good.substr(line2),                                     // no untrusted comment line
        good.substr(0, line2) + "RWQ" + good.substr(line2 + 3), // damaged base64
        good + "extra line\n",
        "untrusted comment: " + std::string(2000, 'c') + good.substr(good.find('\n')),
    };
    for (const std::string& text : malformed)
        EXPECT_EQ(Check(dir / "f", text, {pair.pub}), Verdict::Malformed) << text;

    PublicKey pub;
    SecretKey sec;
    std::string error;
    EXPECT_FALSE(ParsePublicKey("untrusted comment: x\nnot base64\n", pub, error));
    // Without its first four characters the base64 line must not parse as a key.
    EXPECT_FALSE(ParsePublicKey(PublicKeyBase64(pair.pub).substr(4), pub, error));
    std::string secText = SecretKeyFileText(pair.sec);
    // Damage inside the key bytes trips the check sum of the file.
    std::size_t at = secText.find('\n') + 100;
    // The character is swapped between 'A' and 'B', so it always changes whatever it was.
    secText[at] = secText[at] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(ParseSecretKey(secText, "", sec, error));
    EXPECT_EQ(error, "damaged secret key");
    EXPECT_FALSE(SecretKeyEncrypted(SecretKeyFileText(pair.sec)));
}

TEST(Minisign, MissingFileIsNotGood) {
    Pair pair;
    signtest::Scratch dir;
    Write(dir / "f", "data");
    std::string sigText = SignedText(dir / "f", pair.sec);
    // The signature is for "f", but "gone" was never written, and that yields BadSignature rather
    // than Malformed.
    EXPECT_EQ(Check(dir / "gone", sigText, {pair.pub}), Verdict::BadSignature);
}
