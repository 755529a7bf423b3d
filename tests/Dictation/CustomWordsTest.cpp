#include "Dictation/CustomWords.h"

#include <QTest>

using Words = QList<DictationWord>;

class CustomWordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void apply_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Words>("words");
        QTest::addColumn<QString>("expected");
        const Words json{{"jason", "JSON"}};
        QTest::newRow("whole word, any case") << "Jason said jason" << json << "JSON said JSON";
        QTest::newRow("not inside a word") << "jasons and my_jason" << json << "jasons and my_jason";
        QTest::newRow("not after a digit or accent") << "2jason éjason" << json << "2jason éjason";
        QTest::newRow("next to punctuation") << "(jason), jason." << json << "(JSON), JSON.";
        QTest::newRow("dots are literal") << "see e.g. this" << Words{{"e.g.", "for example"}} << "see for example this";
        QTest::newRow("dots match only dots") << "see eXgY this" << Words{{"e.g.", "for example"}} << "see eXgY this";
        QTest::newRow("pattern text is literal") << "a.*b and axxb" << Words{{"a.*b", "X"}} << "X and axxb";
        QTest::newRow("unbalanced bracket is literal") << "use [x now" << Words{{"[x", "y"}} << "use y now";
        QTest::newRow("dollar in written is literal") << "the price" << Words{{"price", "$0 cost"}} << "the $0 cost";
        QTest::newRow("backslash in written is literal") << "a path" << Words{{"path", "\\1\\\\"}} << "a \\1\\\\";
        QTest::newRow("heard trimmed, written kept") << "hi bob" << Words{{" \tbob\t ", " Bob "}} << "hi  Bob ";
        QTest::newRow("blank heard changes nothing") << "a   b" << Words{{"   ", "x"}} << "a   b";
        QTest::newRow("empty heard changes nothing") << "ab" << Words{{"", "x"}} << "ab";
        QTest::newRow("later words see earlier output") << "a" << Words{{"a", "b"}, {"b", "c"}} << "c";
        QTest::newRow("earlier words do not see later ones") << "b" << Words{{"a", "b"}, {"b", "c"}} << "c";
        QTest::newRow("multi-word heard") << "new york, NEW  york" << Words{{"new york", "New York"}}
                                          << "New York, NEW  york";
        QTest::newRow("no words") << "same" << Words{} << "same";
    }
    void apply()
    {
        QFETCH(QString, text);
        QFETCH(Words, words);
        QFETCH(QString, expected);
        QCOMPARE(applyCustomWords(text, words), expected);
    }

    void boost()
    {
        const Words words{{"a", " \tKubernetes\t"}, {"b", "   "}, {"c", ""}, {"d", "Qt  6"}};
        QCOMPARE(boostWords(words), (QStringList{"Kubernetes", "Qt  6"}));
    }
};

QTEST_GUILESS_MAIN(CustomWordsTest)
#include "CustomWordsTest.moc"
