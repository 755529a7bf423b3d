#pragma once

#include "Domain/DictationValues.h"
#include "Domain/DisplayValues.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// The user's eight settings. Each has a getter, a setter, an in-place change and a NOTIFY
// signal. Main thread only.
//
// - A getter gives the value last stored or loaded.
// - A setter stores the value at once (also when it is unchanged) and notifies the setting's
//   observers only when the value really changed.
// - modifyX(change) runs `change` on the current value and stores the result at once; it always
//   notifies, without comparing (use it for read-modify-write, e.g. appending a word).
// Keys, defaults and side effects (start at login) belong to the adapter.
class PreferencesService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(NoNotchStyle noNotchStyle READ noNotchStyle WRITE setNoNotchStyle NOTIFY noNotchStyleChanged)
    Q_PROPERTY(DisplayChoice display READ display WRITE setDisplay NOTIFY displayChanged)
    Q_PROPERTY(bool endSound READ endSound WRITE setEndSound NOTIFY endSoundChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool dictationOn READ dictationOn WRITE setDictationOn NOTIFY dictationOnChanged)
    Q_PROPERTY(std::optional<Hotkey> dictationHotkey READ dictationHotkey WRITE setDictationHotkey NOTIFY
                   dictationHotkeyChanged)
    Q_PROPERTY(QList<DictationWord> dictationWords READ dictationWords WRITE setDictationWords NOTIFY
                   dictationWordsChanged)
    Q_PROPERTY(DictationModelState dictationModel READ dictationModel WRITE setDictationModel NOTIFY
                   dictationModelChanged)
public:
    // How the closed panel looks on a display without a camera notch.
    virtual NoNotchStyle noNotchStyle() const = 0;
    virtual void setNoNotchStyle(NoNotchStyle value) = 0;
    virtual void modifyNoNotchStyle(const std::function<void(NoNotchStyle &)> &change) = 0;

    // On which displays the notch is shown.
    virtual DisplayChoice display() const = 0;
    virtual void setDisplay(const DisplayChoice &value) = 0;
    virtual void modifyDisplay(const std::function<void(DisplayChoice &)> &change) = 0;

    // Play a sound when a work session finishes.
    virtual bool endSound() const = 0;
    virtual void setEndSound(bool value) = 0;
    virtual void modifyEndSound(const std::function<void(bool &)> &change) = 0;

    // Start the application at login.
    virtual bool launchAtLogin() const = 0;
    virtual void setLaunchAtLogin(bool value) = 0;
    virtual void modifyLaunchAtLogin(const std::function<void(bool &)> &change) = 0;

    // Dictation is switched on.
    virtual bool dictationOn() const = 0;
    virtual void setDictationOn(bool value) = 0;
    virtual void modifyDictationOn(const std::function<void(bool &)> &change) = 0;

    // The dictation hot key; none when none is set.
    virtual std::optional<Hotkey> dictationHotkey() const = 0;
    virtual void setDictationHotkey(const std::optional<Hotkey> &value) = 0;
    virtual void modifyDictationHotkey(const std::function<void(std::optional<Hotkey> &)> &change) = 0;

    // Custom replacements applied to transcribed text.
    virtual QList<DictationWord> dictationWords() const = 0;
    virtual void setDictationWords(const QList<DictationWord> &value) = 0;
    virtual void modifyDictationWords(const std::function<void(QList<DictationWord> &)> &change) = 0;

    // The state of the speech model.
    virtual DictationModelState dictationModel() const = 0;
    virtual void setDictationModel(const DictationModelState &value) = 0;
    virtual void modifyDictationModel(const std::function<void(DictationModelState &)> &change) = 0;

Q_SIGNALS:
    void noNotchStyleChanged();
    void displayChanged();
    void endSoundChanged();
    void launchAtLoginChanged();
    void dictationOnChanged();
    void dictationHotkeyChanged();
    void dictationWordsChanged();
    void dictationModelChanged();

protected:
    explicit PreferencesService(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
