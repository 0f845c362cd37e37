// libFuzzer target: any bytes as a .minisig file (parsed, then checked against a fixed key and
// digest, which must never pass) and as a public key file.
#include "sign/minisign.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error, comment;

    sign::Signature sig;
    if (sign::ParseSignature(text, sig, error)) {
        // What parses writes back to a text that parses to the same.
        sign::Signature again;
        if (!sign::ParseSignature(sign::SignatureFileText(sig), again, error) ||
            again.sig != sig.sig || again.globalSig != sig.globalSig ||
            again.sTrustedComment != sig.sTrustedComment)
            std::abort();
    }
    sign::PublicKey key;
    key.key.fill(0x5A);
    std::array<std::uint8_t, 64> digest{};
    if (sign::VerifyDigest(digest, text, {key}, comment, error) == sign::Verdict::Good)
        std::abort();

    sign::PublicKey pub;
    if (sign::ParsePublicKey(text, pub, error)) {
        sign::PublicKey again;
        if (!sign::ParsePublicKey(sign::PublicKeyFileText(pub), again, error) ||
            again.key != pub.key || again.id != pub.id)
            std::abort();
    }
    return 0;
}
