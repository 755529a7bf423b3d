#include "DesignSystem/ClockText.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "Platform/DefaultsStore.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(Motion)

class TokensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pageBounceReadings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("bounce");
        QTest::newRow("absent") << QVariant() << 0.15;
        QTest::newRow("0") << QVariant(qint64(0)) << 0.0;
        QTest::newRow("1") << QVariant(qint64(1)) << 0.15;
        QTest::newRow("2") << QVariant(qint64(2)) << 0.25;
        QTest::newRow("5 clamps") << QVariant(qint64(5)) << 0.25;
        QTest::newRow("-3 clamps") << QVariant(qint64(-3)) << 0.0;
        QTest::newRow("2.0 is whole") << QVariant(2.0) << 0.25;
        QTest::newRow("1.5 is not an integer") << QVariant(1.5) << 0.15;
        QTest::newRow("text") << QVariant(QStringLiteral("2")) << 0.15;
        QTest::newRow("bool") << QVariant(true) << 0.15;
        QTest::newRow("huge real") << QVariant(1e300) << 0.25;
    }
    void pageBounceReadings()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, bounce);
        // Through the defaults store, as the application reads it.
        DefaultsStore defaults{QString()};
        if (stored.isValid())
            defaults.setValue(QString::fromLatin1(NotchMotion::pageBounceKey), stored);
        QCOMPARE(MotionSettings::readPageBounce(defaults), bounce);
    }

    void pageBounceIsFixedOnceRead()
    {
        DefaultsStore defaults{QString()};
        defaults.setValue(QStringLiteral("ui.pageBounce"), qint64(2));
        MotionSettings settings(MotionSettings::readPageBounce(defaults));
        defaults.setValue(QStringLiteral("ui.pageBounce"), qint64(0));
        QCOMPARE(settings.pageBounce(), 0.25);
        QCOMPARE(settings.page(0).damping, NotchMotion::page(0, 0.25).damping);
    }

    void springParameters_data()
    {
        QTest::addColumn<Motion>("motion");
        QTest::addColumn<double>("stiffness");
        QTest::addColumn<double>("damping");
        const auto k = [](double response) { return std::pow(2 * M_PI / response, 2); };
        const auto c = [](double response, double fraction) { return 4 * M_PI * fraction / response; };
        QTest::newRow("expand") << NotchMotion::expand << k(0.45) << c(0.45, 0.63);
        QTest::newRow("collapse") << NotchMotion::collapse << k(0.42) << c(0.42, 1.0);
        QTest::newRow("hover") << NotchMotion::hover << k(0.32) << c(0.32, 0.5);
        QTest::newRow("unhover") << NotchMotion::unhover << k(0.36) << c(0.36, 0.9);
        QTest::newRow("press") << NotchMotion::press << k(0.29) << c(0.29, 0.7);
        QTest::newRow("wingSwapOut") << NotchMotion::wingSwapOut << k(0.3) << c(0.3, 1.0);
        QTest::newRow("wingSwapIn") << NotchMotion::wingSwapIn << k(0.5) << c(0.5, 1.0);
        QTest::newRow("alertIn") << NotchMotion::alertIn << k(0.38) << c(0.38, 0.76);
        QTest::newRow("alertOut") << NotchMotion::alertOut << k(0.42) << c(0.42, 1.0);
        QTest::newRow("standard") << NotchMotion::standard << k(0.45) << c(0.45, 1.0);
        // The page spring in mass-stiffness-damping form: 194.955 and 27.925 / 23.736 / 20.944.
        QTest::newRow("page bounce 0") << NotchMotion::page(0, 0.0) << 194.955 << 27.925;
        QTest::newRow("page bounce 0.15") << NotchMotion::page(0, 0.15) << 194.955 << 23.736;
        QTest::newRow("page bounce 0.25") << NotchMotion::page(0, 0.25) << 194.955 << 20.944;
    }
    void springParameters()
    {
        QFETCH(Motion, motion);
        QFETCH(double, stiffness);
        QFETCH(double, damping);
        QVERIFY(motion.isSpring());
        QVERIFY2(std::abs(motion.stiffness - stiffness) < 5e-4, qPrintable(QString::number(motion.stiffness, 'f', 6)));
        QVERIFY2(std::abs(motion.damping - damping) < 5e-4, qPrintable(QString::number(motion.damping, 'f', 6)));
    }

    void curvesAndVelocity()
    {
        QVERIFY(!NotchMotion::reduced.isSpring());
        QCOMPARE(NotchMotion::reduced.duration, 0.2);
        QCOMPARE(NotchMotion::fade.duration, NotchMotion::fadeDuration);
        QCOMPARE(NotchMotion::fadeDuration, 0.18);
        QCOMPARE(NotchMotion::page(3.5, 0.15).initialVelocity, 3.5);
        QCOMPARE(NotchMotion::reduced.withInitialVelocity(2), NotchMotion::reduced);
    }

    void reduceMotionFromDesktop_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("reduce"); // -1 none, 0 false, 1 true
        QTest::newRow("animations on") << QByteArray("true\n") << 0;
        QTest::newRow("animations off") << QByteArray("false\n") << 1;
        QTest::newRow("garbage") << QByteArray("No such schema") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void reduceMotionFromDesktop()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, reduce);
        const auto got = MotionSettings::reduceMotionFromGsettings(output);
        QCOMPARE(got.has_value() ? int(*got) : -1, reduce);
    }

    // The desktop's answer arrives in the background through the gsettings tool.
    void readsTheDesktopSetting()
    {
        QTemporaryDir bin;
        QFile tool(bin.filePath(QStringLiteral("gsettings")));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n[ \"$3\" = enable-animations ] && echo false\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        MotionSettings settings;
        QSignalSpy changed(&settings, &MotionSettings::reduceMotionChanged);
        settings.readDesktopSetting();
        qputenv("PATH", path);
        QVERIFY(!settings.reduceMotion());
        QTRY_VERIFY(settings.reduceMotion());
        QCOMPARE(changed.count(), 1);
    }

    void tokenValues()
    {
        // Equal values are still separate members.
        QCOMPARE(NotchRadius::hoveredBottom, 10.0);
        QCOMPARE(NotchRadius::field, 10.0);
        QCOMPARE(NotchSpacing::lg, NotchRadius::card);
        QCOMPARE(NotchSpacing::sm, NotchRadius::closedBottom);
        QCOMPARE(NotchColor::background, QColor(Qt::black));
        QCOMPARE(NotchColor::primary, QColor(Qt::white));
        QCOMPARE(NotchColor::secondary, QColor::fromRgbF(1, 1, 1, 0.6f));
        QCOMPARE(NotchColor::track, QColor::fromRgbF(1, 1, 1, 0.14f));
        QCOMPARE(NotchColor::cardFill, QColor::fromRgbF(1, 1, 1, 0.08f));
        QCOMPARE(NotchColor::cardBorder, QColor::fromRgbF(1, 1, 1, 0.06f));
        QCOMPARE(NotchColor::pillFill, QColor::fromRgbF(1, 1, 1, 0.1f));
        QCOMPARE(NotchColor::accent.toRgb().name(), QStringLiteral("#ff9f0a"));
    }

    void fontsAreInter()
    {
        const QFont title = NotchFont::title();
        QCOMPARE(QFontInfo(title).family(), QStringLiteral("Inter"));
        QCOMPARE(title.pixelSize(), 13);
        QCOMPARE(title.weight(), QFont::DemiBold);
        QCOMPARE(QFontInfo(NotchFont::body()).family(), QStringLiteral("Inter"));
        QCOMPARE(NotchFont::body().weight(), QFont::Normal);
        QCOMPARE(NotchFont::style(TextStyle::callout).pixelSize(), 12);
    }

    // A wrong code point in the table would draw an empty box.
    void everySymbolHasAGlyph()
    {
        const QRawFont raw = QRawFont::fromFont(Symbols::font(16));
        QVERIFY2(raw.isValid() && raw.familyName() == QLatin1String(Symbols::family), qPrintable(raw.familyName()));
        const QStringList names = Symbols::names();
        QVERIFY(names.size() > 20);
        for (const QString &name : names) {
            const auto cp = Symbols::codepoint(name);
            QVERIFY(cp);
            QVERIFY2(raw.supportsCharacter(*cp), qPrintable(name));
        }
        QVERIFY(!Symbols::codepoint(QStringLiteral("no.such.symbol")));
        QVERIFY(!Symbols::codepoint(QString()));
        QCOMPARE(*Symbols::codepoint(QStringLiteral("calendar")), char32_t(0xe935));
    }

    void clockText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "00:00";
        QTest::newRow("0.2 rounds up") << 0.2 << "00:01";
        QTest::newRow("59") << 59.0 << "00:59";
        QTest::newRow("59.01") << 59.01 << "01:00";
        QTest::newRow("3599") << 3599.0 << "59:59";
        QTest::newRow("3599.5") << 3599.5 << "1:00:00";
        QTest::newRow("3600") << 3600.0 << "1:00:00";
        QTest::newRow("36000") << 36000.0 << "10:00:00";
        QTest::newRow("25 h 61 s, no wrap") << 90061.0 << "25:01:01";
        QTest::newRow("negative") << -5.0 << "00:00";
        QTest::newRow("not a number") << std::nan("") << "00:00";
        QTest::newRow("beyond 64 bits") << 1e30 << "2562047788015215:30:07";
    }
    void clockText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(::clockText(seconds), text);
    }
};

QTEST_MAIN(TokensTest)
#include "TokensTest.moc"
