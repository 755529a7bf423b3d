// What a Secret Service sends into the encrypted session: its public key (of any length and
// value), then a secret's IV and ciphertext. The input's first byte gives the key's length, the
// key follows, then 16 bytes of IV, then the ciphertext. Nothing the service sends may crash the
// session, and a secret that decrypts is the ciphertext less its padding (1 to 16 bytes).
#include "FuzzSupport.h"

#include "Platform/SecretSession.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    if (input.isEmpty())
        return 0;
    auto session = SecretSession::make();
    if (!session)
        return 0; // no libcrypto here
    const qsizetype keyLength = quint8(input.at(0));
    const QByteArray key = input.mid(1, keyLength);
    const QByteArray iv = input.mid(1 + keyLength, 16);
    const QByteArray ciphertext = input.mid(1 + keyLength + 16);
    const bool agreed = session->agree(key);
    FUZZ_CHECK(!agreed || (!key.isEmpty() && key.size() <= 128));
    if (const auto secret = session->decrypt(iv, ciphertext)) {
        FUZZ_CHECK(agreed);
        FUZZ_CHECK(secret->size() < ciphertext.size() && secret->size() >= ciphertext.size() - 16);
    }
    return 0;
}
