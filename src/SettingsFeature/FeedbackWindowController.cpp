#include "SettingsFeature/FeedbackWindowController.h"

#include "DesignSystem/FrontWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

FeedbackWindowController::FeedbackWindowController(FeedbackSend send, FrontWindow &front, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_front(front)
    , m_clock(clock)
{
}

FeedbackWindowController::~FeedbackWindowController() = default;

void FeedbackWindowController::show()
{
    if (!m_window || !m_window->isVisible())
        createWindow();
    m_front.bringToFront(m_window.get());
}

void FeedbackWindowController::createWindow()
{
    // The closed window goes with its form; a send it started finishes on its own.
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                      | Qt::WindowCloseButtonHint);
    m_window->setWindowTitle(QStringLiteral("Send Feedback"));
    m_window->setFixedSize(windowSize);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    const QPointer<QWidget> window(m_window.get());
    m_view = new FeedbackView(
        m_send,
        [window] {
            if (window)
                window->close();
        },
        m_clock, m_window.get());
    layout->addWidget(m_view);

    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect client(QPoint(0, 0), windowSize);
        client.moveCenter(screen->availableGeometry().center());
        m_window->setGeometry(client);
    }
}
