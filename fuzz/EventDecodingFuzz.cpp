// One event object of a Calendar API reply, decoded into an account's copy of it. The reply
// comes from the network: nothing in it may crash the decoder or yield a join link of another
// scheme than http(s).
#include "FuzzSupport.h"

#include "GoogleCalendar/EventDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString email = QStringLiteral("someone@example.com");

bool isWebLink(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

void decode(const QJsonObject &event, const QTimeZone &zone)
{
    static const EventDecoding::LabelColors labels{{QStringLiteral("label-1"), 0x123456}};
    if (const auto copy = EventDecoding::eventCopy(event, zone, email, labels)) {
        FUZZ_CHECK(copy->event.start.isValid() && copy->event.end.isValid());
        FUZZ_CHECK(!copy->event.joinURL || isWebLink(*copy->event.joinURL));
    }
    if (const auto copy = EventDecoding::meetingCopy(event, email)) {
        FUZZ_CHECK(copy->meeting.start.isValid() && copy->meeting.end.isValid());
        FUZZ_CHECK(isWebLink(copy->meeting.joinURL));
    }
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    // A zone whose midnight falls into a daylight-saving gap on some days, and UTC.
    static const QTimeZone zones[] = {QTimeZone("America/Santiago"), QTimeZone::utc()};

    const QJsonDocument document = QJsonDocument::fromJson(input);
    QList<QJsonObject> events;
    if (document.isObject())
        events.append(document.object());
    for (const QJsonValue &item : document.array())
        events.append(item.toObject());
    for (const QJsonObject &event : events)
        for (const QTimeZone &zone : zones)
            decode(event, zone);

    // The text helpers on the raw text as well.
    const QString text = QString::fromUtf8(input);
    EventDecoding::plainText(text);
    if (const auto t = EventDecoding::parseDateTime(text))
        FUZZ_CHECK(t->isValid() && t->timeSpec() == Qt::UTC);
    for (const QTimeZone &zone : zones)
        if (const auto t = EventDecoding::parseAllDayDate(text, zone))
            FUZZ_CHECK(t->isValid());
    return 0;
}
