#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The messages of the browser bridge and their native-messaging frames.
//
// Frames: a 32-bit length in the machine's byte order, then that many bytes of UTF-8 JSON.
// Bodies over 1 MiB are refused in both directions.
//
// Requests (application → extension), one JSON object each, no other members:
//   {"id": n, "op": "tabs"}                      the tabs of normal windows
//   {"id": n, "op": "access"}                    whether the extension may script the Meet host
//   {"id": n, "op": "close", "tab": t}           closes a tab
//   {"id": n, "op": "run", "tab": t, "script": "meetState" | "probe"}
//   {"id": n, "op": "run", "tab": t, "script": "pressKey", "key": "d" | "e"}
// Answers and events (extension → application):
//   {"id": n, "ok": true, "result": any}  |  {"id": n, "ok": false, "error": "text"}
//   {"event": "hello", "version": "text"} |  {"event": "access", "value": bool}
// Ids and tab ids are integers from 0 to 2^31 − 1 (an answer to a request too broken to carry
// an id has the id −1).
namespace BridgeMessages {

inline constexpr qsizetype maxMessageBytes = 1024 * 1024;

// The frame of one body (empty when the body is over the limit).
QByteArray frame(const QByteArray &body);

// Splits a byte stream into frame bodies. A length over the limit makes the stream unusable:
// nothing after it can be trusted to start a frame.
class FrameReader
{
public:
    void append(const QByteArray &bytes);
    // The next complete body, or none while the frame is incomplete or after a refusal.
    std::optional<QByteArray> next();
    // A length over the limit was read.
    bool refused() const { return m_refused; }
    // Bytes of an unfinished frame are waiting (at the end of the input: it was cut short).
    bool hasPartial() const { return !m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
    bool m_refused = false;
};

// A JSON object from a body; none for anything else (invalid JSON, an array, a number, ...).
std::optional<QJsonObject> parseObject(const QByteArray &body);

// Whether an object is a well-formed request, answer or event as listed above.
bool isRequest(const QJsonObject &message);
bool isFromExtension(const QJsonObject &message);

// Requests without their id (the bridge fills it in).
QJsonObject tabsRequest();
QJsonObject accessRequest();
QJsonObject closeRequest(qint64 tab);
QJsonObject runRequest(qint64 tab, const QString &script, const QString &key = {});

}
