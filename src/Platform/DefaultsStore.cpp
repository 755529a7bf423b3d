#include "Platform/DefaultsStore.h"

#include "Platform/FileRead.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <cmath>

Q_LOGGING_CATEGORY(lcDefaults, "app.nuvek.defaults")

// On disk every value is a one-member object naming its type, so the JSON file keeps the
// difference between an integer and a real, or between text and data:
//   {"prefs.endSound": {"bool": true}, "dictation.hotkey": {"data": "eyJr..."}}
namespace {

QJsonValue encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonObject{{QStringLiteral("bool"), value.toBool()}};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return QJsonObject{{QStringLiteral("integer"), value.toLongLong()}};
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QJsonValue::Undefined;
        return QJsonObject{{QStringLiteral("real"), d}};
    }
    case QMetaType::QString:
        return QJsonObject{{QStringLiteral("string"), value.toString()}};
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant &element : value.toList()) {
            const QJsonValue e = encode(element);
            if (e.isUndefined())
                return QJsonValue::Undefined;
            array.append(e);
        }
        return QJsonObject{{QStringLiteral("array"), array}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QJsonValue e = encode(it.value());
            if (e.isUndefined())
                return QJsonValue::Undefined;
            object.insert(it.key(), e);
        }
        return QJsonObject{{QStringLiteral("dictionary"), object}};
    }
    default:
        return QJsonValue::Undefined;
    }
}

QVariant decode(const QJsonValue &json)
{
    const QJsonObject tagged = json.toObject();
    if (tagged.size() != 1)
        return {};
    const QString type = tagged.begin().key();
    const QJsonValue v = tagged.begin().value();
    if (type == QLatin1String("bool") && v.isBool())
        return v.toBool();
    if (type == QLatin1String("integer") && v.isDouble()) {
        const QVariant raw = v.toVariant(); // keeps 64-bit integers exact
        if (raw.typeId() == QMetaType::LongLong)
            return raw.toLongLong();
        const double d = v.toDouble();
        if (d == std::trunc(d) && std::abs(d) < 9.2e18)
            return qint64(d);
        return {};
    }
    if (type == QLatin1String("real") && v.isDouble())
        return v.toDouble();
    if (type == QLatin1String("string") && v.isString())
        return v.toString();
    if (type == QLatin1String("data") && v.isString()) {
        auto result = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return result ? QVariant(*result) : QVariant();
    }
    if (type == QLatin1String("array") && v.isArray()) {
        QVariantList list;
        for (const QJsonValue &e : v.toArray()) {
            QVariant d = decode(e);
            if (!d.isValid())
                return {};
            list.append(d);
        }
        return list;
    }
    if (type == QLatin1String("dictionary") && v.isObject()) {
        QVariantMap map;
        const QJsonObject object = v.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            QVariant d = decode(it.value());
            if (!d.isValid())
                return {};
            map.insert(it.key(), d);
        }
        return map;
    }
    return {};
}

// The file as read: its raw members, and the values of those this build understands.
struct FileContents
{
    QJsonObject raw;
    QVariantMap values;
};

// The most a defaults file may hold: far beyond what the program writes, so a larger one is not
// ours and is not read into memory.
constexpr qint64 maxFileSize = 32 * 1024 * 1024;

// Reads the file; a missing or empty file reads as empty. None when the file is there but cannot
// be read, is too large, or is not a JSON object (damaged, or edited by hand): then no writer
// replaces it, since its keys would be lost, and the changes wait in memory until it is mended
// or removed.
std::optional<FileContents> readFile(const QString &path)
{
    const FileRead file = readWholeFile(path, maxFileSize);
    const QString keep = QStringLiteral("it is left as it is, and changes are not written to it until it is mended or removed");
    switch (file.outcome) {
    case FileRead::Outcome::missing:
        return FileContents{};
    case FileRead::Outcome::unreadable:
        qCWarning(lcDefaults, "The defaults file %s cannot be read (%s): %s.", qUtf8Printable(path),
                  qUtf8Printable(file.error), qUtf8Printable(keep));
        return std::nullopt;
    case FileRead::Outcome::tooLarge:
        qCWarning(lcDefaults, "The defaults file %s is larger than %lld bytes: %s.", qUtf8Printable(path), maxFileSize,
                  qUtf8Printable(keep));
        return std::nullopt;
    case FileRead::Outcome::read:
        break;
    }
    // Nothing in it to keep.
    if (file.bytes.trimmed().isEmpty())
        return FileContents{};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString fault = error.error != QJsonParseError::NoError
            ? QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset)
            : QStringLiteral("not a JSON object");
        qCWarning(lcDefaults, "The defaults file %s is damaged (%s): %s.", qUtf8Printable(path), qUtf8Printable(fault),
                  qUtf8Printable(keep));
        return std::nullopt;
    }
    FileContents contents{doc.object(), {}};
    for (auto it = contents.raw.begin(); it != contents.raw.end(); ++it) {
        QVariant v = decode(it.value());
        if (v.isValid())
            contents.values.insert(it.key(), v);
    }
    return contents;
}

bool isNumber(const QVariant &v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
}

// One in-memory form per kind, so typed reads see what a reload would give.
QVariant normalised(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QStringList:
        return value.toList();
    default:
        return value;
    }
}

}

DefaultsStore::DefaultsStore(QString filePath, QObject *parent)
    : QObject(parent)
    , m_path(std::move(filePath))
{
    reload();
}

DefaultsStore::~DefaultsStore() = default;

QString DefaultsStore::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Nuvek/defaults.json");
}

QVariant DefaultsStore::objectForKey(const QString &key) const
{
    return m_values.value(key);
}

namespace {
// The stored value when it holds exactly the type T.
template<typename T>
std::optional<T> typedValue(const QVariantMap &values, const QString &key)
{
    const QVariant v = values.value(key);
    if (v.typeId() == QMetaType::fromType<T>().id())
        return v.value<T>();
    return std::nullopt;
}
}

std::optional<QString> DefaultsStore::stringForKey(const QString &key) const
{
    return typedValue<QString>(m_values, key);
}

std::optional<QByteArray> DefaultsStore::dataForKey(const QString &key) const
{
    return typedValue<QByteArray>(m_values, key);
}

std::optional<QVariantList> DefaultsStore::arrayForKey(const QString &key) const
{
    return typedValue<QVariantList>(m_values, key);
}

std::optional<QVariantMap> DefaultsStore::dictionaryForKey(const QString &key) const
{
    return typedValue<QVariantMap>(m_values, key);
}

bool DefaultsStore::boolForKey(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return false;
        const QChar c = s.at(0).toLower();
        if (c == QLatin1Char('y') || c == QLatin1Char('t'))
            return true;
        return s.toDouble() != 0;
    }
    return false;
}

qint64 DefaultsStore::integerForKey(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::QString) {
        const double d = v.toString().trimmed().toDouble();
        return std::isfinite(d) && std::abs(d) < 9.2e18 ? qint64(d) : 0;
    }
    return 0;
}

double DefaultsStore::doubleForKey(const QString &key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toDouble();
    return 0;
}

bool DefaultsStore::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid())
        return remove(key);
    const QVariant normal = normalised(value);
    if (encode(normal).isUndefined()) {
        qCWarning(lcDefaults) << "value of unsupported type not stored for" << key;
        return false;
    }
    return commit(Change{key, [normal](const QVariant &) { return normal; }, true});
}

bool DefaultsStore::remove(const QString &key)
{
    return commit(Change{key, [](const QVariant &) { return QVariant(); }, true});
}

bool DefaultsStore::update(const QString &key, std::function<QVariant(const QVariant &current)> change)
{
    return commit(Change{key, std::move(change), false});
}

void DefaultsStore::reload()
{
    if (m_path.isEmpty())
        return;
    if (auto contents = readFile(m_path)) {
        m_values = std::move(contents->values);
        for (const Change &change : m_pending)
            apply(m_values, change);
    }
}

bool DefaultsStore::apply(QVariantMap &values, const Change &change)
{
    const QVariant value = normalised(change.newValue(values.value(change.key)));
    if (!value.isValid()) {
        values.remove(change.key);
        return true;
    }
    if (encode(value).isUndefined()) {
        qCWarning(lcDefaults) << "value of unsupported type not stored for" << change.key;
        return false;
    }
    values.insert(change.key, value);
    return true;
}

bool DefaultsStore::keepForLater(Change change)
{
    // The change is kept in memory at once, and as a change rather than as its result: the
    // next write applies it to the file's value of that moment.
    if (!apply(m_values, change))
        return false;
    if (change.replaces)
        std::erase_if(m_pending, [&](const Change &c) { return c.key == change.key; });
    m_pending.push_back(std::move(change));
    return false;
}

namespace {
// Takes the lock within `milliseconds`. QLockFile::tryLock(timeout) backs off exponentially
// (0.1 s, 0.2 s, ... 3.2 s): behind another instance's burst of writes it tries only six times
// in 5 s and can find the lock held every time, dropping the change. Short steps catch the gaps
// between the other writer's writes.
bool lockWithin(QLockFile &lock, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (true) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}
}

bool DefaultsStore::commit(Change change)
{
    if (m_path.isEmpty()) {
        const bool stored = apply(m_values, change);
        if (stored)
            Q_EMIT written(change.key);
        return stored;
    }
    // A change that could not be written stays due and goes out with the next write, so a
    // later successful write neither drops it from the file nor from memory.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Both instances write this file: take the lock, apply our changes to what is on disk
    // now, and replace the file atomically.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lockWithin(lock, 5000)) {
        qCWarning(lcDefaults) << "defaults file is locked; change not written for" << change.key;
        return keepForLater(std::move(change));
    }
    auto onDisk = readFile(m_path);
    if (!onDisk)
        return keepForLater(std::move(change));
    QSet<QString> changed;
    for (const Change &earlier : m_pending)
        if (apply(onDisk->values, earlier))
            changed.insert(earlier.key);
    const bool stored = apply(onDisk->values, change);
    if (stored)
        changed.insert(change.key);
    if (changed.isEmpty())
        return false;
    // Only the changed keys are re-encoded; every other member is written back as it was
    // read, so a value of a form this build does not know survives.
    QJsonObject object = onDisk->raw;
    for (const QString &key : std::as_const(changed)) {
        const auto value = onDisk->values.constFind(key);
        if (value != onDisk->values.cend())
            object.insert(key, encode(*value));
        else
            object.remove(key);
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) < 0
        || !file.commit()) {
        qCWarning(lcDefaults) << "cannot write defaults file:" << file.errorString();
        return stored ? keepForLater(std::move(change)) : false;
    }
    // What others wrote meanwhile is now ours too.
    m_pending.clear();
    m_values = std::move(onDisk->values);
    if (stored)
        Q_EMIT written(change.key);
    return stored;
}
