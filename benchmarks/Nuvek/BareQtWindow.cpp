// The smallest Qt Widgets program with a window like the closed notch: one black, frameless
// 200 × 32 dock at the top centre of the primary display. app_benchmark.sh measures it beside
// the application to tell what Qt itself costs from what the application adds.
//
// With --panel the window has the notch panel's frame instead: a translucent 1000 × 460 dock
// at the top centre with the same black 200 × 32 notch painted at its top, as the application's
// panel is mapped; what the window system spends on that frame is then Qt's and the panel's, not
// the application's.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {
class Panel final : public QWidget
{
public:
    Panel()
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect((width() - 200) / 2, 0, 200, 32), Qt::black);
    }
};
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool panel = app.arguments().contains(QStringLiteral("--panel"));
    QWidget plain(nullptr, Qt::FramelessWindowHint);
    Panel framed;
    QWidget &window = panel ? static_cast<QWidget &>(framed) : plain;
    window.winId(); // the type is written onto the native window, so it must exist
    window.setAttribute(Qt::WA_X11NetWmWindowTypeDock); // the window manager places it as the notch
    if (!panel) {
        window.setPalette(QPalette(Qt::black));
        window.setAutoFillBackground(true);
    }
    const QSize size = panel ? QSize(1000, 460) : QSize(200, 32);
    const QRect screen = QApplication::primaryScreen()->geometry();
    window.setGeometry(screen.x() + (screen.width() - size.width()) / 2, screen.y(), size.width(), size.height());
    window.show();
    return QApplication::exec();
}
