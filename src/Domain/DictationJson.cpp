#include "Domain/DictationJson.h"

#include "Domain/TimeMath.h"

#include <QCborValue>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMaxExactInteger = std::numeric_limits<qint64>::max();

QString memberPath(const QString &path, QLatin1StringView key)
{
    return path.isEmpty() ? QString(key) : path + QLatin1Char('.') + key;
}

QString describe(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("the number %1").arg(json.toDouble(), 0, 'g', 17);
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

Failure<JsonError> mismatch(const QString &path, const QString &expected, const QJsonValue &found)
{
    return Failure{JsonError{path, QStringLiteral("Expected %1 but found %2.").arg(expected, describe(found))}};
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The 36-character 8-4-4-4-12 form, in either case; QUuid alone would also take braces.
bool isUuidText(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != QLatin1Char('-') : !isHexDigit(text[i]))
            return false;
    }
    return true;
}

// Reads the members of one JSON object. The first failure is kept; later reads then give
// default values, so a value can be built in field order and checked once at the end.
class MemberReader
{
public:
    MemberReader(const QJsonValue &json, QString path)
        : m_object(json.toObject())
        , m_path(std::move(path))
    {
        if (!json.isObject())
            m_error = mismatch(m_path, QStringLiteral("an object"), json).error;
    }

    bool failed() const { return m_error.has_value(); }
    Failure<JsonError> failure() const { return Failure{*m_error}; }

    QString string(QLatin1StringView key)
    {
        const QJsonValue v = member(key);
        if (!failed() && !v.isString())
            fail(key, mismatch({}, QStringLiteral("a string"), v));
        return failed() ? QString() : v.toString();
    }

    bool boolean(QLatin1StringView key)
    {
        const QJsonValue v = member(key);
        if (!failed() && !v.isBool())
            fail(key, mismatch({}, QStringLiteral("true or false"), v));
        return !failed() && v.toBool();
    }

    double number(QLatin1StringView key)
    {
        const QJsonValue v = member(key);
        if (!failed() && !v.isDouble())
            fail(key, mismatch({}, QStringLiteral("a number"), v));
        return failed() ? 0.0 : v.toDouble();
    }

    // A whole number within min…max. Qt's JSON layer holds whole numbers up to 2^63 − 1
    // exactly and anything larger only approximately, so larger numbers are out of range.
    qint64 integer(QLatin1StringView key, qint64 min, qint64 max)
    {
        const QJsonValue v = member(key);
        if (failed())
            return 0;
        const QCborValue exact = QCborValue::fromJsonValue(v);
        if (!exact.isInteger() || exact.toInteger() < min || exact.toInteger() > max) {
            fail(key, mismatch({}, QStringLiteral("a whole number from %1 to %2").arg(min).arg(max), v));
            return 0;
        }
        return exact.toInteger();
    }

    QUuid uuid(QLatin1StringView key)
    {
        const QString text = string(key);
        if (failed())
            return {};
        if (!isUuidText(text)) {
            fail(key, Failure{JsonError{{}, QStringLiteral("Expected a UUID string but found \"%1\".").arg(text)}});
            return {};
        }
        return QUuid::fromString(text);
    }

    QDateTime date(QLatin1StringView key)
    {
        const double seconds = number(key);
        if (failed())
            return {};
        const QDateTime date = TimeMath::fromSecondsSinceReference(seconds);
        if (!date.isValid())
            fail(key, Failure{JsonError{{}, QStringLiteral("Date %1 is out of range.").arg(seconds, 0, 'g', 17)}});
        return date;
    }

private:
    QJsonValue member(QLatin1StringView key)
    {
        if (failed())
            return {};
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd()) {
            fail(key, Failure{JsonError{{}, QStringLiteral("No value associated with key \"%1\".").arg(key)}});
            return {};
        }
        return *it;
    }

    void fail(QLatin1StringView key, Failure<JsonError> failure)
    {
        failure.error.codingPath = memberPath(m_path, key);
        m_error = std::move(failure.error);
    }

    QJsonObject m_object;
    QString m_path;
    std::optional<JsonError> m_error;
};

// A double that JSON can hold; NaN and infinities would otherwise be written as null.
std::optional<Failure<JsonError>> checkFinite(double value, const QString &path, QLatin1StringView key)
{
    if (std::isfinite(value))
        return std::nullopt;
    return Failure{JsonError{memberPath(path, key), QStringLiteral("Cannot encode %1: only finite numbers can be written.")
                                                         .arg(value)}};
}

const QLatin1StringView kMissing("missing");
const QLatin1StringView kDownloading("downloading");
const QLatin1StringView kReady("ready");
const QLatin1StringView kFraction("_0");

}

QString JsonError::message() const
{
    return codingPath.isEmpty() ? description : codingPath + QStringLiteral(": ") + description;
}

JsonResult<QJsonValue> JsonCodec<Hotkey>::encode(const Hotkey &value, const QString &path)
{
    if (value.modifiers > quint64(kMaxExactInteger))
        return Failure{JsonError{memberPath(path, QLatin1StringView("modifiers")),
                                 QStringLiteral("Cannot encode %1 exactly.").arg(value.modifiers)}};
    return QJsonValue(QJsonObject{
        {QLatin1StringView("keyCode"), int(value.keyCode)},
        {QLatin1StringView("modifiers"), qint64(value.modifiers)},
        {QLatin1StringView("modifierOnly"), value.modifierOnly},
        {QLatin1StringView("label"), value.label},
    });
}

JsonResult<Hotkey> JsonCodec<Hotkey>::decode(const QJsonValue &json, const QString &path)
{
    MemberReader r(json, path);
    Hotkey hotkey{
        quint16(r.integer(QLatin1StringView("keyCode"), 0, 65535)),
        quint64(r.integer(QLatin1StringView("modifiers"), 0, kMaxExactInteger)),
        r.boolean(QLatin1StringView("modifierOnly")),
        r.string(QLatin1StringView("label")),
    };
    if (r.failed())
        return r.failure();
    return hotkey;
}

JsonResult<QJsonValue> JsonCodec<DictationWord>::encode(const DictationWord &value, const QString &)
{
    return QJsonValue(QJsonObject{
        {QLatin1StringView("heard"), value.heard},
        {QLatin1StringView("written"), value.written},
    });
}

JsonResult<DictationWord> JsonCodec<DictationWord>::decode(const QJsonValue &json, const QString &path)
{
    MemberReader r(json, path);
    DictationWord word{r.string(QLatin1StringView("heard")), r.string(QLatin1StringView("written"))};
    if (r.failed())
        return r.failure();
    return word;
}

JsonResult<QJsonValue> JsonCodec<DictationEntry>::encode(const DictationEntry &value, const QString &path)
{
    if (!value.date.isValid())
        return Failure{JsonError{memberPath(path, QLatin1StringView("date")), QStringLiteral("Cannot encode an invalid date.")}};
    // A date that decoding would refuse is not written either.
    if (!TimeMath::isRepresentable(value.date))
        return Failure{JsonError{memberPath(path, QLatin1StringView("date")),
                                 QStringLiteral("Cannot encode a date outside the years 1 to 9999.")}};
    const double date = TimeMath::secondsSinceReference(value.date);
    if (auto failure = checkFinite(value.seconds, path, QLatin1StringView("seconds")))
        return *failure;
    return QJsonValue(QJsonObject{
        {QLatin1StringView("id"), value.id.toString(QUuid::WithoutBraces).toUpper()},
        {QLatin1StringView("date"), date},
        {QLatin1StringView("text"), value.text},
        {QLatin1StringView("seconds"), value.seconds},
    });
}

JsonResult<DictationEntry> JsonCodec<DictationEntry>::decode(const QJsonValue &json, const QString &path)
{
    MemberReader r(json, path);
    DictationEntry entry{
        r.uuid(QLatin1StringView("id")),
        r.date(QLatin1StringView("date")),
        r.string(QLatin1StringView("text")),
        r.number(QLatin1StringView("seconds")),
    };
    if (r.failed())
        return r.failure();
    return entry;
}

JsonResult<QJsonValue> JsonCodec<DictationModelState>::encode(const DictationModelState &value, const QString &path)
{
    if (const auto *downloading = std::get_if<DictationModelDownloading>(&value)) {
        if (auto failure = checkFinite(downloading->fraction, memberPath(path, kDownloading), kFraction))
            return *failure;
        return QJsonValue(QJsonObject{{kDownloading, QJsonObject{{kFraction, downloading->fraction}}}});
    }
    const QLatin1StringView name = std::holds_alternative<DictationModelReady>(value) ? kReady : kMissing;
    return QJsonValue(QJsonObject{{name, QJsonObject()}});
}

JsonResult<DictationModelState> JsonCodec<DictationModelState>::decode(const QJsonValue &json, const QString &path)
{
    if (!json.isObject())
        return mismatch(path, QStringLiteral("an object"), json);
    const QJsonObject object = json.toObject();
    // Members of other names do not count; exactly one of the three must be present.
    const int count = int(object.contains(kMissing)) + int(object.contains(kDownloading)) + int(object.contains(kReady));
    if (count != 1)
        return Failure{JsonError{path, QStringLiteral("Invalid number of keys found, expected one.")}};

    if (object.contains(kDownloading)) {
        MemberReader r(object.value(kDownloading), memberPath(path, kDownloading));
        const double fraction = r.number(kFraction);
        if (r.failed())
            return r.failure();
        return DictationModelState(DictationModelDownloading{fraction});
    }
    const bool ready = object.contains(kReady);
    const QLatin1StringView name = ready ? kReady : kMissing;
    // The payload must be an object; its members carry nothing.
    const MemberReader r(object.value(name), memberPath(path, name));
    if (r.failed())
        return r.failure();
    return ready ? DictationModelState(DictationModelReady{}) : DictationModelState(DictationModelMissing{});
}
