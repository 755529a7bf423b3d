// The smallest Qt Widgets program with a window like the closed notch: one black, frameless
// 200 × 32 dock at the top centre of the primary display. app_benchmark.sh measures it beside
// the application to tell what Qt itself costs from what the application adds.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.winId(); // the type is written onto the native window, so it must exist
    window.setAttribute(Qt::WA_X11NetWmWindowTypeDock); // the window manager places it as the notch
    window.setPalette(QPalette(Qt::black));
    window.setAutoFillBackground(true);
    const QRect screen = QApplication::primaryScreen()->geometry();
    window.setGeometry(screen.x() + (screen.width() - 200) / 2, screen.y(), 200, 32);
    window.show();
    return QApplication::exec();
}
