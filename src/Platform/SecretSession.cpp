#include "Platform/SecretSession.h"

#include "Platform/CryptoLibrary.h"

#include <memory>

namespace {

constexpr int groupBytes = 128;

struct Numbers
{
    const CryptoLibrary &c;
    BN_CTX *context = c.BN_CTX_new();
    BIGNUM *prime = c.BN_get_rfc2409_prime_1024(nullptr);
    BIGNUM *generator = c.BN_new();
    BIGNUM *exponent = c.BN_new();
    BIGNUM *base = c.BN_new();
    BIGNUM *result = c.BN_new();

    explicit Numbers(const CryptoLibrary &crypto)
        : c(crypto)
    {
    }
    ~Numbers()
    {
        for (BIGNUM *n : {prime, generator, exponent, base, result})
            c.BN_free(n);
        c.BN_CTX_free(context);
    }
    bool valid() const { return context && prime && generator && exponent && base && result; }

    // base^exponent mod prime, padded to the group's size; empty on failure.
    QByteArray power(const QByteArray &exponentBytes, const BIGNUM *of)
    {
        if (!c.BN_bin2bn(reinterpret_cast<const unsigned char *>(exponentBytes.constData()), int(exponentBytes.size()), exponent)
            || c.BN_mod_exp(result, of, exponent, prime, context) != 1)
            return {};
        QByteArray out(groupBytes, '\0');
        if (c.BN_bn2binpad(result, reinterpret_cast<unsigned char *>(out.data()), groupBytes) != groupBytes)
            return {};
        return out;
    }
};

QByteArray hmacSha256(const CryptoLibrary &c, const QByteArray &key, const QByteArray &data)
{
    unsigned char out[32];
    unsigned int length = 0;
    if (!c.HMAC(c.EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                size_t(data.size()), out, &length)
        || length != sizeof out)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), int(length));
}

}

std::optional<SecretSession> SecretSession::make()
{
    const CryptoLibrary &c = CryptoLibrary::process();
    if (!c.isLoaded())
        return std::nullopt;
    Numbers numbers(c);
    if (!numbers.valid() || c.BN_set_word(numbers.generator, 2) != 1)
        return std::nullopt;
    SecretSession session;
    session.m_private = QByteArray(groupBytes, '\0');
    if (c.RAND_bytes(reinterpret_cast<unsigned char *>(session.m_private.data()), groupBytes) != 1)
        return std::nullopt;
    session.m_public = numbers.power(session.m_private, numbers.generator);
    if (session.m_public.isEmpty())
        return std::nullopt;
    return session;
}

bool SecretSession::agree(const QByteArray &servicePublicKey)
{
    const CryptoLibrary &c = CryptoLibrary::process();
    Numbers numbers(c);
    if (!numbers.valid() || servicePublicKey.isEmpty() || servicePublicKey.size() > groupBytes
        || !c.BN_bin2bn(reinterpret_cast<const unsigned char *>(servicePublicKey.constData()), int(servicePublicKey.size()), numbers.base)
        || c.BN_cmp(numbers.base, numbers.prime) >= 0)
        return false;
    const QByteArray shared = numbers.power(m_private, numbers.base);
    if (shared.isEmpty())
        return false;
    // HKDF-SHA256 (RFC 5869) with no salt (a key of zeros, the same to HMAC) and no info, for
    // one block, of which the key takes 16 bytes.
    const QByteArray pseudorandom = hmacSha256(c, QByteArray(32, '\0'), shared);
    const QByteArray block = pseudorandom.isEmpty() ? QByteArray() : hmacSha256(c, pseudorandom, QByteArray(1, '\x01'));
    if (block.size() < 16)
        return false;
    m_key = block.left(16);
    return true;
}

std::optional<QByteArray> SecretSession::decrypt(const QByteArray &iv, const QByteArray &ciphertext) const
{
    const CryptoLibrary &c = CryptoLibrary::process();
    if (m_key.size() != 16 || iv.size() != 16 || ciphertext.isEmpty() || ciphertext.size() % 16 != 0)
        return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(c.EVP_CIPHER_CTX_free)> context(c.EVP_CIPHER_CTX_new(), c.EVP_CIPHER_CTX_free);
    if (!context
        || c.EVP_DecryptInit_ex(context.get(), c.EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char *>(m_key.constData()),
                                reinterpret_cast<const unsigned char *>(iv.constData()))
               != 1)
        return std::nullopt;
    QByteArray plain(ciphertext.size() + 16, '\0');
    int written = 0;
    int last = 0;
    if (c.EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &written,
                            reinterpret_cast<const unsigned char *>(ciphertext.constData()), int(ciphertext.size()))
            != 1
        || c.EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(plain.data()) + written, &last) != 1)
        return std::nullopt;
    plain.truncate(written + last);
    return plain;
}
