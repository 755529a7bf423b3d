// Screenshots of the screen-time card with a year of use in a store file: the day view, the
// week view, a drag selection in progress and a pinned work session.
// Run: QT_QPA_PLATFORM=offscreen build/benchmarks/HomeFeature/ScreenTimeShots <folder>
#include "YearOfUse.h"

#include "DesignSystem/NotchEnvironment.h"
#include "HomeFeature/ScreenTimeChart.h"
#include "HomeFeature/ScreenTimeView.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cstdio>

namespace {

// The expanded notch's card around the page: black, with the card's rounded bottom.
class Backdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 40, 44));
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0, -30, 0, 0), 30, 30);
        p.fillPath(card, Qt::black);
    }
};

void send(QWidget *chart, QEvent::Type type, int column, Qt::MouseButtons buttons, double y = 110)
{
    auto *c = static_cast<ScreenTimeChart *>(chart);
    const QPointF p(c->columnRect(column).center().x(), y);
    QMouseEvent e(type, p, chart->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(chart, &e);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", qgetenv("TZ").isEmpty() ? QByteArray("Europe/Berlin") : qgetenv("TZ"));
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    // The offscreen platform names no icon folders; the desktop's platform themes name these.
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/local/share/icons"), QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(15, 40), Qt::LocalTime).toUTC();
    YearOfUse year(now);
    std::printf("%d intervals\n", year.count);

    const auto shoot = [&](const char *name, const std::function<void(ScreenTimeView &)> &setUp) {
        Backdrop root;
        NotchEnvironment::setIsExpanded(&root, true);
        auto *section = new ScreenTimeSection(*year.source, QLocale(QLocale::English, QLocale::UnitedStates), &root);
        section->setGeometry(0, 0, 740, ScreenTimeSection::height);
        root.resize(740, ScreenTimeSection::height);
        root.show();
        QApplication::processEvents();
        setUp(*section->card());
        QApplication::processEvents();
        const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
        root.grab().save(path);
        std::printf("%s\n", qPrintable(path));
    };

    shoot("day-view", [](ScreenTimeView &) {});
    shoot("week-view", [&](ScreenTimeView &card) { card.model().setTab(ScreenTimeTab::week); });
    shoot("day-drag-selection", [](ScreenTimeView &card) {
        QWidget *chart = card.chart();
        send(chart, QEvent::MouseButtonPress, 9, Qt::LeftButton);
        for (int c = 9; c <= 13; ++c)
            send(chart, QEvent::MouseMove, c, Qt::LeftButton);
    });
    shoot("week-drag-selection", [](ScreenTimeView &card) {
        card.model().setTab(ScreenTimeTab::week);
        QWidget *chart = card.chart();
        send(chart, QEvent::MouseButtonPress, 0, Qt::LeftButton);
        for (int c = 0; c <= 2; ++c)
            send(chart, QEvent::MouseMove, c, Qt::LeftButton);
        send(chart, QEvent::MouseButtonRelease, 2, Qt::NoButton);
    });
    shoot("day-session-pinned", [&](ScreenTimeView &card) {
        card.model().click(10, year.clock.now());
        card.model().click(10, year.clock.now());
    });
    return 0;
}
