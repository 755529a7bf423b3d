#include "MusicFeature/DeviceMenu.h"

#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "DesignSystem/ViewMotion.h"
#include "Domain/MediaService.h"
#include "MusicFeature/MusicActivity.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

void DeviceMenu::toggle(bool inputs)
{
    const bool shows = m_shows ? (m_inputs != inputs) : true;
    const bool showsChanged = shows != m_shows;
    const bool inputsChanged = inputs != m_inputs;
    m_shows = shows;
    m_inputs = inputs;
    if (showsChanged)
        Q_EMIT this->showsChanged();
    if (inputsChanged)
        Q_EMIT this->inputsChanged();
}

void DeviceMenu::close()
{
    if (!m_shows)
        return;
    m_shows = false;
    Q_EMIT showsChanged();
}

// DeviceRow --------------------------------------------------------------------------------

namespace {
constexpr int rowHeight = 34;
constexpr qreal rowPadding = 10;
constexpr qreal rowGap = 12;
constexpr qreal symbolBox = 22;
constexpr int rowWidth = 260;
}

DeviceRow::DeviceRow(AudioDevice device, bool isCurrent, QWidget *parent)
    : QWidget(parent), m_device(std::move(device)), m_isCurrent(isCurrent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(rowHeight);
}

QSize DeviceRow::sizeHint() const
{
    return {rowWidth, rowHeight};
}

void DeviceRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void DeviceRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void DeviceRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void DeviceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(background, NotchColor::cardFill);
    }
    QColor color = Qt::white;
    color.setAlphaF(m_isCurrent ? 0.9f : 0.55f);
    qreal x = rowPadding;
    Symbols::paint(painter, QRectF(x, 0, symbolBox, height()), m_device.systemImage, 15, color);
    x += symbolBox + rowGap;
    const qreal checkWidth = 12;
    const qreal checkX = width() - rowPadding - checkWidth;
    const QFont font = NotchFont::system(13, QFont::Medium);
    painter.setFont(font);
    painter.setPen(color);
    const qreal nameWidth = std::max<qreal>(0, checkX - 8 - x);
    const QString name = QFontMetricsF(font).elidedText(m_device.name, Qt::ElideRight, nameWidth);
    painter.drawText(QRectF(x, 0, nameWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (m_isCurrent)
        Symbols::paint(painter, QRectF(checkX, 0, checkWidth, height()), QStringLiteral("checkmark"), 12, color);
}

// DeviceList -------------------------------------------------------------------------------

DeviceList::DeviceList(DeviceMenu &menu, MusicActivity &activity, QWidget *parent)
    : QWidget(parent), m_menu(&menu), m_activity(&activity), m_stack(new QWidget(this)),
      m_look(new ViewAnimator(this, {0.0, 0.0}))
{
    // The rows keep their own height and are clipped by the list while it opens or closes.
    auto *stack = new QVBoxLayout(m_stack);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    setFixedHeight(0);
    connect(&menu, &DeviceMenu::showsChanged, this, &DeviceList::rebuild);
    connect(&menu, &DeviceMenu::inputsChanged, this, &DeviceList::rebuild);
    connect(&activity, &MusicActivity::routeChanged, this, &DeviceList::rebuild);
    connect(m_look, &ViewAnimator::valueChanged, this, &DeviceList::apply);
    NotchEnvironment::onChange(this, [this] {
        const bool onScreen = NotchEnvironment::isExpanded(this) && NotchEnvironment::pageIsCurrent(this);
        const bool was = m_onScreen.value_or(onScreen);
        m_onScreen = onScreen;
        // Leaving the page or closing the notch closes the list at once.
        if (was && !onScreen && m_menu && m_menu->shows()) {
            m_menu->close();
            follow(false);
        }
    });
    rebuild();
}

bool DeviceList::event(QEvent *event)
{
    if (event->type() == QEvent::Show && !m_onScreen)
        m_onScreen = NotchEnvironment::isExpanded(this) && NotchEnvironment::pageIsCurrent(this);
    return QWidget::event(event);
}

QList<DeviceRow *> DeviceList::rows() const
{
    return m_stack->findChildren<DeviceRow *>(Qt::FindDirectChildrenOnly);
}

int DeviceList::naturalHeight() const
{
    return (rows().isEmpty() ? 0 : m_stack->sizeHint().height()) + 8;
}

QSize DeviceList::sizeHint() const
{
    return {rowWidth, height()};
}

void DeviceList::resizeEvent(QResizeEvent *)
{
    m_stack->setGeometry(0, 0, width(), rows().isEmpty() ? 0 : m_stack->sizeHint().height());
}

void DeviceList::rebuild()
{
    const bool shows = m_menu && m_menu->shows();
    // A closing list keeps its rows while it goes.
    if (shows) {
        // A row may be the one whose click got us here: let it finish its event first.
        for (DeviceRow *row : rows()) {
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        const auto &route = m_activity ? m_activity->route() : std::nullopt;
        if (route) {
            const bool inputs = m_menu->inputs();
            const QList<AudioDevice> &devices = inputs ? route->inputs : route->outputs;
            const std::optional<QString> &current = inputs ? route->input : route->output;
            for (const AudioDevice &device : devices) {
                auto *row = new DeviceRow(device, current && *current == device.id, m_stack);
                m_stack->layout()->addWidget(row);
                row->show();
                connect(row, &DeviceRow::clicked, this, [this, id = device.id] { choose(id); });
            }
        }
        m_stack->layout()->activate();
        m_stack->setGeometry(0, 0, width(), rows().isEmpty() ? 0 : m_stack->sizeHint().height());
    }
    follow(true);
}

void DeviceList::follow(bool animated)
{
    const bool shows = m_menu && m_menu->shows();
    setAttribute(Qt::WA_TransparentForMouseEvents, !shows); // no clicks while closed or closing
    const std::vector<double> target{shows ? double(naturalHeight()) : 0.0, shows ? 1.0 : 0.0};
    if (shows && isHidden())
        show(); // an opening list animates where its page is on screen
    if (animated)
        m_look->animateTo(target, NotchMotion::standard, ReducedMotion::replace);
    else
        m_look->setValue(target);
    apply();
}

void DeviceList::apply()
{
    const double height = std::max(0.0, m_look->value(0));
    const double opacity = std::clamp(m_look->value(1), 0.0, 1.0);
    const int pixels = qRound(height);
    if (this->height() != pixels || minimumHeight() != pixels)
        setFixedHeight(pixels);
    const bool shown = pixels > 0 || opacity > 0.001 || m_look->isAnimating();
    setVisible(shown); // no height, no clicks while closed
    FadeEffect::apply(this, shown ? FadeEffect::Look{opacity, 6 * (1 - opacity), 1} : FadeEffect::Look{});
}
void DeviceList::choose(const QString &id)
{
    if (!m_menu || !m_activity)
        return;
    if (m_menu->inputs())
        m_activity->service().selectInput(id);
    else
        m_activity->service().selectOutput(id);
    m_menu->toggle(m_menu->inputs()); // closes the list
}
