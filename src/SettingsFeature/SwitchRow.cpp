#include "SettingsFeature/SwitchRow.h"

#include "SettingsFeature/HoverHighlight.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace {
constexpr int switchWidth = 36;
constexpr int switchHeight = 20;
constexpr int knobInset = 2;
}

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const
{
    return {switchWidth, switchHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;

    QColor fill;
    if (isChecked()) {
        fill = palette().color(QPalette::Highlight);
    } else {
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.18f);
    }
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    QPainterPath capsule;
    capsule.addRoundedRect(track, radius, radius);
    p.fillPath(capsule, fill);

    const qreal knob = track.height() - 2 * knobInset;
    const qreal x = isChecked() ? track.right() - knobInset - knob : track.left() + knobInset;
    const QRectF knobRect(x, track.top() + knobInset, knob, knob);
    QColor shadow(0, 0, 0, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(knobRect.translated(0, 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(knobRect);

    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5f);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 2));
        p.drawPath(capsule);
    }
}

SwitchRow::SwitchRow(QString title, std::function<bool()> read, std::function<void(bool)> write, Clock &clock,
                     QWidget *parent)
    : QWidget(parent)
    , m_read(std::move(read))
    , m_write(std::move(write))
    , m_title(new QLabel(this))
    , m_switch(new ToggleSwitch(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_switch->setAccessibleName(title);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_highlight = new HoverHighlight(m_switch, clock);
    connect(m_switch, &QAbstractButton::toggled, this, &SwitchRow::flipped);
    refresh();
}

QString SwitchRow::title() const
{
    return m_title->text();
}

bool SwitchRow::isOn() const
{
    return m_switch->isChecked();
}

void SwitchRow::refresh()
{
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(m_read ? m_read() : false);
    m_switch->update();
}

void SwitchRow::flipped(bool on)
{
    if (m_write)
        m_write(on);
    refresh();
}
