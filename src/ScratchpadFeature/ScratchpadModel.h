#pragma once

#include "Platform/Clock.h"
#include "ScratchpadFeature/ScratchDocument.h"
#include "ScratchpadFeature/ScratchpadStore.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>


// The one scratchpad document of the running application. The application makes it once at
// launch and keeps it; every notch panel's scratchpad page shows it through its own editor.
//
// Edits are saved 0.5 s after the last one (a burst of edits saves once); the editor hands over
// a `pull` closure and the document is turned into blocks only when a save or the export needs
// it. Sealing and writing run off the main thread; `flush` at quit waits for them.
//
// The file is read when the model is made, asynchronously, because the desktop's secret service
// may first ask the user to unlock the keyring, and waits as long as the user takes: until
// `isLoaded` the document is empty and nothing is saved. A key lookup (at the load, or for the
// first save of a run that started without a file) that has waited `keyringWaitNoteDelay` makes
// `isWaitingForKeyring` true until it ends, so a quick answer shows nothing.
class ScratchpadModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY loaded)
    Q_PROPERTY(bool isWaitingForKeyring READ isWaitingForKeyring NOTIFY waitingForKeyringChanged)
public:
    static constexpr double keyringWaitNoteDelay = 1.0;

    struct Dependencies
    {
        Clock &clock;
        SecretStore &secrets;
        // Where the files live; standardFolder() in the application.
        QString folder = standardFolder();
        // The secret service's service name of the key item; standardService() in the application.
        QString service = standardService();
    };

    // Returns the editor's current blocks, or none when its editor has nothing to give.
    using Pull = std::function<std::optional<QList<ScratchBlock>>()>;

    explicit ScratchpadModel(Dependencies dependencies, QObject *parent = nullptr);
    ~ScratchpadModel() override;

    // The application's data folder ("<XDG data>/Nuvek").
    static QString standardFolder();
    // "<bundle id>.scratchpad".
    static QString standardService();

    bool isEmpty() const { return m_isEmpty; }
    bool canSave() const { return m_canSave; }
    // What keeps the document from being saved: why saving is off, or why the last save failed
    // (until a save works); none otherwise.
    const ScratchSaveProblem &saveProblem() const { return m_saveProblem; }
    bool isLoaded() const { return m_isLoaded; }
    // A key lookup has waited for the keyring longer than keyringWaitNoteDelay and goes on.
    bool isWaitingForKeyring() const { return m_waitingForKeyring; }
    // What the load found about the keys and the files set aside (set with `loaded`).
    const ScratchKeyNotice &keyNotice() const { return m_store->keyNotice(); }
    // Count of edits since launch (a finished load counts as one, so editors made before it
    // reload). An editor whose last seen revision differs reloads before it accepts a change.
    int revision() const { return m_revision; }
    // The last known document (refreshed from the editor only through currentBlocks()).
    const QList<ScratchBlock> &blocks() const { return m_blocks; }
    // Edits exist that the store has not been given.
    bool isDirty() const { return m_dirty; }

    // Called by the editor after every change of its text.
    void markEdited(bool isEmpty, Pull pull);
    // The current document; asks the editor (through the last pull) only when dirty.
    QList<ScratchBlock> currentBlocks();
    // Saves now if anything is unsaved; `sync` waits until the file is written.
    void saveNow(bool sync);
    // At quit, before anything else: saves synchronously and returns only when no save is pending.
    void flush();
    // The document as plain text (the data export's "notes.md").
    QString exportText();

    // The store, for tests and benchmarks.
    ScratchpadStore &store() { return *m_store; }

Q_SIGNALS:
    void isEmptyChanged(bool isEmpty);
    void canSaveChanged(bool canSave);
    void saveProblemChanged();
    void waitingForKeyringChanged(bool waiting);
    // The file has been read; blocks() and revision() have their new values.
    void loaded();

private:
    QCoro::Task<> load();
    void setIsEmpty(bool value);
    void setCanSave(bool value);
    void setSaveProblem(ScratchSaveProblem problem);
    void setWaitingForKeyring(bool value);
    void saveEnded(bool canSave, bool succeeded, const QString &failure);

    Clock &m_clock;
    std::unique_ptr<ScratchpadStore> m_store;
    bool m_isEmpty = true;
    bool m_canSave = true;
    ScratchSaveProblem m_saveProblem;
    bool m_isLoaded = false;
    bool m_waitingForKeyring = false;
    ClockTimer m_keyringWaitNote;
    int m_revision = 0;
    ClockTimer m_saveTask;
    QList<ScratchBlock> m_blocks;
    bool m_dirty = false;
    Pull m_pull;
};

// One block as a line of the plain-text export.
QString exportLine(const ScratchBlock &block);
