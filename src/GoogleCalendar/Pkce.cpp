#include "GoogleCalendar/Pkce.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QtGlobal>

namespace Pkce {

QString base64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString verifierFromBytes(const QByteArray &bytes)
{
    return base64url(bytes);
}

QString makeVerifier()
{
    QByteArray bytes(32, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size())) != 1)
        return {};
    return verifierFromBytes(bytes);
}

QString challenge(const QString &verifier)
{
    const QByteArray input = verifier.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.constData(), size_t(input.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return base64url(QByteArray(reinterpret_cast<const char *>(digest), int(length)));
}

}
