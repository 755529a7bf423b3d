#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// The user-defaults database: typed values under text keys, kept in one JSON file that both
// application instances share. Every write goes straight to the file (atomically, under a lock
// file, re-reading the file first so another process's keys survive); reads are served from
// memory as of construction, the last write or the last reload(). A file that is there but
// cannot be read, or holds no JSON object, is never replaced: writes keep their changes in memory
// (and return false) until it is mended or removed, and say why in the log.
//
// Value types: QString (text), bool, qint64 (integer), double (real), QByteArray (data),
// QVariantList (array) and QVariantMap (dictionary) whose elements are again such values.
// An empty file path keeps everything in memory (tests).
class DefaultsStore : public QObject
{
    Q_OBJECT
public:
    explicit DefaultsStore(QString filePath, QObject *parent = nullptr);
    ~DefaultsStore() override;

    // $XDG_CONFIG_HOME/Nuvek/defaults.json
    static QString standardFilePath();

    // The stored value as it was written (invalid QVariant when missing).
    QVariant objectForKey(const QString &key) const;
    // Typed reads: the value only when it has that type.
    std::optional<QString> stringForKey(const QString &key) const;
    std::optional<QByteArray> dataForKey(const QString &key) const;
    std::optional<QVariantList> arrayForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;
    // Lenient reads in the manner of a defaults database: a bool, a number (non-zero is true)
    // or a text (starting with y/Y/t/T is true, else its numeric value); false / 0 otherwise.
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;

    // Writes one value (or removes the key for an invalid QVariant). Returns false when the file
    // could not be written; the value is kept in memory either way, and the next write that
    // succeeds writes it too.
    bool setValue(const QString &key, const QVariant &value);
    bool remove(const QString &key);
    // Read-modify-write of one key under the file's lock: `change` gets the key's value as the
    // file holds it now (invalid when missing) and returns the new value (invalid removes the
    // key). Use it where another process may change the same value: the change applies to that
    // process's value instead of overwriting it with one read earlier. Returns false when the
    // file could not be written (the change is kept and applied again, to the file's value of
    // that moment, by the next write that succeeds) or the result cannot be stored. `change`
    // may be called more than once and must depend on its argument only.
    bool update(const QString &key, std::function<QVariant(const QVariant &current)> change);

    // Re-reads the file.
    void reload();

    QString filePath() const { return m_path; }

Q_SIGNALS:
    // A change of `key` made through this object has reached the file (or memory, without a
    // file). Not emitted for what reload() takes over from another process.
    void written(const QString &key);

private:
    // One change of one key: from its current value to the new one (invalid: removed).
    struct Change
    {
        QString key;
        std::function<QVariant(const QVariant &)> newValue;
        bool replaces = false; // the new value does not depend on the current one
    };

    bool commit(Change change);
    bool keepForLater(Change change);
    static bool apply(QVariantMap &values, const Change &change);

    QString m_path;
    QVariantMap m_values;
    // Changes not yet in the file, in the order they were made.
    std::vector<Change> m_pending;
};
