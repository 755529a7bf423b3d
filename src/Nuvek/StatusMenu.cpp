#include "Nuvek/StatusMenu.h"

#include "Nuvek/Updater.h"

#include <QAction>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <cmath>

Q_LOGGING_CATEGORY(lcStatusItem, "app.nuvek.status")

UpdateDotMetrics updateDotMetrics(qreal capHeight)
{
    // std::lround rounds halves away from zero.
    return UpdateDotMetrics{int(std::lround(capHeight * 0.7)), int(std::lround(capHeight * 0.55))};
}

QImage updateDotLineImage(const QFont &menuFont, const QColor &color, qreal devicePixelRatio)
{
    const UpdateDotMetrics m = updateDotMetrics(QFontMetricsF(menuFont).capHeight());
    const QSize size(m.diameter + m.gap, m.diameter);
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, m.diameter, m.diameter));
    return image;
}

StatusMenu::StatusMenu(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_menu(std::make_unique<QMenu>())
{
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusMenu::rebuild);
}

StatusMenu::~StatusMenu() = default;

void StatusMenu::setUpdater(Updater *updater)
{
    if (m_updater)
        disconnect(m_updater, nullptr, this, nullptr);
    m_updater = updater;
    if (!updater)
        return;
    connect(updater, &Updater::updateFound, this, [this](const QString &version, bool showsItself) {
        setNewVersion(showsItself ? std::nullopt : std::optional<QString>(version));
    });
    connect(updater, &Updater::userAttended, this, [this] { setNewVersion(std::nullopt); });
    connect(updater, &Updater::sessionFinished, this, [this] { setNewVersion(std::nullopt); });
}

void StatusMenu::setNewVersion(std::optional<QString> version)
{
    m_newVersion = std::move(version);
    // Emitted after every report, so the dot follows each answer even when nothing changed.
    Q_EMIT newVersionChanged();
}

void StatusMenu::installUpdate()
{
    if (m_updater)
        m_updater->checkForUpdates();
}

void StatusMenu::rebuild()
{
    QMenu &menu = *m_menu;
    menu.clear();
    menu.addAction(tr("Settings\u2026"), this, [this] {
        if (m_actions.showSettings)
            m_actions.showSettings();
    });
    menu.addAction(tr("Send Feedback\u2026"), this, [this] {
        if (m_actions.showFeedback)
            m_actions.showFeedback();
    });
    menu.addSeparator();
    if (m_newVersion) {
        const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        const QPixmap dot = QPixmap::fromImage(updateDotLineImage(menu.font(), updateDotColor, dpr));
        QIcon icon;
        // The line is disabled, but its dot keeps its colour.
        icon.addPixmap(dot, QIcon::Normal);
        icon.addPixmap(dot, QIcon::Disabled);
        QAction *line = menu.addAction(icon, tr("Version %1 is available").arg(*m_newVersion));
        line->setEnabled(false);
        menu.addAction(tr("Install Update\u2026"), this, &StatusMenu::installUpdate);
        menu.addSeparator();
    }
    QAction *quit = menu.addAction(tr("Quit Nuvek"), this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

StatusItem::StatusItem(StatusMenu &menu, QObject *parent)
    : QObject(parent)
    , m_menu(menu)
    , m_tray(std::make_unique<QSystemTrayIcon>(icon(false)))
{
    m_tray->setToolTip(QStringLiteral("Nuvek"));
    m_tray->setContextMenu(menu.menu());
    // A click opens the menu as on a menu bar; trays open the context menu on the right
    // button by themselves.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            QMenu *statusMenu = m_menu.menu();
            const QRect geometry = m_tray->geometry();
            statusMenu->popup(geometry.isValid() ? geometry.bottomLeft() : QCursor::pos());
        }
    });
    connect(&menu, &StatusMenu::newVersionChanged, this,
            [this] { setDotVisible(m_menu.newVersion().has_value()); });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcStatusItem) << "No system tray yet; the status icon shows when one appears. Settings are "
                                "reachable through the application's Settings action.";
    m_tray->show();
}

StatusItem::~StatusItem() = default;

void StatusItem::setDotVisible(bool visible)
{
    if (visible == m_dotVisible)
        return;
    m_dotVisible = visible;
    m_tray->setIcon(icon(visible));
}

QIcon StatusItem::icon(bool withDot)
{
    QIcon result;
    for (const QString &file : {QStringLiteral(":/icons/MenuBarIcon.png"), QStringLiteral(":/icons/MenuBarIcon@2x.png")}) {
        // Read as the PNG it is: a reader left to detect the format loads and asks every image
        // plugin (GIF, ICO, JPEG with libjpeg) first.
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        QPixmap pixmap = QPixmap::fromImage(reader.read());
        if (pixmap.isNull())
            continue;
        if (withDot) {
            // A 6 × 6 dot, 7 from the right edge and 2 from the top of the 22-point image (the
            // painter works in the pixmap's device-independent pixels).
            const qreal scale = pixmap.width() / pixmap.devicePixelRatio() / 22.0;
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(updateDotColor);
            painter.drawEllipse(QRectF((22 - 7) * scale, 2 * scale, 6 * scale, 6 * scale));
        }
        result.addPixmap(pixmap);
    }
    // Without the dot the image is a single-colour mask that trays may recolour for their theme.
    result.setIsMask(!withDot);
    return result;
}
