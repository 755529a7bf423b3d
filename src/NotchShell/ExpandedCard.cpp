#include "NotchShell/ExpandedCard.h"

#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/SpringAnimator.h"
#include "NotchShell/LayerFade.h"
#include "NotchShell/NotchController.h"
#include "NotchShell/SectionBar.h"

#include <QEvent>

#include <algorithm>

namespace {
// The ideal height of a widget at a width. As in a layout, the widget's own minimum and maximum
// bound its hint, so a page of fixed height is that high whatever its content asks for.
int idealHeight(QWidget *w, int width)
{
    if (!w || w->isHidden())
        return 0;
    const int hint = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return std::clamp(hint, w->minimumHeight(), w->maximumHeight());
}

bool reparent(QWidget *w, QWidget *parent)
{
    if (!w)
        return false;
    const bool hidden = hiddenByItself(w);
    w->setParent(parent);
    // setParent hides a widget; keep the widget's own choice (hidden = no view for now).
    w->setVisible(!hidden);
    return true;
}
} // namespace

ExpandedCard::ExpandedCard(NotchController &controller, FrameTicker &ticker, MotionSettings &motion, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_motion(motion)
    , m_ticker(ticker)
    , m_strip(std::make_unique<SpringAnimator>(ticker, std::vector<double>{0.0}))
{
    setObjectName(QStringLiteral("ExpandedCard"));
    m_band = new QWidget(this);
    m_bar = new SectionBar(controller, m_band);
    m_pageArea = new QWidget(this);
    m_pageArea->setObjectName(QStringLiteral("PageArea"));
    connect(m_strip.get(), &SpringAnimator::valueChanged, this, &ExpandedCard::placePages);

    const NotchContent &content = controller.content();
    if (content.bandTrailing) {
        QWidget *w = content.bandTrailing();
        if (reparent(w, m_band)) {
            m_bandTrailing = w;
            watch(w);
        }
    }
}

void ExpandedCard::makeFooter()
{
    // Made the first time the footer has a height (its view measures its text, which loads
    // fonts that the closed notch does not draw with), faded in from there.
    m_footerMade = true;
    const NotchContent &content = m_controller.content();
    if (!content.footer)
        return;
    auto *host = new QWidget(this);
    host->setObjectName(QStringLiteral("FooterHost"));
    QWidget *w = content.footer();
    if (!reparent(w, host)) {
        delete host;
        return;
    }
    m_footer = host;
    watch(w);
    m_footerFade = std::make_unique<LayerFade>(host, m_ticker, false);
}

ExpandedCard::~ExpandedCard()
{
    // The pages go with the card's children, after this destructor: not a layout change.
    for (const Page &page : std::as_const(m_pages))
        if (page.content)
            disconnect(page.content, &QObject::destroyed, this, nullptr);
}

bool ExpandedCard::isAnimating() const
{
    return m_strip->isAnimating() || (m_footerFade && m_footerFade->isAnimating());
}

void ExpandedCard::watch(QWidget *w)
{
    w->installEventFilter(this);
}

bool ExpandedCard::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        Q_EMIT contentLayoutChanged();
        break;
    default:
        break;
    }
    return false;
}

bool ExpandedCard::sync()
{
    const bool expanded = m_controller.phase() == NotchPhase::expanded;
    NotchEnvironment::setIsExpanded(this, expanded);
    setAttribute(Qt::WA_TransparentForMouseEvents, !expanded);

    const QStringList before = m_order;
    syncPages();

    const int w = width();
    const int band = int(m_controller.topBand());
    const qreal footerHeight = m_controller.content().footerHeight ? m_controller.content().footerHeight() : 0;
    if (!m_footerMade && footerHeight > 0)
        makeFooter();
    m_band->setGeometry(0, 0, w, band);
    layoutBand(w);

    if (m_footer) {
        if ((footerHeight > 0) != (m_lastFooterHeight > 0))
            m_footerFade->setVisible(footerHeight > 0, m_motion.reduceMotion() ? NotchMotion::reduced : NotchMotion::standard);
        m_lastFooterHeight = footerHeight;
        const int h = int(std::round(footerHeight));
        m_footer->setGeometry(0, height() - h, w, h);
        m_footer->setAttribute(Qt::WA_TransparentForMouseEvents, h <= 0);
        if (QWidget *content = m_footer->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            content->setGeometry(0, 0, w, std::max(h, idealHeight(content, w)));
    }
    const int pageTop = band;
    const int pageBottom = height() - (m_footer ? int(std::round(footerHeight)) : 0);
    m_pageArea->setGeometry(0, pageTop, w, std::max(0, pageBottom - pageTop));

    // The strip moves with the controller's strip motion, and jumps without one.
    const double target = m_controller.stripOffset();
    if (target != m_stripTarget) {
        m_stripTarget = target;
        const auto motion = m_controller.stripMotion();
        if (motion)
            m_strip->animateTo({target}, *motion);
        else
            m_strip->setValue({target});
    }
    placePages();
    return m_order != before;
}

void ExpandedCard::layoutBand(int width)
{
    const bool showBar = m_controller.visibleSections().size() >= 2;
    m_bar->setVisible(showBar);
    if (showBar) {
        m_bar->setGeometry(0, 0, width, m_band->height());
        m_bar->sync();
    }
    if (m_bandTrailing && !m_bandTrailing->isHidden()) {
        const QSize s = m_bandTrailing->sizeHint();
        m_bandTrailing->setGeometry(width - bandTrailingMargin - s.width(), (m_band->height() - s.height()) / 2,
                                    s.width(), s.height());
        m_bandTrailing->raise();
    }
}

void ExpandedCard::syncPages()
{
    const auto visible = m_controller.visibleSections();
    QStringList ids;
    for (const NotchSectionItem *s : visible)
        if (!ids.contains(s->id))
            ids.append(s->id);
    if (ids == m_order)
        return;
    // Pages of sections that stopped being visible go; new sections get their page.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        m_pageFades.remove(it.key());
        if (it->content)
            disconnect(it->content, &QObject::destroyed, this, nullptr);
        delete it->host.data();
        it = m_pages.erase(it);
    }
    for (const NotchSectionItem *s : visible) {
        if (m_pages.contains(s->id))
            continue;
        Page page;
        page.host = new QWidget(m_pageArea);
        page.host->setObjectName(QStringLiteral("page-") + s->id);
        QWidget *content = s->content ? s->content() : nullptr;
        if (reparent(content, page.host)) {
            page.content = content;
            page.ownMargins = content->contentsMargins();
            watch(content);
            // A page its feature deletes is simply gone; the notch shrinks to what is left.
            connect(content, &QObject::destroyed, this, &ExpandedCard::contentLayoutChanged);
        }
        page.host->show();
        m_pages.insert(s->id, page);
    }
    m_order = ids;
    if (auto *root = NotchPreferenceRoot::rootOf(this))
        root->scheduleRefresh();
}

void ExpandedCard::placePages()
{
    const NotchSectionItem *current = m_controller.currentSection();
    const qreal inset = std::max(0, m_controller.barCount() - 2) * insetPerIcon;
    const int insetPixels = int(std::round(inset));
    const qreal band = m_controller.topBand();
    const bool reduce = m_motion.reduceMotion();
    const bool still = m_controller.dragOffset() == 0;
    const qreal centre = m_pageArea->width() / 2.0;
    const double strip = m_strip->value(0);
    for (const NotchSectionItem *s : m_controller.visibleSections()) {
        const auto it = m_pages.constFind(s->id);
        if (it == m_pages.constEnd() || !it->host || it->host->property("placed").toBool())
            continue;
        QWidget *host = it->host;
        QWidget *content = it->content;
        host->setProperty("placed", true);
        const bool isCurrent = current && current->id == s->id;
        const qreal width = s->width();
        NotchEnvironment::setPageIsCurrent(host, isCurrent);
        NotchEnvironment::setPageInset(host, inset);
        NotchEnvironment::setTopBand(host, band);
        // A widget draws only inside its parent, so the page's widget is as wide as the card:
        // the card's margins beyond the section's own width are the widget's left and right
        // contents margins. Its layout (and its height) therefore follows the section's width,
        // and ContentInsets reaches from there into the margins.
        const int hostWidth = int(std::round(width)) + 2 * insetPixels;
        if (content) {
            const QMargins &own = it->ownMargins;
            content->setContentsMargins(own.left() + insetPixels, own.top(), own.right() + insetPixels, own.bottom());
        }
        const int h = idealHeight(content, hostWidth);
        const qreal x = reduce ? -width / 2 : m_controller.pageCenter(s->id) + strip - width / 2;
        host->setGeometry(int(std::round(centre + x)) - insetPixels, 0, hostWidth, h);
        if (content)
            content->setGeometry(0, 0, hostWidth, h);
        if (reduce) {
            auto &fade = m_pageFades[s->id];
            if (!fade)
                fade = std::make_shared<LayerFade>(host, m_ticker, isCurrent);
            fade->setVisible(isCurrent, m_controller.stripMotion());
        } else {
            m_pageFades.remove(s->id);
            host->setGraphicsEffect(nullptr);
            host->show();
        }
        host->setAttribute(Qt::WA_TransparentForMouseEvents, !(isCurrent && still));
        m_controller.setPageHeight(s->id, h);
    }
    for (const Page &page : std::as_const(m_pages))
        if (page.host)
            page.host->setProperty("placed", false);
}
