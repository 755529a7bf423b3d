#include "HomeFeature/ScreenTimeHeader.h"

#include "DesignSystem/DeferredText.h"
#include "DesignSystem/Symbols.h"
#include "Domain/TimeMath.h"
#include "DesignSystem/TabularText.h"
#include "DesignSystem/Tokens.h"
#include "DesignSystem/ViewMotion.h"
#include "HomeFeature/ScreenTimeModel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// One line that ends in "…" when the text needs more room than the label has. Its text can be
// given as the way to make it (setTextWhenNeeded).
class ElidingLabel : public WithDeferredText<QLabel>
{
public:
    using WithDeferredText::WithDeferredText;
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void applyText(const QString &text) override { setText(text); }
    void paintEvent(QPaintEvent *) override
    {
        makeText();
        QPainter p(this);
        const QRect r = contentsRect();
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

class PickerCell : public QAbstractButton
{
public:
    PickerCell(ScreenTimeTab tab, QWidget *parent)
        : QAbstractButton(parent)
        , tab(tab)
    {
        setText(rawValue(tab));
        setFixedSize(56, 24);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    const ScreenTimeTab tab;
    bool selected = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (selected) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(rect()), 7, 7);
            p.fillPath(fill, NotchColorDetail::whiteAt(0.22));
        }
        p.setFont(NotchFont::system(13, QFont::DemiBold));
        p.setPen(selected ? NotchColor::primary : NotchColor::secondary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

ChevronButton::ChevronButton(const QString &symbol, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setFixedSize(24, 24);
    setFocusPolicy(Qt::NoFocus);
}

void ChevronButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(p, QRectF(rect()), m_symbol, 16, isEnabled() ? ScreenTimeColor::secondaryText : ScreenTimeColor::disabled);
}

// --- Picker

TabPicker::TabPicker(std::function<ScreenTimeTab()> get, std::function<void(ScreenTimeTab)> set, QWidget *parent)
    : QWidget(parent)
    , m_get(std::move(get))
    , m_set(std::move(set))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (ScreenTimeTab tab : allScreenTimeTabs) {
        auto *cell = new PickerCell(tab, this);
        connect(cell, &QAbstractButton::clicked, this, [this, tab] {
            m_set(tab);
            refresh();
        });
        row->addWidget(cell);
        m_cells.append(cell);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

QAbstractButton *TabPicker::cell(ScreenTimeTab tab) const
{
    return m_cells.value(tab == ScreenTimeTab::day ? 0 : 1);
}

void TabPicker::refresh()
{
    const ScreenTimeTab current = m_get();
    for (QAbstractButton *button : std::as_const(m_cells)) {
        auto *cell = static_cast<PickerCell *>(button);
        const bool selected = cell->tab == current;
        if (cell->selected != selected) {
            cell->selected = selected;
            cell->update();
        }
        cell->setChecked(selected);
    }
}

void TabPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath container;
    container.addRoundedRect(QRectF(rect()), 9, 9);
    p.fillPath(container, NotchColor::pillFill);
}

// --- Header

ScreenTimeHeader::ScreenTimeHeader(ScreenTimeModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_previous = new ChevronButton(QStringLiteral("chevron.left"), this);
    m_title = new ElidingLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(NotchFont::system(14));
    m_title->setContentsMargins(6, 0, 6, 0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextColor(m_title, ScreenTimeColor::secondaryText);
    m_next = new ChevronButton(QStringLiteral("chevron.right"), this);
    m_picker = new TabPicker([this] { return m_model.view(); }, [this](ScreenTimeTab tab) { m_model.setTab(tab); }, this);
    row->addWidget(m_previous);
    row->addWidget(m_title, 1);
    row->addWidget(m_next);
    row->addSpacing(8);
    row->addWidget(m_picker);

    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_model.step(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_model.step(+1); });
    connect(&m_model, &ScreenTimeModel::changed, this, &ScreenTimeHeader::refresh);
    refresh();
}

void ScreenTimeHeader::refresh()
{
    const bool week = m_model.view() == ScreenTimeTab::week;
    m_previous->setEnabled(m_model.canGoBack());
    m_previous->setAccessibleName(week ? QStringLiteral("Previous week") : QStringLiteral("Previous day"));
    m_next->setEnabled(!m_model.atPresent());
    m_next->setAccessibleName(week ? QStringLiteral("Next week") : QStringLiteral("Next day"));
    // The title is a formatted date, and the first one loads the locale's calendar data (some
    // megabytes): while the header is off screen (the notch closed) it waits.
    static_cast<ElidingLabel *>(m_title)->setTextWhenNeeded(
        [this] { return m_model.scopeTitle(m_model.scope(), m_model.columns()); });
    m_picker->refresh();
}

QLabel *ScreenTimeHeader::title() const
{
    static_cast<ElidingLabel *>(m_title)->makeText();
    return m_title;
}

// --- Headline

ScreenTimeHeadline::ScreenTimeHeadline(ScreenTimeModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(2);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(NotchFont::system(12));
    setTextColor(m_label, ScreenTimeColor::secondaryText);
    m_figure = new HeadlineFigure(this);
    column->addWidget(m_label);
    column->addWidget(m_figure);
    connect(&m_model, &ScreenTimeModel::changed, this, &ScreenTimeHeadline::refresh);
    refresh();
}

void ScreenTimeHeadline::refresh()
{
    const Scope scope = m_model.scope();
    const bool transition = m_scope && *m_scope != scope;
    m_scope = scope;
    if (const auto *session = std::get_if<ScopeSession>(&scope)) {
        m_label->setText(QStringLiteral("Uninterrupted"));
        m_figure->setFigure(ScreenTime::durationText(TimeMath::secondsBetween(session->start, session->end)),
                            ScreenTimeColor::session, transition);
    } else {
        m_label->setText(QStringLiteral("Total"));
        m_figure->setFigure(ScreenTime::durationText(ScreenTime::totalSeconds(m_model.scoped())),
                            ScreenTimeColor::primaryText, transition);
    }
}

// --- Figure

HeadlineFigure::HeadlineFigure(QWidget *parent)
    : QWidget(parent)
    , m_font(NotchFont::system(36, QFont::Light))
    , m_color(ScreenTimeColor::primaryText)
    , m_progress(new ViewAnimator(this, {1.0}))
{
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    connect(m_progress, &ViewAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

double HeadlineFigure::progress() const
{
    return std::clamp(m_progress->value(0), 0.0, 1.0);
}

void HeadlineFigure::setFigure(const QString &text, const QColor &color, bool transition)
{
    if (text == m_text && color == m_color)
        return;
    if (transition && m_progress->motionFor(HeadlineFigure::transition, ReducedMotion::keep)) {
        m_from = m_text;
        m_fromColor = m_color;
        m_progress->setValue({0.0});
        m_progress->animateTo({1.0}, HeadlineFigure::transition, ReducedMotion::keep);
    } else {
        m_progress->setValue({1.0});
    }
    const bool wider = text.size() != m_text.size();
    m_text = text;
    m_color = color;
    if (wider)
        updateGeometry();
    update();
}

QSize HeadlineFigure::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    return QSize(qCeil(TabularText::width(m_font, m_text)) + 2, qCeil(fm.height()));
}

void HeadlineFigure::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF fm(m_font);
    const qreal baseline = fm.ascent();
    const double t = progress();
    if (t >= 1) {
        p.setPen(m_color);
        TabularText::draw(p, m_font, QPointF(0, baseline), m_text);
        return;
    }
    p.setPen(ViewMotion::mix(m_fromColor, m_color, t));
    // The characters that stand where they stood stay; from the first that differs on, the old
    // ones leave upward and the new ones come up from below (in place under reduced motion).
    const qreal rise = ViewMotion::reduceMotion(this) ? 0 : fm.height() * 0.5;
    qreal oldX = 0;
    qreal newX = 0;
    const qsizetype n = std::max(m_from.size(), m_text.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString was = i < m_from.size() ? QString(m_from[i]) : QString();
        const QString is = i < m_text.size() ? QString(m_text[i]) : QString();
        if (was == is && oldX == newX) {
            p.setOpacity(1);
            TabularText::draw(p, m_font, QPointF(newX, baseline), is);
        } else {
            if (!was.isEmpty()) {
                p.setOpacity(1 - t);
                TabularText::draw(p, m_font, QPointF(oldX, baseline - rise * t), was);
            }
            if (!is.isEmpty()) {
                p.setOpacity(t);
                TabularText::draw(p, m_font, QPointF(newX, baseline + rise * (1 - t)), is);
            }
        }
        oldX += TabularText::width(m_font, was);
        newX += TabularText::width(m_font, is);
    }
}
