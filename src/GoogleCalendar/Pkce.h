#pragma once

#include <QByteArray>
#include <QString>

// Proof Key for Code Exchange (RFC 7636, method S256).
namespace Pkce {

// Base64url without padding.
QString base64url(const QByteArray &bytes);
// A verifier from 32 random bytes of the system's cryptographically secure generator: 43
// characters of [A-Za-z0-9_-].
QString makeVerifier();
// The verifier from the given bytes (tests use fixed bytes).
QString verifierFromBytes(const QByteArray &bytes);
// SHA-256 of the verifier's UTF-8 bytes, base64url without padding.
QString challenge(const QString &verifier);

}
