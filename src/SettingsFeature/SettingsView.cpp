#include "SettingsFeature/SettingsView.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "SettingsFeature/AboutPage.h"
#include "SettingsFeature/GeneralPage.h"
#include "SettingsFeature/SessionsPage.h"
#include "SettingsFeature/WidgetsPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int iconSide = 22;
constexpr int rowHeight = 30;

// The sidebar icon: the page's symbol in white on a rounded square of the page's colour.
QIcon pageIcon(SettingsPage page, qreal dpr)
{
    QPixmap pixmap(QSize(iconSide, iconSide) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, iconSide, iconSide);
    QPainterPath square;
    square.addRoundedRect(box, 5, 5);
    p.fillPath(square, settingsPageColor(page));
    Symbols::paint(p, box, settingsPageSymbol(page), 15, Qt::white);
    p.end();
    return QIcon(pixmap);
}

// Sidebar rows: the icon and the title, the selected row on a rounded highlight.
class SidebarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(8, 1, -8, -1);
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QPainterPath highlight;
            highlight.addRoundedRect(row, 6, 6);
            QColor fill = option.palette.color(QPalette::Highlight);
            if (!(option.state & QStyle::State_Active))
                fill.setAlphaF(0.75f);
            painter->fillPath(highlight, fill);
        }
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        const QRectF iconRect(row.left() + 6, row.center().y() - iconSide / 2.0, iconSide, iconSide);
        icon.paint(painter, iconRect.toAlignedRect());
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
        painter->setFont(option.font);
        const QRectF textRect = row.adjusted(6 + iconSide + 8, 0, -6, 0);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// The sidebar's pane: a shade apart from the detail, with a hairline on its trailing edge. The
// list on it draws no background of its own.
class SidebarPane : public QWidget
{
public:
    explicit SidebarPane(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor shade = palette().color(QPalette::WindowText);
        shade.setAlphaF(0.04f);
        p.fillRect(rect(), shade);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.1f);
        p.setPen(line);
        p.drawLine(rect().topRight(), rect().bottomRight());
    }
};

} // namespace

SettingsView::SettingsView(const SettingsWindowInputs &inputs, Clock &clock, std::optional<SettingsPage> page,
                           QWidget *parent)
    : QWidget(parent)
    , m_inputs(inputs)
    , m_clock(clock)
    , m_sidebar(new QListWidget(this))
    , m_title(new QLabel(this))
{
    setFont(NotchFont::style(TextStyle::body));

    auto *split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);

    auto *pane = new SidebarPane(this);
    pane->setFixedWidth(sidebarWidth);
    auto *paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 10, 1, 0);
    paneLayout->addWidget(m_sidebar);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setAutoFillBackground(false);
    m_sidebar->viewport()->setAutoFillBackground(false);
    m_sidebar->setItemDelegate(new SidebarDelegate(m_sidebar));
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar->setFocusPolicy(Qt::StrongFocus);
    m_sidebar->setFont(NotchFont::style(TextStyle::body));
    const qreal dpr = devicePixelRatioF();
    for (SettingsPage p : sidebarPages()) {
        auto *item = new QListWidgetItem(pageIcon(p, dpr), rawValue(p), m_sidebar);
        item->setData(Qt::UserRole, int(p));
    }
    split->addWidget(pane);

    auto *detail = new QWidget(this);
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    m_detail->setSpacing(0);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(NotchFont::system(15, QFont::DemiBold));
    m_title->setContentsMargins(30, 14, 20, 4);
    m_detail->addWidget(m_title);
    split->addWidget(detail, 1);

    m_page = page;
    for (int row = 0; row < m_sidebar->count(); ++row) {
        if (page && m_sidebar->item(row)->data(Qt::UserRole).toInt() == int(*page))
            m_sidebar->setCurrentRow(row);
    }
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &SettingsView::selectionChanged);
    showPage(m_page);
}

QList<SettingsPage> SettingsView::sidebarPages() const
{
    QList<SettingsPage> pages;
    for (SettingsPage p : allSettingsPages()) {
        if (p == SettingsPage::widgets && !m_inputs.dictation)
            continue;
        pages << p;
    }
    return pages;
}

QString SettingsView::detailTitle() const
{
    return m_title->text();
}

void SettingsView::selectionChanged()
{
    const QList<QListWidgetItem *> selected = m_sidebar->selectedItems();
    std::optional<SettingsPage> page;
    if (!selected.isEmpty())
        page = SettingsPage(selected.first()->data(Qt::UserRole).toInt());
    if (page == m_page)
        return;
    m_page = page;
    showPage(m_page);
}

void SettingsView::showPage(std::optional<SettingsPage> page)
{
    const SettingsPage shown = page.value_or(SettingsPage::general);
    m_title->setText(rawValue(shown));
    if (m_current) {
        // Deleted later: the old page may be the one whose event is being handled.
        m_detail->removeWidget(m_current);
        m_current->hide();
        m_current->deleteLater();
    }
    m_current = makePage(shown);
    m_detail->addWidget(m_current, 1);
}

QWidget *SettingsView::makePage(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general:
        return new GeneralPage({m_inputs.preferences, m_inputs.calendar, m_inputs.access, m_inputs.exportData,
                                m_inputs.deleteScreenTime, m_inputs.canSignIn},
                               m_clock, this);
    case SettingsPage::widgets:
        if (m_inputs.dictation && m_inputs.preferences)
            return new WidgetsPane(*m_inputs.preferences, *m_inputs.dictation, m_clock, this);
        return new QWidget(this);
    case SettingsPage::sessions:
        return new SessionsPage(m_inputs.preferences, m_clock, this);
    case SettingsPage::about:
        return new AboutPage({m_inputs.showTour, m_inputs.checkForUpdates, m_inputs.sendFeedback, m_inputs.openUrl},
                             this);
    }
    return new QWidget(this);
}
