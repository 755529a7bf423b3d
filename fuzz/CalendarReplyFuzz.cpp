// The Calendar API's replies: an events list (decoded item by item, as a sync does) and the
// calendar's label colours.
#include "FuzzSupport.h"

#include "GoogleCalendar/CalendarApi.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString email = QStringLiteral("someone@example.com");
    const EventDecoding::LabelColors colors = CalendarApi::labelColors(input);
    for (auto it = colors.begin(); it != colors.end(); ++it)
        FUZZ_CHECK(!it.key().isNull());
    if (const auto items = CalendarApi::eventItems(input)) {
        for (const QJsonValue &item : items.value()) {
            FUZZ_CHECK(item.isObject());
            EventDecoding::eventCopy(item.toObject(), QTimeZone::utc(), email, colors);
            EventDecoding::meetingCopy(item.toObject(), email);
        }
    }
    return 0;
}
