#include "SettingsFeature/NavigationStack.h"

#include "DesignSystem/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

NavigationStack::NavigationStack(QWidget *root, QString rootTitle, QWidget *parent)
    : QWidget(parent)
    , m_bar(new QWidget(this))
    , m_back(new QPushButton(m_bar))
    , m_title(new QLabel(m_bar))
    , m_pages(new QStackedWidget(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(20, 0, 20, 6);
    bar->setSpacing(10);
    m_back->setFlat(true);
    m_back->setAutoDefault(false);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setShortcut(QKeySequence::Back);
    connect(m_back, &QPushButton::clicked, this, &NavigationStack::pop);
    bar->addWidget(m_back);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(NotchFont::system(13, QFont::DemiBold));
    bar->addWidget(m_title);
    bar->addStretch(1);
    column->addWidget(m_bar);
    column->addWidget(m_pages, 1);

    m_pages->addWidget(root);
    m_titles << std::move(rootTitle);
    updateBar();
}

void NavigationStack::push(QWidget *page, const QString &title)
{
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    m_titles << title;
    updateBar();
    Q_EMIT depthChanged(depth());
}

void NavigationStack::pop()
{
    if (depth() <= 1)
        return;
    QWidget *page = m_pages->currentWidget();
    m_pages->removeWidget(page);
    // Later: the page may hold the button whose click is being handled.
    page->hide();
    page->deleteLater();
    m_pages->setCurrentIndex(m_pages->count() - 1);
    m_titles.removeLast();
    updateBar();
    Q_EMIT depthChanged(depth());
}

int NavigationStack::depth() const
{
    return m_pages->count();
}

QWidget *NavigationStack::currentPage() const
{
    return m_pages->currentWidget();
}

void NavigationStack::updateBar()
{
    const bool pushed = depth() > 1;
    m_bar->setVisible(pushed);
    if (!pushed)
        return;
    m_back->setText(QStringLiteral("‹ ") + m_titles[m_titles.size() - 2]);
    m_title->setText(m_titles.last());
}
