#pragma once

// Types and constants only: the program does not link libcrypto.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <QString>

// The functions of OpenSSL's libcrypto that the program uses (sealed scratchpad files, the
// Secret Service's encrypted session), resolved from the system's libcrypto.so.3 at run time, so
// a process that never seals or opens a file nor reads a secret does not map the library (about
// 4.5 MB of code, 1.4 MB of it resident once relocated).
//
// A library that cannot be loaded, or lacks one of the functions, leaves every pointer null and
// says why in `error`; sealing and opening then fail as on any failure of the library.
struct CryptoLibrary
{
    decltype(&::RAND_bytes) RAND_bytes = nullptr;
    decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm = nullptr;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl = nullptr;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex = nullptr;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex = nullptr;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex = nullptr;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate = nullptr;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex = nullptr;
    decltype(&::EVP_aes_128_cbc) EVP_aes_128_cbc = nullptr;
    decltype(&::EVP_sha256) EVP_sha256 = nullptr;
    decltype(&::HMAC) HMAC = nullptr;
    decltype(&::BN_new) BN_new = nullptr;
    decltype(&::BN_free) BN_free = nullptr;
    decltype(&::BN_CTX_new) BN_CTX_new = nullptr;
    decltype(&::BN_CTX_free) BN_CTX_free = nullptr;
    decltype(&::BN_bin2bn) BN_bin2bn = nullptr;
    decltype(&::BN_bn2binpad) BN_bn2binpad = nullptr;
    decltype(&::BN_set_word) BN_set_word = nullptr;
    decltype(&::BN_cmp) BN_cmp = nullptr;
    decltype(&::BN_mod_exp) BN_mod_exp = nullptr;
    decltype(&::BN_get_rfc2409_prime_1024) BN_get_rfc2409_prime_1024 = nullptr;

    QString error; // empty when every function is there

    bool isLoaded() const { return error.isEmpty(); }

    // The process's copy, loaded on the first call from any thread; a failure is logged once
    // ("app.nuvek.scratchpad").
    static const CryptoLibrary &process();
    // Loads the library file `name` with the version suffix `version` ("libcrypto.so.3" is
    // "crypto", 3) and resolves the functions.
    static CryptoLibrary load(const QString &name, int version);
};
