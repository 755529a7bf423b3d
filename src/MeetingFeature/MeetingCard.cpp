#include "MeetingFeature/MeetingCard.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "MeetingFeature/MeetingAlert.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb fallbackColor = 0xFF9F0A;

// A filled, rounded button of the card: the label in white 13 semibold, centred; an optional
// symbol drawn inline before the text.
class CardButton final : public QAbstractButton
{
public:
    CardButton(QString label, QString symbol, QWidget *parent)
        : QAbstractButton(parent)
        , m_label(std::move(label))
        , m_symbol(std::move(symbol))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(m_label.trimmed());
    }
    void setFill(const QColor &fill)
    {
        if (fill != m_fill) {
            m_fill = fill;
            update();
        }
    }
    const QString &label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, m_fill);
        const QFont font = NotchFont::system(13, QFont::DemiBold);
        const QFontMetricsF fm(font);
        const qreal symbolWidth = m_symbol.isEmpty() ? 0 : 15;
        const qreal textWidth = fm.horizontalAdvance(m_label);
        qreal x = (width() - symbolWidth - textWidth) / 2;
        if (!m_symbol.isEmpty()) {
            Symbols::paint(p, QRectF(x, 0, symbolWidth, height()), m_symbol, 15, Qt::white);
            x += symbolWidth;
        }
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   m_label);
    }

private:
    QString m_label;
    QString m_symbol;
    QColor m_fill;
};

} // namespace

MeetingCard::MeetingCard(MeetingAlert &alert, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_alert(alert)
    , m_clock(clock)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto *discard = new CardButton(QStringLiteral("Discard"), QString(), this);
    discard->setFill(QColor::fromRgbF(1, 1, 1, 0.15f));
    auto *join = new CardButton(QStringLiteral("  Join"), QStringLiteral("video.fill"), this);
    m_discard = discard;
    m_join = join;
    connect(m_discard, &QAbstractButton::clicked, &m_alert, &MeetingAlert::dismiss);
    connect(m_join, &QAbstractButton::clicked, &m_alert, &MeetingAlert::join);
    connect(&m_alert, &MeetingAlert::currentChanged, this, &MeetingCard::refresh);
    connect(&m_alert, &MeetingAlert::lastShownChanged, this, &MeetingCard::refresh);
    connect(&m_alert, &MeetingAlert::moreCountChanged, this, qOverload<>(&QWidget::update));
    resize(sizeHint());
    refresh();
}

MeetingCard::~MeetingCard() = default;

QSize MeetingCard::sizeHint() const
{
    return MeetingAlert::cardSize().toSize();
}

std::optional<Meeting> MeetingCard::meeting() const
{
    return m_alert.current() ? m_alert.current() : m_alert.lastShown();
}

QString MeetingCard::timeLabel(const QDateTime &start, const QDateTime &now)
{
    if (now < start)
        return QStringLiteral("Starts in 1 min");
    const qint64 minutes = start.msecsTo(now) / 60000;
    if (minutes < 5)
        return QStringLiteral("Starting now");
    return QStringLiteral("Started %1 min ago").arg(minutes);
}

QDateTime MeetingCard::nextLabelChange(const QDateTime &start, const QDateTime &now)
{
    if (now < start)
        return start;
    const qint64 minutes = start.msecsTo(now) / 60000;
    return start.addSecs(60 * std::max<qint64>(5, minutes + 1));
}

QColor MeetingCard::providerColor(const QString &colorHex)
{
    const QString digits = colorHex.mid(1);
    if (digits.isEmpty())
        return QColor(fallbackColor);
    int i = 0;
    if (digits.at(0) == QLatin1Char('+'))
        i = 1;
    if (i >= digits.size())
        return QColor(fallbackColor);
    quint64 value = 0;
    for (; i < digits.size(); ++i) {
        const char16_t c = digits.at(i).unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            return QColor(fallbackColor);
        value = value * 16 + quint64(d);
        if (value > 0xFFFFFFFFull)
            return QColor(fallbackColor);
    }
    return QColor(QRgb(value & 0xFFFFFF));
}

QString MeetingCard::titleLine() const
{
    const auto m = meeting();
    if (!m)
        return {};
    QString rest = QStringLiteral("  ·  ") + m->title;
    if (m_alert.moreCount() >= 1)
        rest += QStringLiteral(" +") + QString::number(m_alert.moreCount());
    rest += QStringLiteral("  ·  ") + m->provider.name;
    return QStringLiteral("MEETING STARTING SOON") + rest;
}

QString MeetingCard::timeLine() const
{
    const auto m = meeting();
    return m ? timeLabel(m->start, m_clock.now()) : QString();
}

void MeetingCard::refresh()
{
    const auto m = meeting();
    m_discard->setVisible(bool(m));
    m_join->setVisible(bool(m));
    if (m)
        static_cast<CardButton *>(m_join)->setFill(providerColor(m->provider.colorHex));
    scheduleTick();
    update();
}

void MeetingCard::scheduleTick()
{
    // The time line changes at the start and then once a minute from five minutes on; the card
    // wakes only then.
    const auto m = meeting();
    if (!m) {
        m_tick.cancel();
        return;
    }
    const QDateTime now = m_clock.now();
    const QDateTime next = nextLabelChange(m->start, now);
    m_tick = m_clock.after(double(now.msecsTo(next)) / 1000.0, [this] {
        update();
        scheduleTick();
    });
}

void MeetingCard::resizeEvent(QResizeEvent *)
{
    // Button row: 30 high, 14 from the bottom, 14 from each side, 8 between the two.
    const qreal inner = width() - 28;
    const int w = int((inner - 8) / 2);
    const int y = height() - 14 - 30;
    m_discard->setGeometry(14, y, w, 30);
    m_join->setGeometry(14 + w + 8, y, int(inner) - w - 8, 30);
}

void MeetingCard::paintEvent(QPaintEvent *)
{
    const auto m = meeting();
    if (!m)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = providerColor(m->provider.colorHex);

    // Tile: 40 × 40 at the top-left of the 4 pt top margin.
    const QRectF tile(14, 4, 40, 40);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 10, 10);
    p.fillPath(tilePath, color);
    Symbols::paint(p, tile, m->provider.symbol, 17, Qt::white);

    // Text column: title line (13 pt line box) and the time line, 3 apart, centred on the tile.
    const qreal x = tile.right() + 12;
    const qreal right = width() - 14;
    QFont lead = NotchFont::system(11, QFont::DemiBold);
    lead.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFont rest = NotchFont::system(13);
    const QFont time = NotchFont::system(15, QFont::DemiBold);
    const qreal titleHeight = QFontMetricsF(rest).height();
    const qreal timeHeight = QFontMetricsF(time).height();
    const qreal top = tile.center().y() - (titleHeight + 3 + timeHeight) / 2;

    const QString leadText = QStringLiteral("MEETING STARTING SOON");
    p.setFont(lead);
    p.setPen(color);
    const QFontMetricsF leadMetrics(lead);
    const qreal leadWidth = std::min(leadMetrics.horizontalAdvance(leadText), right - x);
    const QRectF titleBox(x, top, right - x, titleHeight);
    p.drawText(QRectF(x, top, leadWidth, titleHeight), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
               leadText);
    const qreal restX = x + leadWidth;
    p.setFont(rest);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.5f));
    const QString restText = titleLine().mid(leadText.size());
    const QString elided = QFontMetricsF(rest).elidedText(restText, Qt::ElideRight, std::max<qreal>(0, right - restX));
    p.drawText(QRectF(restX, top, right - restX, titleHeight), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
               elided);

    p.setFont(time);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, titleBox.bottom() + 3, right - x, timeHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               timeLine());
}
