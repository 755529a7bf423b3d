#include "NotchShell/SectionBar.h"

#include "DesignSystem/IconButton.h"
#include "NotchShell/NotchController.h"

#include <QEvent>

SectionBar::SectionBar(NotchController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
}

void SectionBar::sync()
{
    if (!m_accessoryBuilt) {
        m_accessoryBuilt = true;
        if (m_controller.content().barAccessory)
            if (QWidget *w = m_controller.content().barAccessory()) {
                const bool hidden = hiddenByItself(w);
                w->setParent(this);
                w->setVisible(!hidden);
                m_accessory = w;
            }
    }
    const auto visible = m_controller.visibleSections();
    QStringList ids;
    for (const NotchSectionItem *s : visible)
        ids.append(s->id);
    if (ids != m_ids) {
        // Buttons are identified by their section's id: keep the ones that stay.
        QHash<QString, IconButton *> kept;
        for (const NotchSectionItem *s : visible) {
            if (kept.contains(s->id))
                continue; // a duplicate id shows once
            IconButton *b = m_buttons.take(s->id);
            const QString id = s->id;
            if (!b) {
                b = new IconButton(s->systemImage, s->title, false,
                                   [this, id] { m_controller.selectAnimated(id, true); }, this);
                b->setObjectName(QStringLiteral("section-") + id);
            }
            b->setProperty("trailing", s->isTrailing);
            b->show();
            kept.insert(id, b);
        }
        qDeleteAll(m_buttons);
        m_buttons = kept;
        m_ids = ids;
    }
    const NotchSectionItem *current = m_controller.currentSection();
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
        it.value()->setSelected(current && current->id == it.key());
    place();
}

void SectionBar::resizeEvent(QResizeEvent *)
{
    place();
}

void SectionBar::place()
{
    const bool beside = m_controller.style() == ScreenStyle::realNotch || m_controller.style() == ScreenStyle::fakeNotch;
    const int top = beside ? 0 : 8;
    const int rowHeight = height() - top;
    const int leastGap = beside ? int(m_controller.closedSize().width()) : 0;
    auto centreY = [&](int h) { return top + (rowHeight - h) / 2; };

    QList<IconButton *> leading, trailing;
    QStringList seen;
    for (const QString &id : m_ids) {
        if (seen.contains(id))
            continue;
        seen.append(id);
        IconButton *b = m_buttons.value(id);
        (b->property("trailing").toBool() ? trailing : leading).append(b);
    }
    int x = groupMargin;
    for (IconButton *b : leading) {
        const QSize s = b->sizeHint();
        b->setGeometry(x, centreY(s.height()), s.width(), s.height());
        x += s.width() + spacing;
    }
    if (!leading.isEmpty())
        x -= spacing;
    if (m_accessory && !m_accessory->isHidden()) {
        x += accessoryMargin;
        const QSize s = m_accessory->sizeHint();
        m_accessory->setGeometry(x, centreY(s.height()), s.width(), s.height());
        x += s.width();
    }
    int trailingWidth = 0;
    for (IconButton *b : trailing)
        trailingWidth += b->sizeHint().width() + spacing;
    if (!trailing.isEmpty())
        trailingWidth -= spacing;
    int tx = std::max(width() - groupMargin - trailingWidth, x + leastGap);
    for (IconButton *b : trailing) {
        const QSize s = b->sizeHint();
        b->setGeometry(tx, centreY(s.height()), s.width(), s.height());
        tx += s.width() + spacing;
    }
}
