// The status icon in a real system tray: tint2 on a private X display (with-tray.sh) embeds it,
// and a click opens the status menu with its items.
#include "Nuvek/StatusMenu.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <xcb/xcb.h>

class TrayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void iconSitsInTheTray();
    void clickOpensTheMenu_data();
    void clickOpensTheMenu();
    void cleanupTestCase();

private:
    QWidget *iconWindow() const;
    static QString windowClass(xcb_connection_t *connection, xcb_window_t window);

    std::unique_ptr<StatusMenu> m_menu;
    std::unique_ptr<StatusItem> m_item;
    int m_settings = 0;
};

QString TrayTest::windowClass(xcb_connection_t *connection, xcb_window_t window)
{
    const auto cookie = xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return QString::fromLatin1(value).replace(QLatin1Char('\0'), QLatin1Char(' ')).trimmed();
}

QWidget *TrayTest::iconWindow() const
{
    // Qt's X11 tray icon is a small top-level widget of its own that the tray embeds.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return w;
    return nullptr;
}

void TrayTest::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on X11 through with-tray.sh");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    m_menu = std::make_unique<StatusMenu>(StatusMenu::Actions{.showSettings = [this] { ++m_settings; }, .showFeedback = {}, .quit = {}});
    m_item = std::make_unique<StatusItem>(*m_menu);
}

void TrayTest::iconSitsInTheTray()
{
    QTRY_VERIFY_WITH_TIMEOUT(iconWindow() && iconWindow()->isVisible(), 10000);
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11);
    xcb_connection_t *connection = x11->connection();
    const auto icon = xcb_window_t(iconWindow()->winId());

    // The tray reparented the icon's window into its own: its parent chain reaches tint2's
    // panel, not straight the root window.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            xcb_window_t window = icon;
            for (int depth = 0; depth < 8; ++depth) {
                xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
                if (!tree)
                    return false;
                const xcb_window_t parent = tree->parent;
                const xcb_window_t root = tree->root;
                free(tree);
                if (parent == root || parent == XCB_WINDOW_NONE)
                    return false;
                const QString cls = windowClass(connection, parent);
                if (cls.contains(QLatin1String("tint2")))
                    return true;
                window = parent;
            }
            return false;
        }(),
        10000);

    // It takes its place in the panel (240 wide at the top right of the screen) at the tray's size.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect panel(screen.right() - 240, 0, 241, 32);
    QTRY_VERIFY_WITH_TIMEOUT(panel.contains(m_item->trayIcon()->geometry()), 10000);
    QVERIFY(m_item->trayIcon()->geometry().width() >= 16);
}

void TrayTest::clickOpensTheMenu_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left click") << 1;
    QTest::newRow("right click") << 3;
}

void TrayTest::clickOpensTheMenu()
{
    QFETCH(int, button);
    const QPoint centre = m_item->trayIcon()->geometry().center();
    // A real click through the X server, as the user's pointer gives it: the pointer rests on
    // the icon first.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())}),
             0);
    QTRY_VERIFY(iconWindow()->underMouse());
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::number(button)}), 0);
    QMenu *menu = m_menu->menu();
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("Settings\u2026"), QStringLiteral("Send Feedback\u2026"), QStringLiteral("---"),
                                 QStringLiteral("Quit Nuvek")}));
    QCOMPARE(menu->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Choosing an item runs it.
    const int before = m_settings;
    menu->actions().first()->trigger();
    menu->hide();
    QCOMPARE(m_settings, before + 1);
    QTRY_VERIFY(!menu->isVisible());
}

void TrayTest::cleanupTestCase()
{
    m_item.reset();
    m_menu.reset();
}

QTEST_MAIN(TrayTest)
#include "TrayTest.moc"
