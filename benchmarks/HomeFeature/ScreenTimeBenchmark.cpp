// The screen-time card under a year of heavy use (200,000 intervals in a store file on disk):
//   - opening the card on the present week: a new card (empty caches), its layout and its
//     first frame painted, which reads the week's days from the store;
//   - a pointer move over the chart that changes the hovered column: the event, the new scope,
//     the scoped intervals and application rows, and the repaint of the whole card.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/benchmarks/HomeFeature/ScreenTimeBenchmark
#include "YearOfUse.h"

#include "DesignSystem/DateSkeleton.h"
#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/Tokens.h"
#include "HomeFeature/ScreenTimeChart.h"
#include "HomeFeature/ScreenTimeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

namespace {

struct Figures
{
    QList<double> ms;
    void add(qint64 ns) { ms.append(double(ns) / 1e6); }
    void print(const char *name) const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-44s n=%-5lld median %.3f ms  p95 %.3f ms  max %.3f ms\n", name, qlonglong(sorted.size()),
                    sorted[sorted.size() / 2], sorted[qsizetype(double(sorted.size()) * 0.95)], sorted.last());
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", qgetenv("TZ").isEmpty() ? QByteArray("Europe/Berlin") : qgetenv("TZ"));
    QApplication app(argc, argv);
    const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(15, 40), Qt::LocalTime).toUTC();
    QElapsedTimer fillTime;
    fillTime.start();
    YearOfUse year(now);
    std::printf("store: %d intervals in %s (%.1f s to fill)\n", year.count, qPrintable(LocalStore::storeFilePath()),
                double(fillTime.elapsed()) / 1000);
    const QLocale locale(QLocale::English, QLocale::UnitedStates);

    {
        // What the process has made before any card opens: the fonts (the notch draws text from
        // launch on). Timed apart, as is the first use of the locale's date formats.
        QElapsedTimer t;
        t.start();
        QPixmap warm(10, 10);
        QPainter p(&warm);
        p.setFont(NotchFont::system(13));
        p.drawText(0, 10, QStringLiteral("0"));
        p.end();
        std::printf("%-44s %.3f ms\n", "first text drawn in process (fonts)", double(t.nsecsElapsed()) / 1e6);
        t.restart();
        DateSkeleton::format(now.date(), QStringLiteral("MMMMd"), locale);
        std::printf("%-44s %.3f ms\n", "first date format of a skeleton (ICU)", double(t.nsecsElapsed()) / 1e6);
    }

    // Opening the card on the present week.
    Figures open;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer t;
        t.start();
        QWidget root;
        NotchEnvironment::setIsExpanded(&root, true);
        auto *section = new ScreenTimeSection(*year.source, locale, &root);
        section->card()->model().show(ScreenTimeTab::week, now);
        section->setGeometry(0, 0, 740, ScreenTimeSection::height);
        root.resize(740, ScreenTimeSection::height);
        const QPixmap frame = root.grab();
        const qint64 ns = t.nsecsElapsed();
        if (i == 0)
            std::printf("%-44s %.3f ms (ICU formatters and fonts made on first use)\n", "open card on week, first in process",
                        double(ns) / 1e6);
        else
            open.add(ns);
    }
    open.print("open card on week (new card, first frame)");

    // Pointer moves over the chart, each to another column with time.
    for (ScreenTimeTab tab : allScreenTimeTabs) {
        QWidget root;
        NotchEnvironment::setIsExpanded(&root, true);
        auto *section = new ScreenTimeSection(*year.source, locale, &root);
        section->card()->model().show(tab, now);
        section->setGeometry(0, 0, 740, ScreenTimeSection::height);
        root.resize(740, ScreenTimeSection::height);
        root.show();
        QApplication::processEvents();
        ScreenTimeChart *chart = section->card()->chart();
        const QList<int> columns = tab == ScreenTimeTab::week ? QList<int>{0, 1, 2, 3} : QList<int>{9, 10, 11, 14};
        Figures handle, paint;
        for (int i = 0; i < 400; ++i) {
            const QPointF p = chart->columnRect(columns[i % columns.size()]).center();
            QMouseEvent move(QEvent::MouseMove, p, chart->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QElapsedTimer t;
            t.start();
            QApplication::sendEvent(chart, &move);
            const qint64 handled = t.nsecsElapsed();
            root.repaint();
            handle.add(handled);
            paint.add(t.nsecsElapsed());
        }
        const QByteArray name = rawValue(tab).toLatin1();
        handle.print(("pointer move, " + name + ": event and new scope").constData());
        paint.print(("pointer move, " + name + ": with the card repainted").constData());
    }
    return 0;
}
