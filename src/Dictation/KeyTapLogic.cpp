#include "Dictation/KeyTapLogic.h"

#include "Domain/HotkeyKeys.h"

using namespace HotkeyKeys;

namespace {
void call(const std::function<void()> &callback)
{
    if (callback)
        callback();
}
} // namespace

KeyTapLogic::KeyTapLogic(const Hotkey &hotkey, KeyTapCallbacks callbacks)
    : m_hotkey(hotkey)
    , m_key(comparableKey(hotkey.keyCode))
    , m_callbacks(std::move(callbacks))
{
}

quint64 KeyTapLogic::heldModifiers() const
{
    quint64 flags = 0;
    for (quint32 key : m_held)
        flags |= modifierFlag(key);
    return flags;
}

KeyTapLogic::Verdict KeyTapLogic::press(quint32 keysym)
{
    const quint32 key = comparableKey(keysym);
    const quint64 flags = heldModifiers(); // before this key counts as held
    const bool repeat = !m_held.insert(key).second;

    if (m_hotkey.modifierOnly) {
        if (key == m_key) {
            if (!m_isDown) {
                m_isDown = true;
                call(m_callbacks.onDown);
            }
            return Verdict::pass;
        }
        if (modifierFlag(key) != 0)
            return Verdict::pass; // another modifier: its own business, not a chord
        if (m_isDown)
            call(m_callbacks.onChord);
        return escapeRule(key);
    }

    if (key == m_key && ((flags ^ m_hotkey.modifiers) & modifierMask) == 0) {
        if (!repeat && !m_isDown) {
            m_isDown = true;
            call(m_callbacks.onDown);
        }
        return Verdict::swallow;
    }
    return escapeRule(key);
}

KeyTapLogic::Verdict KeyTapLogic::release(quint32 keysym)
{
    const quint32 key = comparableKey(keysym);
    m_held.erase(key);

    if (key != m_key || !m_isDown)
        return Verdict::pass;
    m_isDown = false;
    call(m_callbacks.onUp);
    return m_hotkey.modifierOnly ? Verdict::pass : Verdict::swallow;
}

KeyTapLogic::Verdict KeyTapLogic::escapeRule(quint32 key)
{
    if (key != escapeKey)
        return Verdict::pass;
    call(m_callbacks.onEscape);
    return m_recording ? Verdict::swallow : Verdict::pass;
}
