#include "MeetControl/MeetGuidePanel.h"

MeetGuidePanel::MeetGuidePanel(GuideBrowser browser, GuideStep &guide, QString extensionFolder, MeetGuide::Actions actions)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Turn on call controls"));
    auto resize = std::move(actions.resize);
    actions.resize = [this, resize](QSize s) {
        resizeKeepingTop(s);
        if (resize)
            resize(s);
    };
    m_card = new MeetGuide(browser, guide, &MeetSetup::stepText, std::move(extensionFolder), std::move(actions), this);
    m_card->move(0, 0);
    setFixedSize(m_card->size());
    setFocusProxy(m_card);
}

void MeetGuidePanel::resizeKeepingTop(QSize size)
{
    setFixedSize(size);
}

void MeetGuidePanel::placeHome(const QRect &screen)
{
    m_home = QPoint(screen.x() + (screen.width() - width()) / 2, screen.top() + 8);
    move(m_home);
}

void MeetGuidePanel::returnHome()
{
    m_dockedTo.reset();
    m_right.reset();
    move(m_home);
}

void MeetGuidePanel::dockBeside(const BrowserWindowFrame &frame, const QRect &screen)
{
    if (frame.id != m_dockedTo) {
        m_dockedTo = frame.id;
        m_right.reset();
    }
    const QRect &window = frame.frame;
    if (!m_right)
        m_right = screen.x() + screen.width() >= window.x() + window.width() + 12 + width();
    int x = *m_right ? window.x() + window.width() + 12 : window.x() - 12 - width();
    x = std::max(x, screen.left());
    const QPoint target(x, window.top());
    if (std::abs(target.x() - pos().x()) > 4 || std::abs(target.y() - pos().y()) > 4)
        move(target);
}

void MeetGuidePanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT hidden();
}
