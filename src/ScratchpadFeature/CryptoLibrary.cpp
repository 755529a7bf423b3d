#include "ScratchpadFeature/CryptoLibrary.h"

#include <QLibrary>
#include <QLoggingCategory>

#include <openssl/opensslv.h>

namespace {
Q_LOGGING_CATEGORY(lcCrypto, "app.nuvek.scratchpad")

// From OpenSSL 3 on, the file name carries the major version.
static_assert(OPENSSL_VERSION_MAJOR >= 3, "libcrypto's file name is libcrypto.so.<major version>");

template<typename Function>
bool resolve(QLibrary &library, const char *symbol, Function &function, QString &error)
{
    function = reinterpret_cast<Function>(library.resolve(symbol));
    if (!function)
        error = QStringLiteral("%1 has no %2").arg(library.fileName(), QLatin1String(symbol));
    return function != nullptr;
}
}

CryptoLibrary CryptoLibrary::load(const QString &name, int version)
{
    CryptoLibrary crypto;
    // Never unloaded: the library's own state (its cipher tables, its random generator) lives
    // as long as the process.
    QLibrary library(name, version);
    if (!library.load()) {
        crypto.error = library.errorString();
        return crypto;
    }
    QString &error = crypto.error;
    const bool resolved = resolve(library, "RAND_bytes", crypto.RAND_bytes, error)
        && resolve(library, "EVP_aes_256_gcm", crypto.EVP_aes_256_gcm, error)
        && resolve(library, "EVP_CIPHER_CTX_new", crypto.EVP_CIPHER_CTX_new, error)
        && resolve(library, "EVP_CIPHER_CTX_free", crypto.EVP_CIPHER_CTX_free, error)
        && resolve(library, "EVP_CIPHER_CTX_ctrl", crypto.EVP_CIPHER_CTX_ctrl, error)
        && resolve(library, "EVP_EncryptInit_ex", crypto.EVP_EncryptInit_ex, error)
        && resolve(library, "EVP_EncryptUpdate", crypto.EVP_EncryptUpdate, error)
        && resolve(library, "EVP_EncryptFinal_ex", crypto.EVP_EncryptFinal_ex, error)
        && resolve(library, "EVP_DecryptInit_ex", crypto.EVP_DecryptInit_ex, error)
        && resolve(library, "EVP_DecryptUpdate", crypto.EVP_DecryptUpdate, error)
        && resolve(library, "EVP_DecryptFinal_ex", crypto.EVP_DecryptFinal_ex, error);
    if (!resolved) {
        CryptoLibrary none;
        none.error = error;
        return none;
    }
    return crypto;
}

const CryptoLibrary &CryptoLibrary::process()
{
    static const CryptoLibrary crypto = [] {
        CryptoLibrary loaded = load(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        if (!loaded.isLoaded())
            qCCritical(lcCrypto).noquote() << "OpenSSL's libcrypto cannot be loaded (" << loaded.error
                                           << "): the scratchpad's file can be neither read nor saved";
        return loaded;
    }();
    return crypto;
}
