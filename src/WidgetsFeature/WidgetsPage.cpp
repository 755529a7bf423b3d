#include "WidgetsFeature/WidgetsPage.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "WidgetsFeature/RecordingWings.h"
#include "Domain/DictationService.h"
#include "Domain/PreferencesService.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

void paintCircle(QWidget *w, const QColor &fill, const QString &symbol, int size, const QColor &color)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(w->rect()));
    Symbols::paint(p, QRectF(w->rect()), symbol, size, color);
}

// The badge: a white "mic.fill" on a 32 × 32 red circle.
class Badge : public QWidget
{
public:
    explicit Badge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override { paintCircle(this, WidgetColor::red, QStringLiteral("mic.fill"), 14, Qt::white); }
};

// The gear: "gearshape" in gray on a 26 × 26 dark circle.
class GearButton : public QAbstractButton
{
public:
    explicit GearButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Settings"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        paintCircle(this, isDown() ? WidgetColor::dark.lighter(150) : WidgetColor::dark, QStringLiteral("gearshape"), 15,
                    WidgetColor::gray);
    }
};

// A plain text button: the title in `color`, nothing else drawn.
class TextButton : public QAbstractButton
{
public:
    TextButton(const QString &title, const QColor &color, QWidget *parent)
        : QAbstractButton(parent)
        , m_title(title)
        , m_color(color)
    {
        setFont(NotchFont::system(12));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
    }
    QString title() const { return m_title; }
    QSize sizeHint() const override
    {
        const QFontMetrics m(font());
        return {m.horizontalAdvance(m_title) + 1, m.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor c = m_color;
        if (isDown())
            c.setAlphaF(0.6f);
        p.setPen(c);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }

private:
    QString m_title;
    QColor m_color;
};

// The key cap: the label on a dark rounded rectangle, 7 × 1 padding.
class KeyCap : public QLabel
{
public:
    explicit KeyCap(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(NotchFont::system(12));
        setContentsMargins(7, 1, 7, 1);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, WidgetColor::lightGray);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath back;
            back.addRoundedRect(QRectF(rect()), 5, 5);
            p.fillPath(back, WidgetColor::dark);
        }
        QLabel::paintEvent(event);
    }
};

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

} // namespace

WidgetsPage::WidgetsPage(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_line(new QStackedWidget(this))
    , m_setHotkey(new TextButton(QStringLiteral("Set a hotkey"), WidgetColor::gray, m_line))
    , m_microphone(new TextButton(QStringLiteral("Turn on the microphone"), WidgetColor::orange, m_line))
    , m_microphoneText(label(QStringLiteral("Turn on the microphone"), NotchFont::system(12), WidgetColor::orange, m_line))
    , m_hint(new QWidget(m_line))
    , m_keyCap(new KeyCap(m_hint))
    , m_gear(new GearButton(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(40, 18, 40, 20);
    row->setSpacing(12);
    row->addWidget(new Badge(this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(QStringLiteral("Dictation"), NotchFont::system(14, QFont::DemiBold), WidgetColor::white, this));
    auto *hint = new QHBoxLayout(m_hint);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(4);
    hint->addWidget(label(QStringLiteral("Hold"), NotchFont::system(12), WidgetColor::gray, m_hint));
    hint->addWidget(m_keyCap);
    hint->addWidget(label(QStringLiteral("anywhere and speak"), NotchFont::system(12), WidgetColor::gray, m_hint));
    hint->addStretch(1);
    for (QWidget *line : {static_cast<QWidget *>(m_setHotkey), static_cast<QWidget *>(m_microphone),
                          static_cast<QWidget *>(m_microphoneText), m_hint})
        m_line->addWidget(line);
    m_line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    texts->addWidget(m_line, 0, Qt::AlignLeft);
    row->addLayout(texts);
    row->addStretch(1);
    row->addWidget(m_gear, 0, Qt::AlignVCenter);

    const auto openSettings = [this] {
        if (m_inputs.openSettings)
            m_inputs.openSettings();
    };
    connect(m_setHotkey, &QAbstractButton::clicked, this, openSettings);
    connect(m_gear, &QAbstractButton::clicked, this, openSettings);
    connect(m_microphone, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.openMicSettings)
            m_inputs.openMicSettings();
    });
    connect(&m_inputs.preferences, &PreferencesService::dictationHotkeyChanged, this, &WidgetsPage::refresh);
    connect(&m_inputs.service, &DictationService::micAllowedChanged, this, &WidgetsPage::refresh);
    refresh();
}

void WidgetsPage::refresh()
{
    const std::optional<Hotkey> hotkey = m_inputs.preferences.dictationHotkey();
    QWidget *line = m_hint;
    if (!hotkey) {
        m_status = Status::setHotkey;
        line = m_setHotkey;
    } else if (!m_inputs.service.micAllowed()) {
        m_status = Status::turnOnMicrophone;
        line = m_inputs.openMicSettings ? static_cast<QWidget *>(m_microphone) : m_microphoneText;
    } else {
        m_status = Status::hint;
        m_keyCap->setText(hotkey->label);
    }
    m_line->setCurrentWidget(line);
    // The stack is as tall as its tallest line but only as wide as the one shown.
    m_line->setFixedWidth(line->sizeHint().width());
}

QString WidgetsPage::statusText() const
{
    switch (m_status) {
    case Status::setHotkey:
        return QStringLiteral("Set a hotkey");
    case Status::turnOnMicrophone:
        return QStringLiteral("Turn on the microphone");
    case Status::hint:
        return QStringLiteral("Hold | ") + m_keyCap->text() + QStringLiteral(" | anywhere and speak");
    }
    return QString();
}
