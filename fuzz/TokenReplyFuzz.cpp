// The token endpoint's reply to a code exchange or a renewal, and the identity token inside it.
#include "FuzzSupport.h"

#include "GoogleCalendar/GoogleAuth.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    if (const auto reply = GoogleAuth::tokenReply(input)) {
        if (const auto signIn = GoogleAuth::signInFrom(reply.value()))
            FUZZ_CHECK(GoogleAuth::claim(QStringLiteral("email"), signIn->idToken) == signIn->email);
        if (const auto refreshed = GoogleAuth::refreshedFrom(reply.value()))
            FUZZ_CHECK(reply->value(QStringLiteral("access_token")).toString() == refreshed->accessToken);
    }
    // The raw text as an identity token too, for the claim reader alone.
    GoogleAuth::claim(QStringLiteral("email"), QString::fromUtf8(input));
    return 0;
}
