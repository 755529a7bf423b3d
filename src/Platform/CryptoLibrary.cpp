#include "Platform/CryptoLibrary.h"

#include "Platform/LibraryFunctions.h"

#include <QLoggingCategory>

#include <openssl/opensslv.h>

namespace {
Q_LOGGING_CATEGORY(lcCrypto, "app.nuvek.scratchpad")

// From OpenSSL 3 on, the file name carries the major version.
static_assert(OPENSSL_VERSION_MAJOR >= 3, "libcrypto's file name is libcrypto.so.<major version>");
}

CryptoLibrary CryptoLibrary::load(const QString &name, int version)
{
    return LibraryFunctions::load<CryptoLibrary>(name, version,
        [](LibraryFunctions &library, CryptoLibrary &crypto) {
            library.resolve("RAND_bytes", crypto.RAND_bytes);
            library.resolve("EVP_aes_256_gcm", crypto.EVP_aes_256_gcm);
            library.resolve("EVP_CIPHER_CTX_new", crypto.EVP_CIPHER_CTX_new);
            library.resolve("EVP_CIPHER_CTX_free", crypto.EVP_CIPHER_CTX_free);
            library.resolve("EVP_CIPHER_CTX_ctrl", crypto.EVP_CIPHER_CTX_ctrl);
            library.resolve("EVP_EncryptInit_ex", crypto.EVP_EncryptInit_ex);
            library.resolve("EVP_EncryptUpdate", crypto.EVP_EncryptUpdate);
            library.resolve("EVP_EncryptFinal_ex", crypto.EVP_EncryptFinal_ex);
            library.resolve("EVP_DecryptInit_ex", crypto.EVP_DecryptInit_ex);
            library.resolve("EVP_DecryptUpdate", crypto.EVP_DecryptUpdate);
            library.resolve("EVP_DecryptFinal_ex", crypto.EVP_DecryptFinal_ex);
            library.resolve("EVP_aes_128_cbc", crypto.EVP_aes_128_cbc);
            library.resolve("EVP_sha256", crypto.EVP_sha256);
            library.resolve("HMAC", crypto.HMAC);
            library.resolve("BN_new", crypto.BN_new);
            library.resolve("BN_free", crypto.BN_free);
            library.resolve("BN_CTX_new", crypto.BN_CTX_new);
            library.resolve("BN_CTX_free", crypto.BN_CTX_free);
            library.resolve("BN_bin2bn", crypto.BN_bin2bn);
            library.resolve("BN_bn2binpad", crypto.BN_bn2binpad);
            library.resolve("BN_set_word", crypto.BN_set_word);
            library.resolve("BN_cmp", crypto.BN_cmp);
            library.resolve("BN_mod_exp", crypto.BN_mod_exp);
            library.resolve("BN_get_rfc2409_prime_1024", crypto.BN_get_rfc2409_prime_1024);
        });
}

const CryptoLibrary &CryptoLibrary::process()
{
    static const CryptoLibrary crypto = [] {
        CryptoLibrary loaded = load(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        if (!loaded.isLoaded())
            qCCritical(lcCrypto).noquote() << "OpenSSL's libcrypto cannot be loaded (" << loaded.error
                                           << "): the scratchpad's file can be neither read nor saved, and secrets come from the "
                                              "keyring unencrypted on the session bus";
        return loaded;
    }();
    return crypto;
}
