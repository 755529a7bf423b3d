// The application's end of the browser bridge: a message text that a host delivers over D-Bus.
// A message that parses re-encodes to an equal message that is judged the same; nothing is
// both a request and a message from the extension; and an answer's id, by which the bridge
// finds the waiting request, is exactly the id it carries.
#include "FuzzSupport.h"

#include "Platform/BridgeMessages.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const auto message = BridgeMessages::parseObject(text.toUtf8());
    if (!message)
        return 0;
    const bool fromExtension = BridgeMessages::isFromExtension(*message);
    const bool request = BridgeMessages::isRequest(*message);
    FUZZ_CHECK(!(fromExtension && request));

    const auto again = BridgeMessages::parseObject(QJsonDocument(*message).toJson(QJsonDocument::Compact));
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *message);
    FUZZ_CHECK(BridgeMessages::isFromExtension(*again) == fromExtension);
    FUZZ_CHECK(BridgeMessages::isRequest(*again) == request);

    if (fromExtension && !message->contains(QLatin1String("event"))) {
        const QJsonValue id = message->value(QLatin1String("id"));
        const qint64 n = id.toInteger();
        FUZZ_CHECK(n >= -1 && n <= 2147483647 && double(n) == id.toDouble());
        const QJsonValue ok = message->value(QLatin1String("ok"));
        FUZZ_CHECK(ok.isBool());
        FUZZ_CHECK(ok.toBool() ? message->contains(QLatin1String("result"))
                               : message->value(QLatin1String("error")).isString());
    }
    if (request) {
        // The bridge numbers its requests itself: any id it may give keeps the request valid.
        for (qint64 id : {qint64(0), qint64(1), qint64(2147483647)}) {
            QJsonObject numbered = *message;
            numbered.insert(QStringLiteral("id"), id);
            FUZZ_CHECK(BridgeMessages::isRequest(numbered));
        }
    }
    return 0;
}
