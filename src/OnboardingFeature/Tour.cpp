#include "OnboardingFeature/Tour.h"

Tour::Tour(QList<TourStop> stops, QObject *parent)
    : QObject(parent)
    , m_stops(std::move(stops))
{
}

void Tour::setIndex(std::optional<int> index)
{
    if (index && (*index < 0 || *index >= m_stops.size()))
        return;
    if (index == m_index)
        return;
    m_index = index;
    Q_EMIT indexChanged();
}

std::optional<TourStop> Tour::current() const
{
    if (!m_index)
        return std::nullopt;
    return m_stops.at(*m_index);
}

void Tour::setOnEnd(std::function<void()> onEnd)
{
    m_onEnd = std::move(onEnd);
}

void Tour::start()
{
    setIndex(0);
}

void Tour::next()
{
    if (!m_index)
        return;
    const int n = *m_index + 1;
    if (n >= m_stops.size())
        end();
    else
        setIndex(n);
}

void Tour::end()
{
    // A copy runs, so a hook that replaces itself does not destroy the function it is running in.
    if (const auto hook = m_onEnd)
        hook();
    setIndex(std::nullopt);
}
