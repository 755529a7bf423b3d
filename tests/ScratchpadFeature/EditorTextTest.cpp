#include <QTest>
class EditorTextTest : public QObject { Q_OBJECT };
QTEST_MAIN(EditorTextTest)
#include "EditorTextTest.moc"
