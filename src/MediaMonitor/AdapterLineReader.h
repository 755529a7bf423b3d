#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>

#include <optional>

// Splits the media adapter's output into lines at line feeds. A line longer than `cap` bytes
// (artwork makes lines large, a faulty player could make them endless) is dropped with one log
// line, and reading goes on with the next line; memory never grows past about `cap` bytes.
class AdapterLineReader
{
public:
    static constexpr qsizetype defaultCap = 8 * 1024 * 1024;

    explicit AdapterLineReader(qsizetype cap = defaultCap);

    // Takes the bytes of one read and gives the lines they complete, in order, without their
    // line feeds. Bytes after the last line feed wait for the next read.
    QList<QByteArray> feed(QByteArrayView bytes);

    // How many over-long lines were dropped so far.
    int droppedLines() const { return m_dropped; }
    // Bytes held for an unfinished line.
    qsizetype buffered() const { return m_buffer.size(); }

    // The payload object of one line: a JSON object with a "payload" object; none otherwise.
    static std::optional<QJsonObject> payloadOf(const QByteArray &line);
    // Whether the line is the adapter's answer to "ping": a JSON object whose "pong" is true.
    static bool isPong(const QByteArray &line);

private:
    void drop();

    qsizetype m_cap;
    QByteArray m_buffer;
    bool m_discarding = false; // inside an over-long line, until its line feed
    int m_dropped = 0;
};
