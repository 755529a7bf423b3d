#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// One stop of the guided tour: the notch section it shows and the line that explains it.
struct TourStop
{
    QString id;
    QString text;

    bool operator==(const TourStop &) const = default;
};

// The guided tour through the sections of the expanded notch, one stop at a time.
//
// `index` is the position of the current stop, or none while no tour runs. indexChanged() is
// emitted after every real change of it, never for an assignment of the value it already holds.
// The tour is not running when made; start() goes to the first stop, next() moves on and ends
// the tour after the last stop, end() ends it. Ending always runs onEnd() first and only then
// clears `index`, so the hook still sees the stop at which the tour ended.
class Tour : public QObject
{
    Q_OBJECT
public:
    // The stops in tour order. The application always gives at least one; a tour without stops
    // never starts.
    explicit Tour(QList<TourStop> stops, QObject *parent = nullptr);

    const QList<TourStop> &stops() const { return m_stops; }

    std::optional<int> index() const { return m_index; }
    // Sets the current stop. A position outside the stops is refused (the index stays as it
    // was), so current() always names a real stop.
    void setIndex(std::optional<int> index);

    // The stop at `index`, or none while no tour runs.
    std::optional<TourStop> current() const;

    // The hook run when the tour ends; does nothing until set. May be replaced at any time, also
    // from inside the hook itself.
    void setOnEnd(std::function<void()> onEnd);

    // Goes to the first stop, also from the middle of a running tour; runs no hook.
    void start();
    // Moves to the next stop; after the last stop, ends the tour. Does nothing while no tour runs.
    void next();
    // Runs the hook (also when no tour runs), then clears `index`.
    void end();

Q_SIGNALS:
    void indexChanged();

private:
    const QList<TourStop> m_stops;
    std::optional<int> m_index;
    std::function<void()> m_onEnd;
};
