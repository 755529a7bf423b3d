#include "MusicFeature/CallViews.h"

#include "DesignSystem/PillButton.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystem/TabularText.h"
#include "DesignSystem/Tokens.h"
#include "Domain/MediaService.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/MusicActivity.h"

#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QColor callRed(255, 69, 58);
constexpr QColor callGreen(48, 209, 88);
constexpr QColor controlGrey(44, 44, 46);
constexpr QColor clockGrey(142, 142, 147);
constexpr int controlHeight = 36;

// A rounded fill behind a group of controls.
class Capsule : public QWidget
{
public:
    explicit Capsule(QWidget *parent = nullptr) : QWidget(parent) {}
    void setFill(const QColor &fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        const qreal r = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), r, r);
    }

private:
    QColor m_fill = controlGrey;
};

QLabel *textLabel(int pixelSize, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel;
    label->setFont(NotchFont::system(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
} // namespace

QString timeText(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(s, 2, 10, QLatin1Char('0'));
}

// CallClock --------------------------------------------------------------------------------

CallClock::CallClock(Clock &clock, std::optional<QDateTime> startedAt, QFont font, QColor color, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_startedAt(std::move(startedAt)), m_font(std::move(font)),
      m_color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void CallClock::setStartedAt(std::optional<QDateTime> startedAt)
{
    if (startedAt == m_startedAt)
        return;
    m_startedAt = std::move(startedAt);
    if (m_ticking)
        schedule();
    updateGeometry();
    update();
}

QString CallClock::text() const
{
    if (!m_startedAt)
        return timeText(0);
    return timeText(m_startedAt->msecsTo(m_clock.now()) / 1000); // whole seconds, toward zero
}

QSize CallClock::sizeHint() const
{
    // Digits in cells of equal width, so the width holds while the time runs.
    const QFontMetricsF metrics(m_font);
    return {qCeil(TabularText::width(m_font, text())) + 1, qCeil(metrics.height())};
}

void CallClock::schedule()
{
    m_ticking = true;
    if (!m_startedAt) {
        m_next.cancel(); // 0:00 does not change
        return;
    }
    // Wake when the next whole second of the running time begins.
    const qint64 elapsedMs = std::max<qint64>(m_startedAt->msecsTo(m_clock.now()), 0);
    const qint64 untilNextMs = 1000 - elapsedMs % 1000;
    m_next = m_clock.after(untilNextMs / 1000.0, [this] {
        const QSize before = sizeHint();
        schedule();
        if (sizeHint() != before)
            updateGeometry();
        update();
    });
}

void CallClock::showEvent(QShowEvent *)
{
    schedule();
    update();
}

void CallClock::hideEvent(QHideEvent *)
{
    m_ticking = false;
    m_next.cancel();
}

void CallClock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color);
    TabularText::draw(painter, m_font, QRectF(rect()), Qt::AlignLeft, text());
}

// Wings ------------------------------------------------------------------------------------

CallWingLeading::CallWingLeading(CallActivity &activity, QWidget *parent) : QWidget(parent), m_activity(&activity)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&activity, &CallActivity::callChanged, this, qOverload<>(&QWidget::update));
}

QString CallWingLeading::micSymbol() const
{
    const bool muted = m_activity && m_activity->call() && m_activity->call()->isMicMuted == true;
    return muted ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill");
}

QColor CallWingLeading::micColor() const
{
    return micSymbol() == QLatin1String("mic.slash.fill") ? callRed : NotchColor::primary;
}

QString CallWingLeading::cameraSymbol() const
{
    const bool off = m_activity && m_activity->call() && m_activity->call()->isCameraOff == true;
    return off ? QStringLiteral("video.slash.fill") : QStringLiteral("video.fill");
}

QColor CallWingLeading::cameraColor() const
{
    return cameraSymbol() == QLatin1String("video.slash.fill") ? NotchColor::secondary : callGreen;
}

QSize CallWingLeading::sizeHint() const
{
    return {2 * 16 + 8, 16};
}

void CallWingLeading::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal glyph = 16, spacing = 8;
    const qreal x = (width() - (2 * glyph + spacing)) / 2;
    Symbols::paint(painter, QRectF(x, 0, glyph, height()), micSymbol(), 13, micColor());
    Symbols::paint(painter, QRectF(x + glyph + spacing, 0, glyph, height()), cameraSymbol(), 13, cameraColor());
}

CallWingTrailing::CallWingTrailing(CallActivity &activity, Clock &clock, QWidget *parent)
    : QWidget(parent),
      m_clock(new CallClock(clock, activity.startedAt(), NotchFont::system(13, QFont::DemiBold), NotchColor::primary))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_clock);
    const QPointer<CallActivity> source(&activity);
    connect(&activity, &CallActivity::startedAtChanged, this, [this, source] {
        if (source)
            m_clock->setStartedAt(source->startedAt());
    });
}

// CallButton -------------------------------------------------------------------------------

CallButton::CallButton(QString symbol, bool isOff, int width, QWidget *parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_isOff(isOff)
{
    setFixedSize(width, controlHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void CallButton::setState(const QString &symbol, bool isOff)
{
    m_symbol = symbol;
    m_isOff = isOff;
    update();
}

void CallButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int size = m_symbol == QLatin1String("chevron.down") ? 11 : 15;
    Symbols::paint(painter, QRectF(rect()), m_symbol, size, m_isOff ? QColor(Qt::black) : NotchColor::primary);
}

// CallLayout -------------------------------------------------------------------------------

CallLayout::CallLayout(CallActivity &activity, MusicActivity &music, Clock &clock, std::function<void()> setup,
                       QWidget *parent)
    : QWidget(parent), m_activity(&activity), m_music(&music)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 14);
    column->setSpacing(0);

    m_controls = new QWidget;
    m_controls->setFixedHeight(controlHeight);
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(1);
    m_title = textLabel(15, QFont::DemiBold, NotchColor::primary);
    m_clock = new CallClock(clock, activity.startedAt(), NotchFont::system(13), clockGrey);
    heading->addWidget(m_title);
    heading->addWidget(m_clock);
    row->addLayout(heading);
    row->addStretch(1);
    row->addSpacing(8);

    auto *micGroup = new Capsule;
    m_micGroup = micGroup;
    auto *micRow = new QHBoxLayout(micGroup);
    micRow->setContentsMargins(0, 0, 0, 0);
    micRow->setSpacing(0);
    m_mic = new CallButton(QStringLiteral("mic"), false, 38);
    auto *divider = new QWidget;
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedSize(1, 18);
    divider->setAutoFillBackground(true);
    auto *menuButton = new CallButton(QStringLiteral("chevron.down"), false, 30);
    m_menuButton = menuButton;
    micRow->addWidget(m_mic);
    micRow->addWidget(divider, 0, Qt::AlignVCenter);
    micRow->addWidget(menuButton);
    row->addWidget(micGroup);

    auto *cameraFill = new Capsule;
    auto *cameraRow = new QHBoxLayout(cameraFill);
    cameraRow->setContentsMargins(0, 0, 0, 0);
    m_camera = new CallButton(QStringLiteral("video"), false, 36);
    cameraRow->addWidget(m_camera);
    row->addWidget(cameraFill);

    auto *leaveFill = new Capsule;
    leaveFill->setFill(callRed);
    auto *leaveRow = new QHBoxLayout(leaveFill);
    leaveRow->setContentsMargins(0, 0, 0, 0);
    m_leave = new CallButton(QStringLiteral("phone.down.fill"), false, 52);
    leaveRow->addWidget(m_leave);
    row->addWidget(leaveFill);
    column->addWidget(m_controls);

    m_banner = new QWidget;
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(0, 8, 0, 0);
    bannerRow->setSpacing(8);
    m_bannerText = textLabel(12, QFont::Normal, NotchColor::secondary);
    auto *later = new QPushButton(QStringLiteral("After this call"));
    later->setFlat(true);
    later->setCursor(Qt::PointingHandCursor);
    later->setFont(NotchFont::system(12, QFont::Medium));
    later->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,153); border: none; background: transparent; }"));
    m_later = later;
    m_setup = new PillButton(QStringLiteral("Set up"), false, std::nullopt, std::move(setup));
    bannerRow->addWidget(m_bannerText);
    bannerRow->addStretch(1);
    bannerRow->addWidget(m_later);
    bannerRow->addWidget(m_setup);
    column->addWidget(m_banner);
    column->addStretch(1);

    m_menu = new QMenu(this);
    connect(m_mic, &QAbstractButton::clicked, this, [this] {
        if (m_activity)
            m_activity->perform(CallAction::toggleMute);
    });
    connect(m_camera, &QAbstractButton::clicked, this, [this] {
        if (m_activity)
            m_activity->perform(CallAction::toggleCamera);
    });
    connect(m_leave, &QAbstractButton::clicked, this, [this] {
        if (m_activity)
            m_activity->perform(CallAction::leave);
    });
    connect(m_later, &QAbstractButton::clicked, this, [this] {
        if (m_activity)
            m_activity->setSetupLater(true);
    });
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        fillMenu();
        m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    connect(&activity, &CallActivity::callChanged, this, &CallLayout::refresh);
    connect(&activity, &CallActivity::setupLaterChanged, this, &CallLayout::refresh);
    connect(&activity, &CallActivity::startedAtChanged, this, [this] {
        if (m_activity)
            m_clock->setStartedAt(m_activity->startedAt());
    });
    fillMenu();
    refresh();
}

QString CallLayout::titleText() const
{
    return m_title->isVisible() || !m_title->isHidden() ? m_title->text() : QString();
}

QString CallLayout::bannerText() const
{
    return m_banner->isHidden() ? QString() : m_bannerText->text();
}

void CallLayout::refresh()
{
    if (!m_activity)
        return;
    const std::optional<Call> &call = m_activity->call();
    const bool muted = call && call->isMicMuted == true;
    const bool cameraOff = call && call->isCameraOff == true;

    const std::optional<QString> title = call ? m_activity->title(call->code) : std::nullopt;
    m_title->setText(title.value_or(QString()));
    m_title->setHidden(!title);

    m_mic->setState(muted ? QStringLiteral("mic.slash") : QStringLiteral("mic"), muted);
    static_cast<CallButton *>(m_menuButton)->setState(QStringLiteral("chevron.down"), muted);
    static_cast<Capsule *>(m_micGroup)->setFill(muted ? QColor(Qt::white) : controlGrey);
    if (auto *divider = m_micGroup->findChild<QWidget *>(QStringLiteral("divider"))) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, muted ? QColor(0, 0, 0, 51) : QColor(255, 255, 255, 51));
        divider->setPalette(palette);
    }
    m_camera->setState(cameraOff ? QStringLiteral("video.slash") : QStringLiteral("video"), cameraOff);
    static_cast<Capsule *>(m_camera->parentWidget())->setFill(cameraOff ? QColor(Qt::white) : controlGrey);

    const std::optional<CallSetup> setup = call ? call->setup : std::nullopt;
    m_controlsOpacity = setup ? 0.4 : 1.0;
    if (setup) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_controls->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_controls);
            m_controls->setGraphicsEffect(effect);
        }
        effect->setOpacity(m_controlsOpacity);
    } else {
        m_controls->setGraphicsEffect(nullptr);
    }

    m_banner->setHidden(!setup);
    if (setup) {
        const bool later = m_activity->setupLater();
        const QString &browser = call->browser;
        m_bannerText->setText(later ? QStringLiteral("OK. We'll show the setup when this call ends.")
                              : *setup == CallSetup::javascript
                                  ? QStringLiteral("One %1 setting lets you mute from here.").arg(browser)
                                  : QStringLiteral("Allow %1 access to mute from here.").arg(browser));
        m_later->setHidden(later);
        m_setup->setHidden(later);
        if (auto *pill = qobject_cast<PillButton *>(m_setup))
            pill->setTitle(*setup == CallSetup::javascript ? QStringLiteral("Set up") : QStringLiteral("Allow"));
    }
}

void CallLayout::fillMenu()
{
    m_menu->clear();
    const std::optional<AudioRoute> route = m_music ? m_music->route() : std::nullopt;
    const auto section = [this, &route](const QString &header, bool inputs) {
        m_menu->addSection(header);
        if (!route)
            return;
        const QList<AudioDevice> &devices = inputs ? route->inputs : route->outputs;
        const std::optional<QString> &current = inputs ? route->input : route->output;
        for (const AudioDevice &device : devices) {
            QAction *item = m_menu->addAction(device.name);
            item->setCheckable(true);
            item->setChecked(current && *current == device.id);
            // Choosing the current device selects it again; that is harmless.
            connect(item, &QAction::triggered, this, [this, inputs, id = device.id] {
                if (!m_music)
                    return;
                if (inputs)
                    m_music->service().selectInput(id);
                else
                    m_music->service().selectOutput(id);
            });
        }
    };
    section(QStringLiteral("Microphone"), true);
    section(QStringLiteral("Speaker"), false);
}

void CallLayout::paintEvent(QPaintEvent *)
{
}
