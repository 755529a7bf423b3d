#pragma once

#include "Domain/DictationValues.h"
#include "Domain/Result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

// The stored JSON forms of Hotkey, DictationWord, DictationEntry and DictationModelState, and
// of lists of them (a JSON array of the element forms, in order). Other processes and files
// read these forms, so member names and value forms are fixed:
//
//   Hotkey               {"keyCode":int 0…65535,"modifiers":int,"modifierOnly":bool,"label":string}
//   DictationWord        {"heard":string,"written":string}
//   DictationEntry       {"id":"UPPER-CASE-UUID","date":seconds since 2001-01-01 UTC,"text":string,
//                         "seconds":number}
//   DictationModelState  {"missing":{}} | {"downloading":{"_0":fraction}} | {"ready":{}}
//
// Reading accepts members in any order, ignores unknown members and requires every listed one;
// a missing member, a wrong JSON type, an integer out of range or a text that is not a UUID
// fails the whole value (and a bad element fails the whole list). UUIDs are read in upper or
// lower case, in the 36-character hyphenated form only. Integers must be whole numbers;
// "modifiers" round-trips exactly from 0 to 2^63 − 1: larger values cannot be held exactly by
// the JSON layer, so they fail to encode and fail to decode rather than change silently.
// Writing fails only for what cannot be written faithfully: a non-finite number, an invalid
// date, or such a large "modifiers". Dates keep millisecond precision. Output is compact.

// Where and why a value could not be read or written.
struct JsonError
{
    QString codingPath;  // e.g. "[2].keyCode"; empty for the value itself
    QString description; // e.g. "Invalid number of keys found, expected one."

    // "path: description", or just the description at the top level.
    QString message() const;
};

template<typename T>
using JsonResult = Result<T, JsonError>;

// How one type is written and read; `path` locates the value inside a larger document.
template<typename T>
struct JsonCodec;

template<>
struct JsonCodec<Hotkey>
{
    static JsonResult<QJsonValue> encode(const Hotkey &value, const QString &path);
    static JsonResult<Hotkey> decode(const QJsonValue &json, const QString &path);
};
template<>
struct JsonCodec<DictationWord>
{
    static JsonResult<QJsonValue> encode(const DictationWord &value, const QString &path);
    static JsonResult<DictationWord> decode(const QJsonValue &json, const QString &path);
};
template<>
struct JsonCodec<DictationEntry>
{
    static JsonResult<QJsonValue> encode(const DictationEntry &value, const QString &path);
    static JsonResult<DictationEntry> decode(const QJsonValue &json, const QString &path);
};
template<>
struct JsonCodec<DictationModelState>
{
    static JsonResult<QJsonValue> encode(const DictationModelState &value, const QString &path);
    static JsonResult<DictationModelState> decode(const QJsonValue &json, const QString &path);
};

template<typename T>
struct JsonCodec<QList<T>>
{
    static JsonResult<QJsonValue> encode(const QList<T> &list, const QString &path)
    {
        QJsonArray array;
        for (qsizetype i = 0; i < list.size(); ++i) {
            auto element = JsonCodec<T>::encode(list[i], elementPath(path, i));
            if (!element)
                return Failure{element.error()};
            array.append(element.value());
        }
        return QJsonValue(array);
    }

    static JsonResult<QList<T>> decode(const QJsonValue &json, const QString &path)
    {
        if (!json.isArray())
            return Failure{JsonError{path, QStringLiteral("Expected an array.")}};
        const QJsonArray array = json.toArray();
        QList<T> list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto element = JsonCodec<T>::decode(array[i], elementPath(path, i));
            if (!element)
                return Failure{element.error()};
            list.append(std::move(element).value());
        }
        return list;
    }

private:
    static QString elementPath(const QString &path, qsizetype index)
    {
        return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    }
};

template<typename T>
JsonResult<QJsonValue> toJson(const T &value)
{
    return JsonCodec<T>::encode(value, QString());
}

template<typename T>
JsonResult<T> fromJson(const QJsonValue &json)
{
    return JsonCodec<T>::decode(json, QString());
}

// The compact UTF-8 text of the value's JSON form.
template<typename T>
JsonResult<QByteArray> toJsonBytes(const T &value)
{
    auto json = toJson(value);
    if (!json)
        return Failure{json.error()};
    const QJsonValue &v = json.value();
    const QJsonDocument document = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return document.toJson(QJsonDocument::Compact);
}

// Reads a value from JSON text; text that is not JSON fails like any other bad input.
template<typename T>
JsonResult<T> fromJsonBytes(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Failure{JsonError{QString(), QStringLiteral("The data is not valid JSON: %1 at offset %2.")
                                                .arg(parseError.errorString())
                                                .arg(parseError.offset)}};
    return fromJson<T>(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
}
