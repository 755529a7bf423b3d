#include "PreferencesStore/UserDefaultsPreferences.h"

#include "Domain/DictationJson.h"
#include "Platform/DefaultsStore.h"
#include "Platform/LoginItem.h"
#include "Platform/Log.h"

#include <type_traits>

Q_LOGGING_CATEGORY(lcPreferences, "app.nuvek.preferences")

namespace {
const QString kNoNotchStyle = QStringLiteral("prefs.noNotchStyle");
const QString kDisplay = QStringLiteral("prefs.display");
const QString kEndSound = QStringLiteral("prefs.endSound");
const QString kLaunchAtLogin = QStringLiteral("prefs.launchAtLogin");
const QString kDictationOn = QStringLiteral("dictation.on");
const QString kDictationHotkey = QStringLiteral("dictation.hotkey");
const QString kDictationWords = QStringLiteral("dictation.words");
const QString kDictationModel = QStringLiteral("dictation.model");

// A stored boolean counts only when it really is a boolean.
bool strictBool(const DefaultsStore &defaults, const QString &key, bool fallback)
{
    const QVariant v = defaults.objectForKey(key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

template<typename T>
std::optional<T> decodeData(const DefaultsStore &defaults, const QString &key)
{
    const auto data = defaults.dataForKey(key);
    if (!data)
        return std::nullopt;
    auto decoded = fromJsonBytes<T>(*data);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded).value();
}

UserDefaultsPreferences::Values readAll(const DefaultsStore &defaults)
{
    UserDefaultsPreferences::Values v;
    if (const auto style = defaults.stringForKey(kNoNotchStyle))
        v.noNotchStyle = noNotchStyleFromRaw(*style).value_or(NoNotchStyle::notch);
    if (const auto display = defaults.stringForKey(kDisplay)) {
        if (*display == QLatin1String("all"))
            v.display = DisplayAll{};
        else
            v.display = DisplayOne{*display};
    }
    v.endSound = strictBool(defaults, kEndSound, true);
    v.launchAtLogin = strictBool(defaults, kLaunchAtLogin, false);
    v.dictationOn = defaults.boolForKey(kDictationOn);
    v.dictationHotkey = decodeData<Hotkey>(defaults, kDictationHotkey);
    v.dictationWords = decodeData<QList<DictationWord>>(defaults, kDictationWords).value_or(QList<DictationWord>{});
    v.dictationModel = decodeData<DictationModelState>(defaults, kDictationModel).value_or(DictationModelMissing{});
    return v;
}

template<typename T>
void writeJson(DefaultsStore &defaults, const QString &key, const T &value)
{
    auto bytes = toJsonBytes(value);
    if (bytes)
        defaults.setValue(key, bytes.value());
    else
        defaults.remove(key);
}
}

UserDefaultsPreferences::UserDefaultsPreferences(DefaultsStore &defaults, LoginItem &loginItem, QObject *parent)
    : PreferencesService(parent)
    , m_defaults(defaults)
    , m_loginItem(loginItem)
    , m_values(readAll(defaults))
{
}

// The start-at-login step runs once observers have heard of the change: a failure reverts the
// setting, and that revert must reach them after the change it undoes.
template<typename T>
void UserDefaultsPreferences::afterNotify([[maybe_unused]] T Values::*field)
{
    if constexpr (std::is_same_v<T, bool>) {
        if (field == &Values::launchAtLogin)
            syncLaunchAtLogin();
    }
}

template<typename T>
void UserDefaultsPreferences::assign(T Values::*field, T value, void (PreferencesService::*changed)())
{
    const bool differs = !(m_values.*field == value);
    m_values.*field = std::move(value);
    write(field);
    if (differs)
        Q_EMIT(this->*changed)();
    afterNotify(field);
}

template<typename T>
void UserDefaultsPreferences::modify(T Values::*field, const std::function<void(T &)> &change,
                                     void (PreferencesService::*changed)())
{
    change(m_values.*field);
    write(field);
    Q_EMIT(this->*changed)();
    afterNotify(field);
}

void UserDefaultsPreferences::write(NoNotchStyle Values::*)
{
    m_defaults.setValue(kNoNotchStyle, rawValue(m_values.noNotchStyle));
}

void UserDefaultsPreferences::write(DisplayChoice Values::*)
{
    const auto *one = std::get_if<DisplayOne>(&m_values.display);
    m_defaults.setValue(kDisplay, one ? one->displayUUID : QStringLiteral("all"));
}

void UserDefaultsPreferences::write(bool Values::*field)
{
    if (field == &Values::endSound) {
        m_defaults.setValue(kEndSound, m_values.endSound);
    } else if (field == &Values::dictationOn) {
        m_defaults.setValue(kDictationOn, m_values.dictationOn);
    } else {
        m_defaults.setValue(kLaunchAtLogin, m_values.launchAtLogin);
    }
}

void UserDefaultsPreferences::write(std::optional<Hotkey> Values::*)
{
    if (m_values.dictationHotkey)
        writeJson(m_defaults, kDictationHotkey, *m_values.dictationHotkey);
    else
        m_defaults.remove(kDictationHotkey);
}

void UserDefaultsPreferences::write(QList<DictationWord> Values::*)
{
    writeJson(m_defaults, kDictationWords, m_values.dictationWords);
}

void UserDefaultsPreferences::write(DictationModelState Values::*)
{
    writeJson(m_defaults, kDictationModel, m_values.dictationModel);
}

// Keeps the login item in step with the switch. The comparison is with the system, so switching
// on again re-registers an item that was removed elsewhere.
void UserDefaultsPreferences::syncLaunchAtLogin()
{
    if (m_isRevertingLaunchAtLogin)
        return;
    if (m_values.launchAtLogin == m_loginItem.isEnabled())
        return;
    const std::optional<QString> error = m_values.launchAtLogin ? m_loginItem.enable() : m_loginItem.disable();
    if (!error)
        return;
    qCCritical(lcPreferences, "Launch at login failed: %s", Private::text());
    m_isRevertingLaunchAtLogin = true;
    setLaunchAtLogin(m_loginItem.isEnabled());
    m_isRevertingLaunchAtLogin = false;
}

void UserDefaultsPreferences::setNoNotchStyle(NoNotchStyle value)
{
    assign(&Values::noNotchStyle, value, &PreferencesService::noNotchStyleChanged);
}
void UserDefaultsPreferences::modifyNoNotchStyle(const std::function<void(NoNotchStyle &)> &change)
{
    modify(&Values::noNotchStyle, change, &PreferencesService::noNotchStyleChanged);
}
void UserDefaultsPreferences::setDisplay(const DisplayChoice &value)
{
    assign(&Values::display, value, &PreferencesService::displayChanged);
}
void UserDefaultsPreferences::modifyDisplay(const std::function<void(DisplayChoice &)> &change)
{
    modify(&Values::display, change, &PreferencesService::displayChanged);
}
void UserDefaultsPreferences::setEndSound(bool value)
{
    assign(&Values::endSound, value, &PreferencesService::endSoundChanged);
}
void UserDefaultsPreferences::modifyEndSound(const std::function<void(bool &)> &change)
{
    modify(&Values::endSound, change, &PreferencesService::endSoundChanged);
}
void UserDefaultsPreferences::setLaunchAtLogin(bool value)
{
    assign(&Values::launchAtLogin, value, &PreferencesService::launchAtLoginChanged);
}
void UserDefaultsPreferences::modifyLaunchAtLogin(const std::function<void(bool &)> &change)
{
    modify(&Values::launchAtLogin, change, &PreferencesService::launchAtLoginChanged);
}
void UserDefaultsPreferences::setDictationOn(bool value)
{
    assign(&Values::dictationOn, value, &PreferencesService::dictationOnChanged);
}
void UserDefaultsPreferences::modifyDictationOn(const std::function<void(bool &)> &change)
{
    modify(&Values::dictationOn, change, &PreferencesService::dictationOnChanged);
}
void UserDefaultsPreferences::setDictationHotkey(const std::optional<Hotkey> &value)
{
    assign(&Values::dictationHotkey, value, &PreferencesService::dictationHotkeyChanged);
}
void UserDefaultsPreferences::modifyDictationHotkey(const std::function<void(std::optional<Hotkey> &)> &change)
{
    modify(&Values::dictationHotkey, change, &PreferencesService::dictationHotkeyChanged);
}
void UserDefaultsPreferences::setDictationWords(const QList<DictationWord> &value)
{
    assign(&Values::dictationWords, value, &PreferencesService::dictationWordsChanged);
}
void UserDefaultsPreferences::modifyDictationWords(const std::function<void(QList<DictationWord> &)> &change)
{
    modify(&Values::dictationWords, change, &PreferencesService::dictationWordsChanged);
}
void UserDefaultsPreferences::setDictationModel(const DictationModelState &value)
{
    assign(&Values::dictationModel, value, &PreferencesService::dictationModelChanged);
}
void UserDefaultsPreferences::modifyDictationModel(const std::function<void(DictationModelState &)> &change)
{
    modify(&Values::dictationModel, change, &PreferencesService::dictationModelChanged);
}

void UserDefaultsPreferences::reload()
{
    m_defaults.reload();
    const Values fresh = readAll(m_defaults);
    if (!(fresh.noNotchStyle == m_values.noNotchStyle))
        setNoNotchStyle(fresh.noNotchStyle);
    if (!(fresh.display == m_values.display))
        setDisplay(fresh.display);
    if (fresh.endSound != m_values.endSound)
        setEndSound(fresh.endSound);
    if (fresh.launchAtLogin != m_values.launchAtLogin)
        setLaunchAtLogin(fresh.launchAtLogin);
    if (fresh.dictationOn != m_values.dictationOn)
        setDictationOn(fresh.dictationOn);
    if (!(fresh.dictationHotkey == m_values.dictationHotkey))
        setDictationHotkey(fresh.dictationHotkey);
    if (!(fresh.dictationWords == m_values.dictationWords))
        setDictationWords(fresh.dictationWords);
    if (!(fresh.dictationModel == m_values.dictationModel))
        setDictationModel(fresh.dictationModel);
}
