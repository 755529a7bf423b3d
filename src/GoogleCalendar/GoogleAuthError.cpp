#include "GoogleCalendar/GoogleAuthError.h"

QString GoogleAuthError::description() const
{
    switch (kind) {
    case Kind::invalidGrant:
        return QStringLiteral("Google needs you to sign in again.");
    case Kind::canceledLogin:
        return QStringLiteral("The sign-in was replaced by a newer one.");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::failed:
    case Kind::transport:
    case Kind::invalidJSON:
        break;
    }
    return message;
}
