#include "DesignSystem/AccessRow.h"

#include "DesignSystem/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

size_t qHash(AccessStatus status, size_t seed)
{
    return ::qHash(int(status), seed);
}

AccessIcon::AccessIcon(QImage image, bool isTemplate)
    : isTemplate(isTemplate)
    , m_source(std::make_shared<Source>(Source{{}, std::move(image)}))
{
}

AccessIcon::AccessIcon(std::function<QImage()> make, bool isTemplate)
    : isTemplate(isTemplate)
    , m_source(std::make_shared<Source>(Source{std::move(make), {}}))
{
}

QImage AccessIcon::image() const
{
    if (!m_source)
        return {};
    if (m_source->make)
        m_source->made = std::exchange(m_source->make, nullptr)();
    return m_source->made;
}

namespace {

constexpr int iconSide = 26;

// The row's icon: a template mask in white on a blue rounded square, or an image as it is.
class AccessIconView : public QWidget
{
public:
    AccessIconView(AccessIcon icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
    {
        setFixedSize(iconSide, iconSide);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(0, 0, iconSide, iconSide);
        const QImage image = m_icon.image();
        if (image.isNull())
            return;
        if (!m_icon.isTemplate) {
            p.drawImage(box, image);
            return;
        }
        QPainterPath square;
        square.addRoundedRect(box, 7, 7);
        p.fillPath(square, QColor(0, 122, 255)); // the desktop's accent blue
        const QRectF inner = box.adjusted(5, 5, -5, -5);
        const qreal dpr = devicePixelRatioF();
        QImage mask = image
                          .scaled((inner.size() * dpr).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&mask);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(mask.rect(), Qt::white);
        tint.end();
        p.drawImage(inner, mask);
    }

private:
    AccessIcon m_icon;
};

QColor secondaryOf(const QPalette &palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

// Awaits the request, then activates the window the row was in. Holds only what it needs, so
// the row may go away while the request runs.
QCoro::Task<> requestThenActivate(std::function<QCoro::Task<>()> request, QPointer<QWidget> window)
{
    if (request)
        co_await request();
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

} // namespace

AccessRow::AccessRow(AccessItem item, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_clock(clock)
    , m_button(new QPushButton(this))
    , m_statusLabel(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    row->addWidget(new AccessIconView(m_item.icon, this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(this);
    name->setObjectName(QStringLiteral("name"));
    name->setTextFormat(Qt::PlainText);
    name->setText(m_item.name);
    name->setFont(NotchFont::style(TextStyle::body));
    auto *reason = new QLabel(this);
    reason->setObjectName(QStringLiteral("reason"));
    reason->setTextFormat(Qt::PlainText);
    reason->setText(m_item.reason);
    reason->setFont(NotchFont::style(TextStyle::callout));
    reason->setWordWrap(true);
    m_reasonLabel = reason;
    texts->addWidget(name);
    texts->addWidget(reason);
    row->addLayout(texts, 1);

    row->addStretch(0);

    m_statusLabel->setObjectName(QStringLiteral("status"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(NotchFont::style(TextStyle::body));
    applySecondaryColour();
    m_button->setFont(NotchFont::style(TextStyle::body));
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, &AccessRow::buttonPressed);
    row->addWidget(m_statusLabel, 0, Qt::AlignVCenter);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    refresh();
}

AccessRow::~AccessRow() = default;

void AccessRow::refresh()
{
    m_status = m_item.status ? m_item.status() : AccessStatus::notAsked;
    const bool noButton = m_status == AccessStatus::granted || m_status == AccessStatus::unavailable;
    m_statusLabel->setVisible(noButton);
    m_button->setVisible(!noButton);
    switch (m_status) {
    case AccessStatus::granted:
        m_statusLabel->setText(m_item.granted);
        break;
    case AccessStatus::unavailable:
        m_statusLabel->setText(m_item.unavailable);
        break;
    case AccessStatus::denied:
        m_button->setText(QStringLiteral("Open Settings"));
        break;
    case AccessStatus::needsSetup:
        m_button->setText(QStringLiteral("Set up…"));
        break;
    case AccessStatus::notAsked:
        // Escaped so an ampersand in the label is shown, not taken as a keyboard mnemonic.
        m_button->setText(QString(m_item.ask).replace(QLatin1Char('&'), QStringLiteral("&&")));
        break;
    }
}

void AccessRow::applySecondaryColour()
{
    // Secondary text follows the window's own text colour, light or dark.
    for (QLabel *label : {m_reasonLabel, m_statusLabel}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, secondaryOf(palette()));
        label->setPalette(pal);
    }
}

void AccessRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applySecondaryColour();
}

void AccessRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    schedule();
}

void AccessRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.cancel();
}

void AccessRow::schedule()
{
    m_tick = m_clock.after(1.0, [this] {
        refresh();
        schedule();
    });
}

void AccessRow::buttonPressed()
{
    if (m_status == AccessStatus::denied) {
        if (m_item.openSettings)
            m_item.openSettings();
        return;
    }
    requestThenActivate(m_item.request, QPointer<QWidget>(window()));
}
