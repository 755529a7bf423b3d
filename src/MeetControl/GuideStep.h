#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The model of one call-controls guide: the step on show, whether the guide shows its steps,
// checks or is done, the problem of the moment, and whether it has the fourth step that asks
// for the extension's access. Main thread only.
class GuideStep : public QObject
{
    Q_OBJECT
public:
    enum class Phase { steps, checking, done };

    explicit GuideStep(bool askAccess, QObject *parent = nullptr);

    qint64 value() const { return m_value; }
    // Always clears the problem, also when the value does not change.
    void setValue(qint64 value);
    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);
    const std::optional<QString> &problem() const { return m_problem; }
    void setProblem(std::optional<QString> problem);
    bool askAccess() const { return m_askAccess; }

    int stepCount() const { return m_askAccess ? 4 : 3; }
    int lastStep() const { return stepCount() - 1; }

Q_SIGNALS:
    void valueChanged();
    void phaseChanged();
    void problemChanged();

private:
    qint64 m_value = 0;
    Phase m_phase = Phase::steps;
    std::optional<QString> m_problem;
    bool m_askAccess;
};
