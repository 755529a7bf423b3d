#include "MeetControl/GuideStep.h"

GuideStep::GuideStep(bool askAccess, QObject *parent)
    : QObject(parent)
    , m_askAccess(askAccess)
{
}

void GuideStep::setValue(qint64 value)
{
    if (m_value != value) {
        m_value = value;
        Q_EMIT valueChanged();
    }
    setProblem(std::nullopt);
}

void GuideStep::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void GuideStep::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}
