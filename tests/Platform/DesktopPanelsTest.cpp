#include "Platform/DesktopPanels.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<DesktopPanelCommand>)

class DesktopPanelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void command_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<std::optional<DesktopPanelCommand>>("expected");
        const auto cmd = [](const char *program, QStringList args) {
            return std::optional(DesktopPanelCommand{QStringLiteral("/usr/bin/") + QLatin1String(program), args});
        };
        const int sound = int(DesktopPanel::sound), access = int(DesktopPanel::accessibility);
        QTest::newRow("GNOME sound") << sound << "ubuntu:GNOME" << QStringList{"gnome-control-center", "pavucontrol"}
                                     << cmd("gnome-control-center", {"sound"});
        QTest::newRow("KDE first on KDE") << sound << "KDE" << QStringList{"gnome-control-center", "systemsettings5"}
                                          << cmd("systemsettings5", {"kcm_pulseaudio"});
        QTest::newRow("no desktop: the mixer") << sound << "" << QStringList{"pavucontrol"}
                                               << cmd("pavucontrol", {"--tab=4"});
        QTest::newRow("accessibility on Xfce") << access << "XFCE" << QStringList{"xfce4-accessibility-settings"}
                                               << cmd("xfce4-accessibility-settings", {});
        QTest::newRow("the mixer is no accessibility panel") << access << "XFCE" << QStringList{"pavucontrol"}
                                                             << std::optional<DesktopPanelCommand>();
        QTest::newRow("nothing installed") << sound << "GNOME" << QStringList{} << std::optional<DesktopPanelCommand>();
    }
    void command()
    {
        QFETCH(int, panel);
        QFETCH(QString, desktop);
        QFETCH(QStringList, installed);
        QFETCH(std::optional<DesktopPanelCommand>, expected);
        const auto find = [&](const QString &name) {
            return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        QCOMPARE(desktopPanelCommand(DesktopPanel(panel), desktop, find), expected);
    }
};

QTEST_GUILESS_MAIN(DesktopPanelsTest)
#include "DesktopPanelsTest.moc"
