// The sign-in redirect: a URL the browser hands over on the command line, or another instance
// forwards. It is read for its "state" (to find the waiting sign-in) and its "code".
#include "FuzzSupport.h"

#include "GoogleCalendar/BrowserCallback.h"
#include "GoogleCalendar/QueryItems.h"

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QString scheme = QStringLiteral("com.example.app");
    const auto argument = BrowserCallback::redirectArgument({QStringLiteral("--flag"), text}, scheme);
    FUZZ_CHECK(!argument || argument->startsWith(scheme + QLatin1Char(':'), Qt::CaseInsensitive));

    const auto url = BrowserCallback::redirectURL(text);
    if (!url)
        return 0;
    FUZZ_CHECK(url->isValid() && text.size() <= BrowserCallback::maxRedirectLength);
    const QList<QueryItems::Item> items = QueryItems::of(*url);
    const auto state = QueryItems::firstValue(*url, QStringLiteral("state"));
    QueryItems::firstValue(*url, QStringLiteral("code"));
    // The first item of a name is the one that counts.
    for (const QueryItems::Item &item : items) {
        if (item.name == QLatin1String("state")) {
            FUZZ_CHECK(state == item.value);
            break;
        }
    }
    return 0;
}
