#pragma once

#include "DesignSystem/AccessRow.h"
#include "Domain/DictationValues.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>

// What the dictation pages of the settings window read and act on. The dictation engine lives in
// the notch instance; the settings instance's owner of this object fills it, forwards the actions
// there and assigns `history` again whenever it learns that the history changed.
struct DictationSettingsInputs
{
    QList<AccessItem> access;                     // the permissions dictation needs, in display order
    QString modelSize;                            // e.g. "120 MB", shown after "Remove model · "
    QList<DictationEntry> history;                // newest first
    std::function<void()> remove;                 // remove the downloaded speech model
    std::function<void(const QUuid &)> deleteEntry; // delete one history entry
    std::function<void(const QUuid &)> pasteAgain;  // paste that entry's text again
    std::function<void()> clear;                  // delete every history entry
};

// The dictation settings object: its presence makes the settings window list "Widgets". Only the
// history changes; assigning one equal to the current history (same entries, same order) notifies
// nobody, anything else emits historyChanged. The pages never change the history themselves: a
// deleted entry stays listed until the owner assigns the new history. Main thread only.
class DictationSettings : public QObject
{
    Q_OBJECT
public:
    explicit DictationSettings(DictationSettingsInputs inputs = {}, QObject *parent = nullptr);

    const QList<AccessItem> &access() const { return m_inputs.access; }
    const QString &modelSize() const { return m_inputs.modelSize; }
    const QList<DictationEntry> &history() const { return m_inputs.history; }
    void setHistory(const QList<DictationEntry> &history);

    // The actions; each does nothing when the owner gave none.
    void remove() const;
    void deleteEntry(const QUuid &id) const;
    void pasteAgain(const QUuid &id) const;
    void clear() const;

Q_SIGNALS:
    void historyChanged();

private:
    DictationSettingsInputs m_inputs;
};
