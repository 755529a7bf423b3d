#include "ScratchpadFeature/ScratchDocument.h"

#include <QJsonDocument>
#include <QTest>

Q_DECLARE_METATYPE(ScratchBlock)

namespace {

// Fixtures are written with single quotes, read as double quotes.
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

QJsonValue parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json.constData());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}

class DocumentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kindsByExactRawValue()
    {
        const QStringList names{"text", "bullet", "todo", "toggle", "divider", "meeting", "heading1", "heading2", "heading3"};
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(kindToString(ScratchBlock::Kind(i)), names[i]);
            QCOMPARE(kindFromString(names[i]), std::optional(ScratchBlock::Kind(i)));
        }
        QCOMPARE(kindFromString("Bullet"), std::nullopt);
        QCOMPARE(kindFromString("heading4"), std::nullopt);
        QCOMPARE(kindFromString(""), std::nullopt);

        using K = ScratchBlock::Kind;
        QVERIFY(!hasMarker(K::text) && !hasMarker(K::meeting) && hasMarker(K::divider) && hasMarker(K::heading3));
        QVERIFY(isIndentable(K::toggle) && isIndentable(K::text) && !isIndentable(K::heading1) && !isIndentable(K::divider));
        QVERIFY(isList(K::bullet) && isList(K::todo) && !isList(K::toggle));
    }

    // The written form, member by member: optional members appear only when present.
    void writtenForm_data()
    {
        QTest::addColumn<ScratchBlock>("block");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("plain text") << ScratchBlock{ScratchBlock::Kind::text, "hi", false, {}, {}, {}}
                                    << j("{'done':false,'links':[],'text':'hi','type':'text'}");
        QTest::newRow("level and bold span")
            << ScratchBlock{ScratchBlock::Kind::bullet, "abcdef", false, {}, 2, QList<ScratchSpan>{{0, 3, ScratchTextStyle::bold}}}
            << j("{'done':false,'level':2,'links':[],'styles':[{'length':3,'location':0,'style':1}],'text':'abcdef','type':'bullet'}");
        QTest::newRow("checked todo with link")
            << ScratchBlock{ScratchBlock::Kind::todo, "see x", true, {{4, 1, QUrl("https://example.com/a?b=c")}}, {}, {}}
            << j("{'done':true,'links':[{'length':1,'location':4,'url':'https://example.com/a?b=c'}],'text':'see x','type':'todo'}");
        QTest::newRow("bold italic") << ScratchBlock{ScratchBlock::Kind::toggle, "t", true, {}, {},
                                                     QList<ScratchSpan>{{0, 1, ScratchTextStyle::bold | ScratchTextStyle::italic}}}
                                     << j("{'done':true,'links':[],'styles':[{'length':1,'location':0,'style':3}],'text':'t','type':'toggle'}");
    }
    void writtenForm()
    {
        QFETCH(ScratchBlock, block);
        QFETCH(QByteArray, json);
        QCOMPARE(compact(toJson(block)), json);
        QCOMPARE(blockFromJson(toJson(block)), std::optional(block));
    }

    void everyKindRoundTrips()
    {
        QList<ScratchBlock> blocks;
        for (int i = 0; i <= int(ScratchBlock::Kind::heading3); ++i)
            blocks.append(ScratchBlock{ScratchBlock::Kind(i), QString("block %1 \U0001F600").arg(i), i % 2 == 0, {}, i, {}});
        blocks[1].links = {{0, 5, QUrl("mailto:a@example.com")}, {8, 2, QUrl("http://x.test/%C3%A9")}};
        blocks[2].styles = QList<ScratchSpan>{{0, 2, ScratchTextStyle{255}}}; // unknown bits are kept
        QCOMPARE(blocksFromJson(toJson(blocks)), std::optional(blocks));
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<ScratchBlock>("expected");

        const ScratchBlock plain{ScratchBlock::Kind::text, "a", false, {}, {}, {}};
        QTest::newRow("minimal") << j("{'type':'text','text':'a','done':false,'links':[]}") << true << plain;
        QTest::newRow("nulls and unknown members")
            << j("{'extra':1,'type':'text','level':null,'styles':null,'text':'a','done':false,'links':[]}") << true << plain;
        QTest::newRow("deep level kept")
            << j("{'type':'bullet','text':'a','done':false,'links':[],'level':7}") << true
            << ScratchBlock{ScratchBlock::Kind::bullet, "a", false, {}, 7, {}};
        QTest::newRow("span past the end kept")
            << j("{'type':'text','text':'a','done':false,'links':[],'styles':[{'location':5,'length':9,'style':4}]}")
            << true << ScratchBlock{ScratchBlock::Kind::text, "a", false, {}, {}, QList<ScratchSpan>{{5, 9, ScratchTextStyle::underline}}};
        QTest::newRow("empty styles stay present")
            << j("{'type':'text','text':'a','done':false,'links':[],'styles':[]}") << true
            << ScratchBlock{ScratchBlock::Kind::text, "a", false, {}, {}, QList<ScratchSpan>{}};

        QTest::newRow("a raw number sign in a fragment reads as written back")
            << j("{'type':'text','text':'a','done':false,'links':[{'location':0,'length':1,'url':'https://x.test/a#b#c'}]}")
            << true << ScratchBlock{ScratchBlock::Kind::text, "a", false, {{0, 1, QUrl("https://x.test/a#b%23c")}}, {}, {}};

        QTest::newRow("unknown kind") << j("{'type':'heading4','text':'a','done':false,'links':[]}") << false << plain;
        QTest::newRow("kind in other case") << j("{'type':'Text','text':'a','done':false,'links':[]}") << false << plain;
        QTest::newRow("no links") << j("{'type':'text','text':'a','done':false}") << false << plain;
        QTest::newRow("no done") << j("{'type':'text','text':'a','links':[]}") << false << plain;
        QTest::newRow("no text") << j("{'type':'text','done':false,'links':[]}") << false << plain;
        QTest::newRow("done as number") << j("{'type':'text','text':'a','done':0,'links':[]}") << false << plain;
        QTest::newRow("level as string") << j("{'type':'text','text':'a','done':false,'links':[],'level':'1'}") << false << plain;
        QTest::newRow("fractional level") << j("{'type':'text','text':'a','done':false,'links':[],'level':1.5}") << false << plain;
        QTest::newRow("bad url") << j("{'type':'text','text':'a','done':false,'links':[{'location':0,'length':1,'url':'http://exa mple.com'}]}") << false << plain;
        QTest::newRow("empty url") << j("{'type':'text','text':'a','done':false,'links':[{'location':0,'length':1,'url':''}]}") << false << plain;
        QTest::newRow("span without style") << j("{'type':'text','text':'a','done':false,'links':[],'styles':[{'location':0,'length':1}]}") << false << plain;
    }
    void reading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(ScratchBlock, expected);
        const auto block = blockFromJson(parse(json));
        QCOMPARE(block.has_value(), readable);
        if (readable)
            QCOMPARE(*block, expected);
    }

    void oneBadBlockFailsTheDocument()
    {
        QVERIFY(blocksFromJson(parse(j("[{'type':'text','text':'a','done':false,'links':[]}]"))));
        QCOMPARE(blocksFromJson(parse(j("[{'type':'text','text':'a','done':false,'links':[]},"
                                        "{'type':'heading4','text':'b','done':false,'links':[]}]"))),
                 std::nullopt);
        QCOMPARE(blocksFromJson(parse(j("{'type':'text'}"))), std::nullopt);
    }

    void equalityTellsAbsentFromZero()
    {
        ScratchBlock a{ScratchBlock::Kind::text, "a", false, {}, {}, {}};
        ScratchBlock b = a;
        b.level = 0;
        QVERIFY(a != b);
        b = a;
        b.styles = QList<ScratchSpan>{};
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(DocumentTest)
#include "DocumentTest.moc"
