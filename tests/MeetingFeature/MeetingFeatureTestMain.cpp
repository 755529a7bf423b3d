#include <QApplication>
#include <QTest>

#include <memory>

QObject *makeMeetingAlertTest();
QObject *makeMeetingCardTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeMeetingAlertTest, makeMeetingCardTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
