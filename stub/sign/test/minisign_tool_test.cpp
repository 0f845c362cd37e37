// Keys and signatures cross-checked with the minisign tool: each side signs, the other verifies.
#include "SignFiles.h"
#include "sign/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sign;
using signtest::Read;
using signtest::Write;

namespace {

// Runs a shell command quietly; its exit status.
int Shell(const std::string& command) {
    int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Q(const std::string& path) {
    return "'" + path + "'";
}

class MinisignTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Shell("minisign -v"), 0) << "the minisign tool is missing (scripts/setup.sh)";
        // Large enough to take several read chunks.
        std::string data;
        for (int i = 0; data.size() < 3u << 20; ++i)
            data += "line " + std::to_string(i) + "\n";
        Write(file, data);
    }

    signtest::Scratch dir;
    const std::string file = dir / "update.bin";
};

} // namespace

TEST_F(MinisignTool, ItsSignatureVerifiesHereAndItsSecretKeySignsHere) {
    ASSERT_EQ(Shell("minisign -G -W -p " + Q(dir / "k.pub") + " -s " + Q(dir / "k.key")), 0);
    ASSERT_EQ(Shell("minisign -S -s " + Q(dir / "k.key") + " -m " + Q(file) +
                    " -t 'timestamp:5\tfile:update.bin'"),
              0);
    PublicKey pub;
    SecretKey sec;
    std::string comment, error;
    ASSERT_TRUE(ParsePublicKey(Read(dir / "k.pub"), pub, error)) << error;
    EXPECT_EQ(VerifyFile(file, Read(file + ".minisig"), {pub}, comment, error), Verdict::Good)
        << error;
    EXPECT_EQ(comment, "timestamp:5\tfile:update.bin");

    // Its key signs here; the tool checks the result with its public key.
    ASSERT_TRUE(ParseSecretKey(Read(dir / "k.key"), "", sec, error)) << error;
    Signature sig;
    ASSERT_TRUE(SignFile(file, sec, "signed here", sig, error)) << error;
    Write(dir / "here.minisig", SignatureFileText(sig));
    EXPECT_EQ(Shell("minisign -V -p " + Q(dir / "k.pub") + " -m " + Q(file) + " -x " +
                    Q(dir / "here.minisig")),
              0);
    // ... and refuses it for a changed file, as this side does.
    Write(file, Read(file) + "x");
    EXPECT_NE(Shell("minisign -V -p " + Q(dir / "k.pub") + " -m " + Q(file) + " -x " +
                    Q(dir / "here.minisig")),
              0);
    EXPECT_EQ(VerifyFile(file, Read(file + ".minisig"), {pub}, comment, error),
              Verdict::BadSignature);
}

TEST_F(MinisignTool, KeysMadeHereWorkInTheTool) {
    PublicKey pub;
    SecretKey sec;
    GenerateKeyPair(pub, sec);
    Write(dir / "k.pub", PublicKeyFileText(pub));
    Write(dir / "k.key", SecretKeyFileText(sec));

    Signature sig;
    std::string comment, error;
    ASSERT_TRUE(SignFile(file, sec, "timestamp:9", sig, error)) << error;
    Write(dir / "here.minisig", SignatureFileText(sig));
    EXPECT_EQ(Shell("minisign -V -p " + Q(dir / "k.pub") + " -m " + Q(file) + " -x " +
                    Q(dir / "here.minisig")),
              0);
    // The bare key line on the command line as well.
    EXPECT_EQ(Shell("minisign -V -P " + PublicKeyBase64(pub) + " -m " + Q(file) + " -x " +
                    Q(dir / "here.minisig")),
              0);

    // The tool signs with the secret key file written here.
    ASSERT_EQ(Shell("minisign -S -s " + Q(dir / "k.key") + " -m " + Q(file)), 0);
    EXPECT_EQ(VerifyFile(file, Read(file + ".minisig"), {pub}, comment, error), Verdict::Good)
        << error;
}

TEST_F(MinisignTool, EncryptedSecretKeyOpensWithItsPassword) {
    // The tool reads the password twice from standard input when it is no terminal.
    ASSERT_EQ(std::system(("printf 'pass word\\npass word\\n' | minisign -G -p " +
                           Q(dir / "k.pub") + " -s " + Q(dir / "k.key") + " >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string text = Read(dir / "k.key");
    EXPECT_TRUE(SecretKeyEncrypted(text));
    SecretKey sec;
    PublicKey pub;
    std::string comment, error;
    EXPECT_FALSE(ParseSecretKey(text, "wrong", sec, error));
    EXPECT_EQ(error, "wrong password for the secret key");
    ASSERT_TRUE(ParseSecretKey(text, "pass word", sec, error)) << error;
    ASSERT_TRUE(ParsePublicKey(Read(dir / "k.pub"), pub, error)) << error;
    EXPECT_EQ(sec.id, pub.id);
    Signature sig;
    ASSERT_TRUE(SignFile(file, sec, "c", sig, error)) << error;
    Write(dir / "here.minisig", SignatureFileText(sig));
    EXPECT_EQ(Shell("minisign -V -p " + Q(dir / "k.pub") + " -m " + Q(file) + " -x " +
                    Q(dir / "here.minisig")),
              0);
}
