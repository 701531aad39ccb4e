/*
 * Runs platform::displayPreferences() against chosen environment values and checks the text scale
 * and contrast flag it returns. A table supplies two raw byte strings and the two expected results
 * per row. Qt Test calls the test function once for each row, and both variables are put in place
 * before the preferences are read.
 */
#include "platform/DisplayPreferences.h"

#include <QTest>

// On Linux the two settings are ours: the text size in percent and the high-contrast switch.
class DisplayPreferencesTest : public QObject
{
    Q_OBJECT

private slots:
    void fromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("scale");
        QTest::addColumn<QByteArray>("contrast");
        QTest::addColumn<double>("textScale");
        QTest::addColumn<bool>("highContrast");

        QTest::newRow("nothing set") << QByteArray() << QByteArray() << 1.0 << false;
        QTest::newRow("200 %") << QByteArray("200") << QByteArray() << 2.0 << false;
        QTest::newRow("125 %") << QByteArray("125") << QByteArray() << 1.25 << false;
        // Percentages below 100 do not shrink the text: 50 gives 1.0, not 0.5.
        QTest::newRow("smaller than normal") << QByteArray("50") << QByteArray() << 1.0 << false;
        // The scale has a ceiling of 2.25, so 400 does not become 4.0.
        QTest::newRow("larger than followed") << QByteArray("400") << QByteArray() << 2.25 << false;
        QTest::newRow("not a number") << QByteArray("большой") << QByteArray() << 1.0 << false;
        QTest::newRow("high contrast") << QByteArray() << QByteArray("1") << 1.0 << true;
        QTest::newRow("high contrast off") << QByteArray() << QByteArray("0") << 1.0 << false;
        QTest::newRow("both") << QByteArray("175") << QByteArray("1") << 1.75 << true;
    }
    void fromTheEnvironment()
    {
        QFETCH(QByteArray, scale);
        QFETCH(QByteArray, contrast);
        QFETCH(double, textScale);
        QFETCH(bool, highContrast);

        // A default-constructed QByteArray is null and means an unset variable. Clearing it
        // matters, since the environment outlives a row and would otherwise carry the previous
        // value over.
        if (scale.isNull())
            qunsetenv("KESTRAVA_TEXT_SCALE");
        else
            qputenv("KESTRAVA_TEXT_SCALE", scale);
        if (contrast.isNull())
            qunsetenv("KESTRAVA_HIGH_CONTRAST");
        else
            qputenv("KESTRAVA_HIGH_CONTRAST", contrast);

        const platform::DisplayPreferences read = platform::displayPreferences();
        QCOMPARE(read.textScale, textScale);
        QCOMPARE(read.highContrast, highContrast);
    }
};

QTEST_APPLESS_MAIN(DisplayPreferencesTest)
#include "tst_displaypreferences.moc"
