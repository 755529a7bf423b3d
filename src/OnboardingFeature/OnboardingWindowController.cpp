#include "OnboardingFeature/OnboardingWindowController.h"

#include "DesignSystem/FrontWindow.h"
#include "OnboardingFeature/AccessStep.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Places `window` with its frame centred in the available area of `screen`.
void centre(QWidget *window, QScreen *screen)
{
    if (!screen)
        return;
    // Before the window manager has framed the window, both geometries are the same.
    const QSize frame = window->size() + (window->frameGeometry().size() - window->geometry().size());
    const QRect area = screen->availableGeometry();
    window->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

QScreen *screenUnderPointer()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

// The window: its page, the first appearance that grows it, and the close that finishes.
class OnboardingWindowController::Window : public QWidget
{
public:
    Window(AccessStep *step, std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
        , m_step(step)
        , m_onClose(std::move(onClose))
    {
        step->setParent(this);
        // Fixed, so the window manager offers no resizing.
        setFixedSize(initialSize);
        centre(this, screenUnderPointer());
    }

    AccessStep *step() const { return m_step; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The page keeps its size, centred: cut at top and bottom while the window still has
        // its first, smaller size.
        m_step->move((width() - m_step->width()) / 2, (height() - m_step->height()) / 2);
    }

    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_appeared)
            return;
        m_appeared = true;
        // Grows once it is on screen, as the page asks for its full size.
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFixedSize(finalSize);
                centre(this, screen());
            },
            Qt::QueuedConnection);
    }

    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        // Only the close of an open window finishes; close() on a closed one is no close.
        if (event->isAccepted() && isVisible() && m_onClose)
            m_onClose();
    }

private:
    AccessStep *m_step;
    std::function<void()> m_onClose;
    bool m_appeared = false;
};

OnboardingWindowController::OnboardingWindowController(std::function<QList<AccessItem>()> access,
                                                       BoolBinding startAtLogin, std::function<void()> onFinish,
                                                       std::function<QString()> welcomeTitle,
                                                       Environment environment, QObject *parent)
    : QObject(parent)
    , m_access(std::move(access))
    , m_startAtLogin(std::move(startAtLogin))
    , m_onFinish(std::move(onFinish))
    , m_welcomeTitle(std::move(welcomeTitle))
    , m_environment(environment)
{
    // Every way of quitting (the tray's "Quit Nuvek", Ctrl+Q, SIGTERM) reaches the application
    // as one Quit event, during which the application closes every open window.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

OnboardingWindowController::~OnboardingWindowController()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    delete m_window.data();
}

bool OnboardingWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && !m_quitting) {
        // The windows close while the Quit event is handled. A quit that is refused leaves the
        // window open, and a later close by the user finishes again.
        m_quitting = true;
        QMetaObject::invokeMethod(this, [this] { m_quitting = false; }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

QWidget *OnboardingWindowController::window() const
{
    return m_window.data();
}

AccessStep *OnboardingWindowController::step() const
{
    return m_window ? m_window->step() : nullptr;
}

void OnboardingWindowController::show()
{
    if (m_window && m_window->isVisible()) {
        m_environment.frontWindow.bringToFront(m_window);
        return;
    }

    // The page closes its window through a weak reference: the window owns the page.
    auto window = std::make_shared<QPointer<Window>>();
    const QString title = m_welcomeTitle ? m_welcomeTitle() : QString();
    auto *step = new AccessStep(title, m_access ? m_access() : QList<AccessItem>(), m_startAtLogin,
                                [window] {
                                    if (*window)
                                        (*window)->close();
                                },
                                m_environment.clock);
    auto *made = new Window(step, [this] {
        if (m_onFinish && !m_quitting)
            m_onFinish();
    });
    *window = made;

    // The earlier window may be the one whose close is running right now.
    if (m_window)
        m_window->deleteLater();
    m_window = made;
    m_environment.frontWindow.bringToFront(made);
}
