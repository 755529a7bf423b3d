#pragma once

#include "DesignSystem/AccessRow.h"
#include "SettingsFeature/SettingsForm.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

class Clock;
class DictationSettings;
class HotkeyRecorder;
class LinkRow;
class PreferencesService;
class QLineEdit;
class QToolButton;

// The dictation settings page: the hot key (with the recorder, capturing from the start when the
// page is opened for it), the custom words ("Heard" → "Written", each stored on every keystroke,
// untrimmed), the permissions dictation needs, the way into the history, and "Remove model · "
// with the model's size, which asks "Remove the dictation model?" first. After a new hot key is
// recorded, the permissions not yet asked are requested one after the other. Linux keyboards have
// no fn/globe key, so no row about it is ever shown. Everything is stored through the
// preferences at once; the page keeps only its view state.
class DictationConfig : public SettingsForm
{
    Q_OBJECT
public:
    struct Inputs
    {
        PreferencesService &preferences;
        DictationSettings &dictation;
        bool recording = false; // the recorder starts capturing
        // Pushes the history page (the caller's navigation); empty: the link does nothing.
        std::function<void(QWidget *page, const QString &title)> push;
    };
    DictationConfig(Inputs inputs, Clock &clock, QWidget *parent = nullptr);

    HotkeyRecorder *recorder() const { return m_recorder; }
    FormSection *wordsSection() const { return m_words; }
    // The "Heard" and "Written" fields and the remove button of each word row, in order.
    struct WordRow
    {
        QLineEdit *heard;
        QLineEdit *written;
        QToolButton *remove;
    };
    QList<WordRow> wordRows() const { return m_wordRows; }
    QToolButton *addWordButton() const { return m_add; }
    QList<AccessRow *> accessRows() const { return m_accessRows; }
    LinkRow *historyLink() const { return m_history; }
    QPushButton *removeModelButton() const { return m_remove; }
    QMessageBox *removeConfirmation() const { return m_confirmation; }

    // Asks every permission not yet asked, in order, each once the one before has answered.
    static void requestMissingPermissions(const QList<AccessItem> &items);

private:
    void wordsChanged();
    void rebuildWords();
    void confirmRemove();

    PreferencesService &m_preferences;
    DictationSettings &m_dictation;
    std::function<void(QWidget *, const QString &)> m_push;
    Clock &m_clock;
    HotkeyRecorder *m_recorder;
    FormSection *m_words;
    QList<WordRow> m_wordRows;
    QToolButton *m_add = nullptr;
    QList<AccessRow *> m_accessRows;
    LinkRow *m_history;
    QPushButton *m_remove;
    QPointer<QMessageBox> m_confirmation;
};
