#pragma once

#include <QByteArray>

#include <optional>

// The client's side of the Secret Service's encrypted session, "dh-ietf1024-sha256-aes128-cbc-pkcs7":
// a Diffie-Hellman exchange in the 1024-bit MODP group of RFC 2409 (generator 2), an AES-128 key
// drawn from the shared secret (padded to the group's 128 bytes) by HKDF-SHA256 with no salt and
// no info, and secrets sent as AES-128-CBC with PKCS #7 padding, the IV in the secret's
// parameters. OpenSSL's libcrypto does the arithmetic; it is loaded on first use, and without it
// there is no session (the caller opens a plain one).
class SecretSession
{
public:
    static constexpr const char *algorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

    // A fresh key pair; nothing when libcrypto cannot be used.
    static std::optional<SecretSession> make();

    // Our public key, to send with OpenSession.
    QByteArray publicKey() const { return m_public; }
    // Draws the key from the service's public key; false when it is not one.
    bool agree(const QByteArray &servicePublicKey);
    // A secret the service sent; nothing when it does not decrypt.
    std::optional<QByteArray> decrypt(const QByteArray &iv, const QByteArray &ciphertext) const;

private:
    QByteArray m_private;
    QByteArray m_public;
    QByteArray m_key;
};
