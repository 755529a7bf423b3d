#pragma once

#include "Domain/PreferencesService.h"

class DefaultsStore;
class LoginItem;

// The user's eight settings over the defaults store. Every assignment writes its key at once;
// observers hear only of real changes; reload() takes over what another process changed.
// Start at login is kept in step with the login item: a failed change is logged once and the
// setting falls back to what the system says.
//
// Keys: "prefs.noNotchStyle", "prefs.display", "prefs.endSound", "prefs.launchAtLogin",
// "dictation.on", "dictation.hotkey", "dictation.words", "dictation.model".
class UserDefaultsPreferences final : public PreferencesService
{
    Q_OBJECT
public:
    // Reads the eight keys; writes nothing and does not ask the login item.
    UserDefaultsPreferences(DefaultsStore &defaults, LoginItem &loginItem, QObject *parent = nullptr);

    NoNotchStyle noNotchStyle() const override { return m_values.noNotchStyle; }
    void setNoNotchStyle(NoNotchStyle value) override;
    void modifyNoNotchStyle(const std::function<void(NoNotchStyle &)> &change) override;

    DisplayChoice display() const override { return m_values.display; }
    void setDisplay(const DisplayChoice &value) override;
    void modifyDisplay(const std::function<void(DisplayChoice &)> &change) override;

    bool endSound() const override { return m_values.endSound; }
    void setEndSound(bool value) override;
    void modifyEndSound(const std::function<void(bool &)> &change) override;

    bool launchAtLogin() const override { return m_values.launchAtLogin; }
    void setLaunchAtLogin(bool value) override;
    void modifyLaunchAtLogin(const std::function<void(bool &)> &change) override;

    bool dictationOn() const override { return m_values.dictationOn; }
    void setDictationOn(bool value) override;
    void modifyDictationOn(const std::function<void(bool &)> &change) override;

    std::optional<Hotkey> dictationHotkey() const override { return m_values.dictationHotkey; }
    void setDictationHotkey(const std::optional<Hotkey> &value) override;
    void modifyDictationHotkey(const std::function<void(std::optional<Hotkey> &)> &change) override;

    QList<DictationWord> dictationWords() const override { return m_values.dictationWords; }
    void setDictationWords(const QList<DictationWord> &value) override;
    void modifyDictationWords(const std::function<void(QList<DictationWord> &)> &change) override;

    DictationModelState dictationModel() const override { return m_values.dictationModel; }
    void setDictationModel(const DictationModelState &value) override;
    void modifyDictationModel(const std::function<void(DictationModelState &)> &change) override;

    // Re-reads every key and assigns, in order, each setting whose stored value differs.
    void reload();

    struct Values
    {
        NoNotchStyle noNotchStyle = NoNotchStyle::notch;
        DisplayChoice display = DisplayAll{};
        bool endSound = true;
        bool launchAtLogin = false;
        bool dictationOn = false;
        std::optional<Hotkey> dictationHotkey;
        QList<DictationWord> dictationWords;
        DictationModelState dictationModel = DictationModelMissing{};
    };

private:
    template<typename T>
    void assign(T Values::*field, T value, void (PreferencesService::*changed)());
    template<typename T>
    void modify(T Values::*field, const std::function<void(T &)> &change, void (PreferencesService::*changed)());
    void write(NoNotchStyle Values::*);
    void write(DisplayChoice Values::*);
    void write(bool Values::*field);
    void write(std::optional<Hotkey> Values::*);
    void write(QList<DictationWord> Values::*);
    void write(DictationModelState Values::*);
    template<typename T>
    void afterNotify(T Values::*field);
    void syncLaunchAtLogin();

    DefaultsStore &m_defaults;
    LoginItem &m_loginItem;
    Values m_values;
    bool m_isRevertingLaunchAtLogin = false;
};
