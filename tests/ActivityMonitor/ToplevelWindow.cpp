// A client of the Wayland tests: one toplevel window with the given application id, or with
// --dialog a window and a dialog of it (the dialog has the focus). Prints "shown" once the
// compositor shows it, then runs until it is killed.
//   ToplevelWindow <app-id> [--dialog]
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <cstdio>

namespace {
class Window final : public QRasterWindow
{
public:
    explicit Window(bool tells)
        : m_told(!tells)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !std::exchange(m_told, true)) {
            std::printf("shown\n");
            std::fflush(stdout);
        }
    }

private:
    bool m_told;
};
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    // Qt's Wayland platform names the toplevel after the desktop file name.
    QGuiApplication::setDesktopFileName(args.at(1));
    const bool withDialog = args.contains(QStringLiteral("--dialog"));
    Window main(!withDialog);
    main.resize(200, 150);
    Window dialog(withDialog);
    if (withDialog) {
        main.show();
        dialog.setTransientParent(&main);
        dialog.resize(120, 80);
        QTimer::singleShot(200, &dialog, [&dialog] { dialog.show(); });
    } else {
        main.show();
    }
    return app.exec();
}
