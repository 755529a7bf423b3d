#include "SettingsFeature/DictationSettings.h"

DictationSettings::DictationSettings(DictationSettingsInputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
}

void DictationSettings::setHistory(const QList<DictationEntry> &history)
{
    if (history == m_inputs.history)
        return;
    m_inputs.history = history;
    Q_EMIT historyChanged();
}

void DictationSettings::remove() const
{
    if (m_inputs.remove)
        m_inputs.remove();
}

void DictationSettings::deleteEntry(const QUuid &id) const
{
    if (m_inputs.deleteEntry)
        m_inputs.deleteEntry(id);
}

void DictationSettings::pasteAgain(const QUuid &id) const
{
    if (m_inputs.pasteAgain)
        m_inputs.pasteAgain(id);
}

void DictationSettings::clear() const
{
    if (m_inputs.clear)
        m_inputs.clear();
}
