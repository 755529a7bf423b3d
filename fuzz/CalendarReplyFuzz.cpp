// The Calendar API's replies: an events list (decoded item by item, as a sync does) and the
// calendar's label colours, both read from the input. Checked against what the JSON holds: the
// items are the reply's array of objects or the failure it earns; each label's colour is its
// "backgroundColor" read as a hexadecimal number after the first character, the first label of
// an id winning; and each copy carries the members it is made of (identity, title, times,
// colour, the account's standing), a meeting's copy agreeing with the event's.
#include "FuzzSupport.h"

#include "GoogleCalendar/CalendarApi.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace {

const QString email = QStringLiteral("someone@example.com");

std::optional<QString> stringAt(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// An optional sign and digits of `base` (10 or 16), nothing else; none when the value does not
// fit in 64 bits.
std::optional<qint64> signedNumber(QStringView text, int base)
{
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0 || magnitude > (limit - quint64(digit)) / quint64(base))
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

EventDecoding::LabelColors expectedColors(const QJsonDocument &document)
{
    EventDecoding::LabelColors colors;
    const QJsonValue properties = document.object().value(QLatin1String("labelProperties"));
    for (const QJsonValue &entry : properties.toObject().value(QLatin1String("eventLabels")).toArray()) {
        const auto id = stringAt(entry.toObject(), "id");
        const auto background = stringAt(entry.toObject(), "backgroundColor");
        if (!id || !background || colors.contains(*id))
            continue;
        if (const auto value = signedNumber(QStringView(*background).mid(1), 16))
            colors.insert(*id, *value);
    }
    return colors;
}

GoogleResult<QJsonArray> expectedItems(const QJsonDocument &document)
{
    const QJsonValue items = document.object().value(QLatin1String("items"));
    const QJsonArray array = items.toArray();
    const bool objects = std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); });
    if (!items.isArray() || !objects)
        return GoogleAuthError::failed(QStringLiteral("events request failed"));
    return array;
}

// The account's standing: none for a cancelled event or one its own attendee declined.
std::optional<std::pair<std::optional<QString>, bool>> expectedStanding(const QJsonObject &event)
{
    if (stringAt(event, "status") == QLatin1String("cancelled"))
        return std::nullopt;
    std::optional<QString> myStatus;
    for (const QJsonValue &entry : event.value(QLatin1String("attendees")).toArray()) {
        const QJsonObject attendee = entry.toObject();
        if (attendee.value(QLatin1String("self")) != QJsonValue(true))
            continue;
        myStatus = stringAt(attendee, "responseStatus");
        if (myStatus == QLatin1String("declined"))
            return std::nullopt;
        break;
    }
    const bool organizerIsMe = event.value(QLatin1String("organizer")).toObject().value(QLatin1String("self")) == QJsonValue(true);
    return std::pair(myStatus, organizerIsMe);
}

std::optional<qint64> expectedColor(const QJsonObject &event, const EventDecoding::LabelColors &colors)
{
    if (const auto label = stringAt(event, "eventLabelId"); label && colors.contains(*label))
        return colors.value(*label);
    const auto colorId = stringAt(event, "colorId");
    const auto number = colorId ? signedNumber(*colorId, 10) : std::nullopt;
    return number && *number >= 1 && *number <= 11 ? EventDecoding::eventColor(int(*number)) : std::nullopt;
}

void checkItem(const QJsonObject &item, const EventDecoding::LabelColors &colors)
{
    const auto uid = stringAt(item, "iCalUID");
    const auto standing = expectedStanding(item);
    const QJsonObject start = item.value(QLatin1String("start")).toObject();
    const QJsonObject end = item.value(QLatin1String("end")).toObject();
    const auto timeOf = [](const QJsonObject &o) {
        const auto text = stringAt(o, "dateTime");
        return text ? EventDecoding::parseDateTime(*text) : std::nullopt;
    };
    const auto dayOf = [](const QJsonObject &o) {
        const auto text = stringAt(o, "date");
        return text ? EventDecoding::parseAllDayDate(*text, QTimeZone::utc()) : std::nullopt;
    };
    const bool timed = timeOf(start) && timeOf(end);
    const bool allDay = !timed && dayOf(start) && dayOf(end);

    const auto copy = EventDecoding::eventCopy(item, QTimeZone::utc(), email, colors);
    FUZZ_CHECK(copy.has_value() == (uid && standing && (timed || allDay)));
    if (copy) {
        const CalendarEvent &event = copy->event;
        FUZZ_CHECK(event.start == (timed ? *timeOf(start) : *dayOf(start)));
        FUZZ_CHECK(event.end == (timed ? *timeOf(end) : *dayOf(end)));
        FUZZ_CHECK(event.isAllDay == allDay);
        FUZZ_CHECK(event.id == *uid + QLatin1Char('|') + QString::number(event.start.toMSecsSinceEpoch() / 1000));
        FUZZ_CHECK(event.title == stringAt(item, "summary").value_or(QStringLiteral("Event")));
        FUZZ_CHECK(event.accountEmail == email);
        FUZZ_CHECK(event.color == expectedColor(item, colors));
        const QString place = stringAt(item, "location").value_or(QString()).trimmed();
        FUZZ_CHECK(event.location == (place.contains(QLatin1String("://")) ? QString() : place));
        FUZZ_CHECK(copy->myStatus == standing->first && copy->organizerIsMe == standing->second);
    }

    // A meeting is a timed event with a join link, and its copy says what the event's says.
    const auto meeting = EventDecoding::meetingCopy(item, email);
    FUZZ_CHECK(!meeting || (copy && timed && copy->event.joinURL));
    if (meeting) {
        const Meeting &m = meeting->meeting;
        FUZZ_CHECK(m.id == copy->event.id && m.start == copy->event.start && m.end == copy->event.end);
        FUZZ_CHECK(m.joinURL == *copy->event.joinURL && m.accountEmail == email);
        FUZZ_CHECK(m.title == stringAt(item, "summary").value_or(QStringLiteral("Meeting")));
        FUZZ_CHECK(meeting->myStatus == copy->myStatus && meeting->organizerIsMe == copy->organizerIsMe);
    } else if (copy && timed) {
        FUZZ_CHECK(!copy->event.joinURL);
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
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    const EventDecoding::LabelColors colors = CalendarApi::labelColors(input);
    FUZZ_CHECK(colors == expectedColors(document));

    const auto items = CalendarApi::eventItems(input);
    if (error.error != QJsonParseError::NoError) {
        // A failure of its own kind, whatever the parser says.
        FUZZ_CHECK(!items && items.error().kind == GoogleAuthError::Kind::invalidJSON);
        return 0;
    }
    const auto expected = expectedItems(document);
    FUZZ_CHECK(items.ok() == expected.ok());
    if (!items) {
        FUZZ_CHECK(items.error() == expected.error());
        return 0;
    }
    FUZZ_CHECK(items.value() == expected.value());
    for (const QJsonValue &item : items.value())
        checkItem(item.toObject(), colors);
    return 0;
}
