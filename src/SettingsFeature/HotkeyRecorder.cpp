#include "SettingsFeature/HotkeyRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>

using namespace HotkeyKeys;

namespace {

// The keysym of a Qt key, for platforms that give no native key: the keys a hot key can use.
quint32 keysymOfQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a');
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return quint32(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return firstFunctionKey + quint32(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return escapeKey;
    case Qt::Key_Tab: return tabKey;
    case Qt::Key_Return: return returnKey;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Shift: return shiftLeftKey;
    case Qt::Key_Control: return controlLeftKey;
    case Qt::Key_Meta: return metaLeftKey;
    case Qt::Key_Alt: return altLeftKey;
    case Qt::Key_Super_L: return superLeftKey;
    case Qt::Key_Super_R: return superRightKey;
    case Qt::Key_CapsLock: return capsLockKey;
    case Qt::Key_NumLock: return numLockKey;
    case Qt::Key_AltGr: return 0xfe03;
    default: return 0;
    }
}

} // namespace

namespace HotkeyForm {

quint64 flags(Qt::KeyboardModifiers modifiers)
{
    quint64 out = 0;
    if (modifiers & Qt::ShiftModifier)
        out |= shiftFlag;
    if (modifiers & Qt::ControlModifier)
        out |= controlFlag;
    if (modifiers & Qt::AltModifier)
        out |= altFlag;
    if (modifiers & Qt::MetaModifier)
        out |= superFlag;
    return out;
}

QString modifierSymbols(quint64 flags)
{
    QString out;
    if (flags & controlFlag)
        out += QStringLiteral("Ctrl+");
    if (flags & altFlag)
        out += QStringLiteral("Alt+");
    if (flags & shiftFlag)
        out += QStringLiteral("Shift+");
    if (flags & superFlag)
        out += QStringLiteral("Super+");
    return out;
}

QString keyName(quint32 keysym, int qtKey)
{
    switch (keysym) {
    case spaceKey: return QStringLiteral("Space");
    case tabKey: return QStringLiteral("Tab");
    case returnKey: return QStringLiteral("Return");
    default: break;
    }
    if (isFunctionKey(keysym))
        return QStringLiteral("F%1").arg(keysym - firstFunctionKey + 1);
    // Latin-1 keysyms are their characters; others carry a Unicode code point above 0x1000000.
    if (keysym > spaceKey && keysym <= 0xff && keysym != 0x7f)
        return QString(QChar(char16_t(keysym))).toUpper();
    if (keysym > 0x1000000 && keysym <= 0x110ffff)
        return QString::fromUcs4(std::array<char32_t, 1>{char32_t(keysym - 0x1000000)}.data(), 1).toUpper();
    if (qtKey != 0 && qtKey != Qt::Key_unknown) {
        const QString name = QKeySequence(qtKey).toString(QKeySequence::NativeText);
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("?");
}

} // namespace HotkeyForm

using namespace HotkeyForm;

HotkeyKey HotkeyKey::from(const QKeyEvent &event)
{
    HotkeyKey key;
    key.press = event.type() == QEvent::KeyPress;
    key.qtKey = event.key();
    key.modifiers = event.modifiers();
    key.keysym = event.nativeVirtualKey() ? event.nativeVirtualKey() : keysymOfQtKey(event.key());
    return key;
}

HotkeyCapture::Outcome HotkeyCapture::feed(const HotkeyKey &key)
{
    // The tap compares letters by the small letter the key types.
    const quint32 keysym = comparableKey(key.keysym);

    if (isModifierKey(keysym)) {
        const LoneModifier *lone = loneModifier(keysym);
        if (!lone)
            return Outcome::none;
        if (!m_pending && key.press) {
            m_pending = key;
            return Outcome::none;
        }
        if (m_pending && m_pending->keysym == keysym && !key.press) {
            m_recorded = Hotkey{quint16(keysym), flags(m_pending->modifiers) | lone->flag, true,
                                QString::fromUtf8(lone->label)};
            m_pending.reset();
            return Outcome::recorded;
        }
        m_pending.reset();
        return Outcome::none;
    }

    if (!key.press)
        return Outcome::none;
    if (keysym == escapeKey)
        return Outcome::cancelled;
    const quint64 held = flags(key.modifiers) & modifierMask;
    // Every key a hot key can use has a keysym that fits the stored 16 bits.
    if (keysym == 0 || keysym > 0xffff || (held == 0 && !isFunctionKey(keysym)))
        return Outcome::refused;
    m_recorded = Hotkey{quint16(keysym), flags(key.modifiers), false, modifierSymbols(held) + keyName(keysym, key.qtKey)};
    return Outcome::recorded;
}

HotkeyRecorder::HotkeyRecorder(std::function<std::optional<Hotkey>()> read,
                               std::function<void(const std::optional<Hotkey> &)> write, std::function<void()> onRecorded,
                               bool recording, QWidget *parent)
    : QPushButton(parent)
    , m_read(std::move(read))
    , m_write(std::move(write))
    , m_onRecorded(std::move(onRecorded))
    , m_recording(recording)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { setRecording(!m_recording); });
    refresh();
}

HotkeyRecorder::~HotkeyRecorder()
{
    stopCapture();
}

void HotkeyRecorder::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    follow();
    refresh();
    Q_EMIT recordingChanged(recording);
}

void HotkeyRecorder::refresh()
{
    QString title;
    if (m_recording) {
        title = QStringLiteral("Press a key…");
    } else {
        const std::optional<Hotkey> stored = m_read ? m_read() : std::nullopt;
        title = stored ? stored->label : QStringLiteral("Record Hotkey");
    }
    // Doubled so an ampersand shows instead of becoming a keyboard mnemonic.
    setText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void HotkeyRecorder::follow()
{
    if (m_recording && isVisible() && !m_capture) {
        m_capture.emplace();
        qApp->installEventFilter(this);
    } else if (!m_recording) {
        stopCapture();
    }
}

void HotkeyRecorder::stopCapture()
{
    if (!m_capture)
        return;
    qApp->removeEventFilter(this);
    m_capture.reset();
}

bool HotkeyRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_capture)
        return QPushButton::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, so no shortcut (Ctrl+W, Ctrl+Q…) fires; the key then comes as a key press.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        break;
    default:
        return QPushButton::eventFilter(watched, event);
    }
    event->accept();
    switch (m_capture->feed(HotkeyKey::from(*static_cast<QKeyEvent *>(event)))) {
    case HotkeyCapture::Outcome::none:
        break;
    case HotkeyCapture::Outcome::refused:
        QApplication::beep();
        break;
    case HotkeyCapture::Outcome::cancelled:
        setRecording(false);
        break;
    case HotkeyCapture::Outcome::recorded: {
        const std::optional<Hotkey> key = m_capture->recorded();
        if (m_write)
            m_write(key);
        setRecording(false);
        if (m_onRecorded)
            m_onRecorded();
        break;
    }
    }
    return true;
}

void HotkeyRecorder::showEvent(QShowEvent *event)
{
    QPushButton::showEvent(event);
    follow();
}

void HotkeyRecorder::hideEvent(QHideEvent *event)
{
    QPushButton::hideEvent(event);
    setRecording(false);
}
