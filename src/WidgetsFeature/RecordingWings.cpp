#include "WidgetsFeature/RecordingWings.h"

#include "DesignSystem/Motion.h"
#include "DesignSystem/PillButton.h"
#include "DesignSystem/SpringAnimator.h"
#include "DesignSystem/SymbolView.h"
#include "DesignSystem/Symbols.h"
#include "Domain/DictationService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace RecordingWings {

Kind kind(const DictationState &state)
{
    if (std::holds_alternative<DictationListening>(state))
        return Kind::listening;
    if (std::holds_alternative<DictationTranscribing>(state))
        return Kind::transcribing;
    if (const auto *done = std::get_if<DictationDone>(&state))
        return done->pasted ? Kind::none : Kind::copied;
    if (const auto *failed = std::get_if<DictationFailed>(&state))
        return std::holds_alternative<DictationNoSpeech>(failed->failure) ? Kind::silence : Kind::none;
    return Kind::none;
}

bool isActive(const DictationState &state)
{
    return kind(state) != Kind::none;
}

bool showsAlert(const DictationState &state)
{
    const auto *failed = std::get_if<DictationFailed>(&state);
    return failed && !std::holds_alternative<DictationNoSpeech>(failed->failure);
}

double pulseTime(const QDateTime &now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(now)) / 1000.0;
}

double breath(double t)
{
    return 0.625 + 0.375 * std::cos(2 * std::numbers::pi * t / 2.4);
}

double barHeight(int index, float level, double t)
{
    const float l = std::min(level / 0.4f, 1.0f);
    return 14 * (0.3 + 0.7 * double(l) * (0.55 + 0.45 * std::sin(1.7 * index + t * (5 + (index % 5)))));
}

double dotOpacity(int index, double t)
{
    const double p = std::fmod(std::fmod(t - 0.2 * index, 1.2) + 1.2, 1.2) / 1.2;
    if (p < 0.4)
        return 0.25 + 0.75 * p / 0.4;
    if (p < 0.8)
        return 1 - 0.75 * (p - 0.4) / 0.4;
    return 0.25;
}

} // namespace RecordingWings

using RecordingWings::Kind;

namespace {

constexpr std::array<Kind, 4> layers{Kind::listening, Kind::transcribing, Kind::copied, Kind::silence};
constexpr Motion crossFade = Motion::easeInOut(0.15);
constexpr int symbolSize = 13;

std::vector<double> opacities(Kind kind)
{
    std::vector<double> out;
    for (Kind k : layers)
        out.push_back(k == kind ? 1.0 : 0.0);
    return out;
}

// Draws `count` items `width` wide and `gap` apart, centred across `box`, without outline.
void paintRow(QPainter &p, const QRectF &box, int count, qreal width, qreal gap,
              const std::function<void(int index, qreal x)> &item)
{
    p.setPen(Qt::NoPen);
    qreal x = box.center().x() - (count * width + (count - 1) * gap) / 2;
    for (int i = 0; i < count; ++i) {
        item(i, x);
        x += width + gap;
    }
}

bool hasLayer(RecordingWing::Side side, Kind kind)
{
    return kind != Kind::none && (side == RecordingWing::Side::leading || kind != Kind::copied);
}

bool pulses(RecordingWing::Side side, Kind kind)
{
    // The left wing's listening microphone breathes; the right wing's bars and dots move.
    return kind == Kind::listening || (side == RecordingWing::Side::trailing && kind == Kind::transcribing);
}

} // namespace

RecordingWing::RecordingWing(Side side, DictationViewEnvironment env, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_env(env)
    , m_kind(RecordingWings::kind(env.service.state()))
    , m_fade(new SpringAnimator(env.ticker, opacities(m_kind), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(int(RecordingWings::wingWidth));
    connect(&env.service, &DictationService::stateChanged, this, &RecordingWing::follow);
    connect(m_fade, &SpringAnimator::valueChanged, this, [this] {
        update();
        // A pulsing layer that has just faded out stops the pulse.
        if (m_pulsing)
            schedulePulse();
    });
}

RecordingWing::~RecordingWing() = default;

double RecordingWing::layerOpacity(Kind kind) const
{
    if (!hasLayer(m_side, kind))
        return 0;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i] == kind)
            return m_fade->value(i);
    }
    return 0;
}

bool RecordingWing::reducedMotion() const
{
    return m_env.motion && m_env.motion->reduceMotion();
}

QSize RecordingWing::sizeHint() const
{
    return {int(RecordingWings::wingWidth), 32};
}

void RecordingWing::follow()
{
    const Kind kind = RecordingWings::kind(m_env.service.state());
    if (kind != m_kind) {
        m_kind = kind;
        if (reducedMotion())
            m_fade->setValue(opacities(kind));
        else
            m_fade->animateTo(opacities(kind), crossFade);
    }
    schedulePulse();
    update();
}

void RecordingWing::schedulePulse()
{
    bool wanted = false;
    for (Kind k : layers) {
        if (pulses(m_side, k) && layerOpacity(k) > 0)
            wanted = true;
    }
    if (pulses(m_side, m_kind))
        wanted = true;
    if (m_side == Side::leading && reducedMotion())
        wanted = false; // the breath stops; the microphone stands at full opacity
    wanted = wanted && isVisible();
    if (!wanted) {
        m_pulse.cancel();
        m_pulsing = false;
        return;
    }
    if (m_pulsing)
        return;
    m_pulsing = true;
    m_pulse = m_env.clock.after(reducedMotion() ? 0.1 : 1.0 / 30, [this] {
        m_pulsing = false;
        update();
        schedulePulse();
    });
}

void RecordingWing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    schedulePulse();
}

void RecordingWing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_pulse.cancel();
    m_pulsing = false;
}

void RecordingWing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = RecordingWings::pulseTime(m_env.clock.now());
    for (Kind k : layers) {
        const double opacity = layerOpacity(k);
        if (opacity <= 0)
            continue;
        p.save();
        p.setOpacity(opacity);
        paintLayer(p, k, t);
        p.restore();
    }
}

void RecordingWing::paintLayer(QPainter &p, Kind kind, double t)
{
    const QRectF box(rect());
    if (m_side == Side::leading) {
        switch (kind) {
        case Kind::listening:
            p.setOpacity(p.opacity() * (reducedMotion() ? 1.0 : RecordingWings::breath(t)));
            Symbols::paint(p, box, QStringLiteral("mic"), symbolSize, WidgetColor::red);
            break;
        case Kind::transcribing:
            Symbols::paint(p, box, QStringLiteral("mic"), symbolSize, WidgetColor::gray);
            break;
        case Kind::copied:
            Symbols::paint(p, box, QStringLiteral("doc.on.clipboard"), symbolSize, WidgetColor::lightGray);
            break;
        case Kind::silence:
            Symbols::paint(p, box, QStringLiteral("mic"), symbolSize, WidgetColor::orange);
            break;
        case Kind::none:
            break;
        }
        return;
    }
    switch (kind) {
    case Kind::listening: {
        // Seven capsules 3 wide, 3 apart, centred in a band 14 high.
        const float level = m_env.service.level();
        paintRow(p, box, 7, 3, 3, [&](int i, qreal x) {
            const qreal h = RecordingWings::barHeight(i, level, t);
            p.setBrush(WidgetColor::bar);
            p.drawRoundedRect(QRectF(x, box.center().y() - h / 2, 3, h), 1.5, 1.5);
        });
        break;
    }
    case Kind::transcribing: {
        const qreal base = p.opacity();
        paintRow(p, box, 3, 5, 4, [&](int i, qreal x) {
            p.setOpacity(base * RecordingWings::dotOpacity(i, t));
            p.setBrush(WidgetColor::lightGray);
            p.drawEllipse(QRectF(x, box.center().y() - 2.5, 5, 5));
        });
        p.setOpacity(base);
        break;
    }
    case Kind::silence: {
        // 9.5 points: the 10-point face drawn at 0.95.
        p.setFont(NotchFont::system(10));
        p.setPen(WidgetColor::lightGray);
        p.translate(box.center());
        p.scale(0.95, 0.95);
        const QRectF text(-box.width() / 0.95 / 2, -box.height() / 0.95 / 2, box.width() / 0.95, box.height() / 0.95);
        p.drawText(text, Qt::AlignCenter, QStringLiteral("Silence"));
        break;
    }
    case Kind::copied:
    case Kind::none:
        break;
    }
}

// --- the alert card --------------------------------------------------------------------------

DictationAlert::DictationAlert(DictationService &service, DesktopPanels panels, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_panels(std::move(panels))
    , m_message(new QLabel(this))
    , m_button(new PillButton(QStringLiteral("Open Settings"), false, std::nullopt, {}, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 12);
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("mic"), symbolSize, WidgetColor::orange, this), 0, Qt::AlignVCenter);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(NotchFont::title());
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, NotchColor::primary);
    m_message->setPalette(palette);
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // one line; never widens the card
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    m_button->setAction([this] {
        if (m_panel && m_panels.open)
            m_panels.open(*m_panel);
    });
    connect(&m_service, &DictationService::stateChanged, this, &DictationAlert::refresh);
    refresh();
}

QString DictationAlert::message() const
{
    return m_message->text();
}

void DictationAlert::refresh()
{
    const DictationState state = m_service.state();
    const auto *failed = std::get_if<DictationFailed>(&state);
    std::optional<DesktopPanel> panel;
    QString message = QStringLiteral("Dictation failed");
    if (failed && std::holds_alternative<DictationNoMicrophone>(failed->failure)) {
        message = QStringLiteral("Turn on the microphone to dictate");
        panel = DesktopPanel::sound;
    } else if (failed && std::holds_alternative<DictationNoAccessibility>(failed->failure)) {
        message = QStringLiteral("Text copied · Allow Accessibility to paste");
        panel = DesktopPanel::accessibility;
    }
    m_message->setText(message);
    m_panel = panel && m_panels.canOpen(*panel) ? panel : std::nullopt;
    m_button->setVisible(m_panel.has_value());
}
