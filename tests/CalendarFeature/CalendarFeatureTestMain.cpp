#include <QApplication>
#include <QTest>
#include <QTimeZone>

#include <memory>

QObject *makeCalendarLogicTest();
QObject *makeCalendarViewsTest();
QObject *makeCalendarSectionTest();

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Berlin");
    QApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeCalendarLogicTest, makeCalendarViewsTest, makeCalendarSectionTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
