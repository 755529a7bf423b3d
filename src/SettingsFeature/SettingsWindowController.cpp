#include "SettingsFeature/SettingsWindowController.h"

#include "DesignSystem/FrontWindow.h"
#include "Platform/Clock.h"
#include "SettingsFeature/SettingsView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace {
constexpr QSize windowSize(680, 640);
}

SettingsWindowController::SettingsWindowController(SettingsWindowInputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_front(new FrontWindow(this))
{
    if (!m_inputs.clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_inputs.clock = m_ownClock.get();
    }
}

SettingsWindowController::~SettingsWindowController() = default;

QWidget *SettingsWindowController::window() const
{
    return m_window.get();
}

void SettingsWindowController::show(std::optional<SettingsPage> page)
{
    const bool first = !m_window;
    if (first)
        createWindow();
    if (first || page)
        setContent(page.value_or(SettingsPage::general));
    m_front->bringToFront(m_window.get());
}

void SettingsWindowController::close()
{
    if (m_window)
        m_window->close();
}

void SettingsWindowController::createWindow()
{
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                      | Qt::WindowCloseButtonHint);
    m_window->setWindowTitle(QStringLiteral("Nuvek Settings"));
    m_window->setFixedSize(windowSize);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);

    // Linux has no menu bar for these; the window takes the usual keys itself.
    auto *closeKey = new QShortcut(QKeySequence::Close, m_window.get());
    connect(closeKey, &QShortcut::activated, m_window.get(), &QWidget::close);
    auto *quitKey = new QShortcut(QKeySequence::Quit, m_window.get());
    connect(quitKey, &QShortcut::activated, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // Centred on the screen the user works on, but never with its title bar above the top.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        QRect client(QPoint(0, 0), windowSize);
        client.moveCenter(area.center());
        client.moveTop(std::max(client.top(), area.top()));
        client.moveLeft(std::max(client.left(), area.left()));
        m_window->setGeometry(client);
    }
}

void SettingsWindowController::setContent(SettingsPage page)
{
    // The old content goes at once, with any confirmation or sheet open on it.
    delete m_view;
    m_view = new SettingsView(m_inputs, *m_inputs.clock, page, m_window.get());
    m_window->layout()->addWidget(m_view);
}
