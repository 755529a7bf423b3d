#include "OnboardingFeature/ReadyPage.h"

#include "DesignSystem/NotchShape.h"
#include "DesignSystem/Tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int previewSpacing = 20;

QWidget *make(const WingFactory &factory, QWidget *parent)
{
    QWidget *w = factory ? factory() : nullptr;
    if (!w)
        return nullptr;
    const bool hiddenByItself = w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden();
    w->setParent(parent);
    // setParent hides a widget; keep a wing's own choice to be hidden.
    w->setVisible(!hiddenByItself);
    return w;
}

QSize wantedSize(const QWidget *w)
{
    if (!w || w->isHidden())
        return {0, 0};
    return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}
} // namespace

WingPreview::WingPreview(const WingPair &wings, QWidget *parent)
    : QWidget(parent)
    , m_leadingPlace(new QWidget(this))
    , m_trailingPlace(new QWidget(this))
{
    setFixedSize(previewSize);
    setAttribute(Qt::WA_TranslucentBackground);
    m_leading = make(wings.leading, m_leadingPlace);
    m_trailing = make(wings.trailing, m_trailingPlace);
    // A wing's own size requests reach the preview through its place.
    for (QWidget *place : {m_leadingPlace, m_trailingPlace})
        place->installEventFilter(this);
    placeWings();
}

bool WingPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && (watched == m_leadingPlace || watched == m_trailingPlace))
        placeWings();
    return QWidget::eventFilter(watched, event);
}

void WingPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeWings();
}

void WingPreview::placeWings()
{
    const int room = width() - 2 * wingInset - minimumGap;
    QSize lead = wantedSize(m_leading);
    QSize trail = wantedSize(m_trailing);
    int lw = std::max(0, lead.width());
    int tw = std::max(0, trail.width());
    if (lw + tw > room) {
        const int half = room / 2;
        if (lw <= half)
            tw = room - lw;
        else if (tw <= half)
            lw = room - tw;
        else
            lw = tw = half;
    }
    const int lh = std::min(lead.height(), height());
    const int th = std::min(trail.height(), height());
    m_leadingPlace->setGeometry(wingInset, (height() - lh) / 2, lw, lh);
    m_trailingPlace->setGeometry(width() - wingInset - tw, (height() - th) / 2, tw, th);
    // A wing that cannot be as small as its place keeps its outer edge in view: the leading wing
    // its left, the trailing wing its right.
    if (m_leading)
        m_leading->setGeometry(0, 0, lw, lh);
    if (m_trailing) {
        m_trailing->setGeometry(0, 0, tw, th);
        m_trailing->move(tw - m_trailing->width(), 0);
    }
}

void WingPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const NotchShape shape{0, bottomRadius};
    p.fillPath(shape.path(QRectF(rect())), NotchColor::background);
    // Inset by half the line, so the whole edge lies inside the widget, which clips.
    p.setPen(QPen(NotchColorDetail::whiteAt(0.15), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape.path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

ReadyPage::ReadyPage(const QList<WingPair> &wings, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 24, 0, 32);
    column->setSpacing(20);

    auto *title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    title->setText(QStringLiteral("Click the notch to open it"));
    title->setFont(NotchFont::system(22, QFont::DemiBold));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, NotchColor::primary);
    title->setPalette(pal);
    column->addWidget(title, 0, Qt::AlignHCenter);

    if (!wings.isEmpty()) {
        m_row = new QWidget(this);
        m_row->setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(m_row);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(previewSpacing);
        for (const WingPair &pair : wings) {
            auto *preview = new WingPreview(pair, m_row);
            row->addWidget(preview, 0, Qt::AlignVCenter);
            m_previews.append(preview);
        }
        m_row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        column->addWidget(m_row, 0, Qt::AlignHCenter);
    }

    outer->addStretch(1);
    outer->addLayout(column);
    outer->addStretch(1);
}
