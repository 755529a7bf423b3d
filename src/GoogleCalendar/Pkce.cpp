#include "GoogleCalendar/Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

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
    // Qt's system generator: the processor's random-number instruction where it works, else
    // the kernel's getentropy(), which waits until the kernel is seeded.
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return verifierFromBytes(QByteArray(reinterpret_cast<const char *>(words.data()), sizeof words));
}

QString challenge(const QString &verifier)
{
    return base64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

}
