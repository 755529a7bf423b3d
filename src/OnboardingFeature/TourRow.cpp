#include "OnboardingFeature/TourRow.h"

#include "DesignSystem/Tokens.h"
#include "OnboardingFeature/Tour.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int inset = 28;
constexpr int spacing = 14;
constexpr int dotSide = 5;
constexpr int dotSpacing = 5;
} // namespace

// The stop's text on one line, cut at the end when the row is narrower than the text.
class TourRow::StopText : public QWidget
{
public:
    explicit StopText(QWidget *parent)
        : QWidget(parent)
    {
        setFont(NotchFont::system(13));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        return {int(std::ceil(fm.horizontalAdvance(m_text))) + 1, int(std::ceil(fm.height()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(NotchColor::primary);
        const QString shown = QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString m_text;
};

// One dot per stop, the stop shown at full strength.
class TourRow::TourDots : public QWidget
{
public:
    explicit TourDots(QWidget *parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void set(int count, int current)
    {
        if (count == m_count && current == m_current)
            return;
        const bool resized = count != m_count;
        m_count = count;
        m_current = current;
        if (resized)
            updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        return {m_count > 0 ? m_count * dotSide + (m_count - 1) * dotSpacing : 0, dotSide};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal top = (height() - dotSide) / 2.0;
        for (int i = 0; i < m_count; ++i) {
            p.setOpacity(i == m_current ? 1.0 : 0.3);
            p.setBrush(NotchColor::primary);
            p.drawEllipse(QRectF(i * (dotSide + dotSpacing), top, dotSide, dotSide));
        }
    }

private:
    int m_count = 0;
    int m_current = 0;
};

// The row's two buttons. "Skip" is plain text in the secondary colour; "Next" is a small filled
// button in the notch's highlight colour. Neither takes the keyboard focus: the notch is driven
// by the pointer.
class TourRow::TourButton : public QAbstractButton
{
public:
    enum class Style { plain, prominent };

    TourButton(Style style, QWidget *parent)
        : QAbstractButton(parent)
        , m_style(style)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TranslucentBackground);
        // The small control size sets its title smaller than the body text beside it.
        setFont(style == Style::plain ? NotchFont::system(13) : NotchFont::system(11, QFont::Medium));
    }

    void setTitle(const QString &title)
    {
        if (title == text())
            return;
        setText(title);
        setAccessibleName(title);
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        const int textWidth = int(std::ceil(fm.horizontalAdvance(text())));
        if (m_style == Style::plain)
            return {textWidth + 2, int(std::ceil(fm.height())) + 4};
        return {textWidth + 2 * padX, prominentHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QColor textColour;
        if (m_style == Style::prominent) {
            QColor fill = palette().color(QPalette::Highlight);
            if (isDown())
                fill = fill.darker(120);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), radius, radius);
            p.fillPath(shape, fill);
            textColour = palette().color(QPalette::HighlightedText);
        } else {
            textColour = NotchColor::secondary;
            if (isDown())
                textColour.setAlphaF(textColour.alphaF() * 0.6f);
        }
        p.setPen(textColour);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    static constexpr int padX = 8;
    static constexpr int prominentHeight = 20;
    static constexpr qreal radius = 5;
    Style m_style;
};

TourRow::TourRow(Tour &tour, QWidget *parent)
    : QWidget(parent)
    , m_tour(&tour)
    , m_text(new StopText(this))
    , m_dots(new TourDots(this))
    , m_skip(new TourButton(TourButton::Style::plain, this))
    , m_next(new TourButton(TourButton::Style::prominent, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(spacing);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_dots, 0, Qt::AlignVCenter);
    row->addWidget(m_skip, 0, Qt::AlignVCenter);
    row->addWidget(m_next, 0, Qt::AlignVCenter);

    m_skip->setTitle(QStringLiteral("Skip"));
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        if (m_tour)
            m_tour->end();
    });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (m_tour)
            m_tour->next();
    });
    connect(&tour, &Tour::indexChanged, this, &TourRow::follow);
    showStop(0);
}

QString TourRow::stopText() const
{
    return m_text->text();
}

QWidget *TourRow::dots() const
{
    return m_dots;
}

QAbstractButton *TourRow::skipButton() const
{
    return m_skip;
}

QAbstractButton *TourRow::nextButton() const
{
    return m_next;
}

QSize TourRow::sizeHint() const
{
    return {QWidget::sizeHint().width(), footerHeight};
}

void TourRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A row made while the tour already runs catches up as it first appears.
    if (!m_followed) {
        m_followed = true;
        follow();
    }
}

void TourRow::follow()
{
    if (!m_tour)
        return;
    // Once the tour ends the row keeps its last stop until the footer is taken away.
    if (const std::optional<int> index = m_tour->index())
        showStop(*index);
}

void TourRow::showStop(int position)
{
    m_shown = position;
    const QList<TourStop> &stops = m_tour ? m_tour->stops() : QList<TourStop>();
    const bool known = position >= 0 && position < stops.size();
    m_text->setText(known ? stops.at(position).text : QString());
    m_dots->set(int(stops.size()), position);
    m_next->setTitle(position == stops.size() - 1 || stops.isEmpty() ? QStringLiteral("Done")
                                                                      : QStringLiteral("Next"));
}
