/*
 * Checks that what the screens draw stays readable. The contrast arithmetic is tried on known
 * values first, then on the listed colour pairs of the real QML theme in both palettes, and at the
 * end the theme has to follow the display settings while loaded. Colours and sizes are read from
 * the theme by property name. The settings are one object for the whole process, so each loaded
 * theme sets them before it is read.
 */
#include "app/components/Contrast.h"
#include "app/components/DisplaySettings.h"

#include <QColor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <memory>

namespace {

/// The theme as the screens see it, for the normal or the high-contrast palette.
struct LoadedTheme
{
    // Sets both the scale and the palette, so nothing an earlier test left in the shared settings
    // shows through.
    explicit LoadedTheme(bool highContrast)
    {
        DisplaySettings::instance().setPreferences({1.0, highContrast});
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The theme is taken as a value in QML, so a small holder object with one property hands
        // it over to C++.
        component.setData("import QtQuick\nimport Kestrava.Help\nQtObject { property var theme: "
                          "Theme }",
                          QUrl());
        holder.reset(component.create());
        // When the QML does not load, `theme` stays null and the errors go to the test's output.
        // Tests check `theme` before they ask for a colour.
        if (holder)
            theme = holder->property("theme").value<QObject *>();
        else
            qWarning() << component.errors();
    }
    // Needs a loaded theme. A name the theme does not have gives an invalid colour instead of an
    // error, and themePairs relies on that to catch a misspelt name.
    QColor color(const char *name) const { return theme->property(name).value<QColor>(); }

    // Declared before the holder, so that it is destroyed after it: an object must not outlive the
    // engine it was created in. `theme` only points to the object and does not own it.
    QQmlEngine engine;
    std::unique_ptr<QObject> holder;
    QObject *theme = nullptr;
};

} // namespace

class ThemeContrastTest : public QObject
{
    Q_OBJECT

private slots:
    void ratio_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("expected");

        // The ratio is (lighter + 0.05) / (darker + 0.05) of the two luminances, so white on black
        // gives 1.05 / 0.05 = 21, the largest possible, and equal colours give 1.
        QTest::newRow("black on white") << QColor("#000000") << QColor("#ffffff") << 21.0;
        QTest::newRow("order does not matter") << QColor("#ffffff") << QColor("#000000") << 21.0;
        QTest::newRow("same colour") << QColor("#777777") << QColor("#777777") << 1.0;
        // The grey that just passes for body text on white.
        QTest::newRow("grey on white") << QColor("#767676") << QColor("#ffffff") << 4.54;
        // Just under the 4.5 that WCAG asks of body text, so this orange and the grey above lie on
        // either side of the limit.
        QTest::newRow("orange on white") << QColor("#d84315") << QColor("#ffffff") << 4.44;
        // Half-transparent black over white is seen as a mid grey, not as black.
        QTest::newRow("translucent text")
            << QColor::fromRgbF(0, 0, 0, 0.5) << QColor("#ffffff") << 3.98;
        // Fully transparent black over white is seen as white, so text and background are the same
        // and the ratio is 1.
        QTest::newRow("invisible text") << QColor::fromRgbF(0, 0, 0, 0) << QColor("#ffffff") << 1.0;
    }
    void ratio()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(double, expected);
        // The tolerance is tight enough to notice rounding. Half-transparent black over white is
        // 0.5 in each channel, a luminance of about 0.214, which gives 1.05 / 0.264 = 3.98.
        // Rounded to 127 or 128 of 255 it would give 4.00 or 3.95, and the row would fail.
        QVERIFY2(qAbs(Contrast::ratio(text, background) - expected) < 0.01,
                 qPrintable(QString::number(Contrast::ratio(text, background))));
    }

    // Every text (and, at 3:1, every icon and the focus ring) the screens draw on each
    // background it is drawn on, in both palettes. A translucent background (the cashier's own
    // bubble) is seen over the page.
    void themePairs_data()
    {
        QTest::addColumn<bool>("highContrast");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("background");
        QTest::addColumn<double>("minimum");

        // Holds names of theme properties, not colours, because the same name stands for another
        // colour in the other palette.
        struct Pair
        {
            const char *text;
            const char *background;
            double minimum;
        };
        const double body = Contrast::bodyMinimum;
        const double large = Contrast::largeMinimum;
        // The limit belongs to the pair, not to the colour: `accent` has to reach the body limit
        // on `background` but only the large one on `mineFill`. A new use of a colour on another
        // background needs a line of its own here, or it goes unchecked.
        const Pair pairs[] = {
            {"text", "background", body},
            {"text", "surface", body},
            {"text", "neutral", body},
            {"text", "panel", body},
            {"text", "composerFill", body},
            {"text", "mineFill", body},
            {"secondaryText", "background", body},
            {"secondaryText", "surface", body},
            {"secondaryText", "neutral", body},
            {"secondaryText", "panel", body},
            {"secondaryText", "mineFill", body},
            {"mutedInk", "neutral", body},
            {"ink", "background", body},
            {"ink", "panel", body},
            {"versionGrey", "panel", body},
            {"accentInk", "accent", body},
            {"accentInk", "accentPressed", body},
            {"noticeInk", "toast", body},
            {"noticeInk", "secondary", body},
            {"accent", "background", body},
            {"accent", "surface", body},
            {"accent", "errorContainer", body},
            {"error", "background", body},
            {"error", "surface", body},
            {"error", "mineFill", body},
            {"errorContainerInk", "errorContainer", body},
            {"link", "neutral", body},
            {"link", "mineFill", body},
            {"warning", "background", body},
            {"placeholder", "composerFill", body},
            {"resolved", "background", body},
            {"viewerInk", "viewerBackground", body},
            {"viewerFaint", "viewerBackground", body},
            {"faintIcon", "background", large},
            {"iconInk", "background", large},
            {"iconInk", "neutral", large},
            {"accent", "mineFill", large},
            {"focusRing", "background", large},
            {"focusRing", "panel", large},
            {"focusRing", "neutral", large},
        };
        // The 40 pairs in two palettes make 80 rows, and each row's name tells the palette and
        // both colours, so a failure can be read without the data.
        for (const bool highContrast : {false, true})
            for (const Pair &pair : pairs)
                QTest::addRow("%s %s on %s", highContrast ? "high contrast" : "normal", pair.text,
                              pair.background)
                    << highContrast << QByteArray(pair.text) << QByteArray(pair.background)
                    << pair.minimum;
    }
    void themePairs()
    {
        QFETCH(bool, highContrast);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, background);
        QFETCH(double, minimum);

        LoadedTheme theme(highContrast);
        QVERIFY(theme.theme);
        const QColor page = theme.color("background");
        const QColor fg = theme.color(text.constData());
        QColor bg = theme.color(background.constData());
        QVERIFY2(fg.isValid() && bg.isValid(), "a colour the theme does not have");
        // An opaque background comes out of this unchanged. Only the background is laid over the
        // page here, since Contrast::ratio itself deals with text that is translucent.
        bg = Contrast::composite(bg, page);
        const double ratio = Contrast::ratio(fg, bg);
        QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2: %3:1, needs %4:1")
                                                  .arg(fg.name(QColor::HexArgb), bg.name())
                                                  .arg(ratio, 0, 'f', 2)
                                                  .arg(minimum)));
    }

    // The two palettes are really two: a switch that changed nothing would pass the pairs above.
    void highContrastChangesThePalette()
    {
        LoadedTheme theme(false);
        QVERIFY(theme.theme);
        QCOMPARE(theme.color("background"), QColor("#ffffff"));
        // The settings change after the theme was loaded, and the same theme object is read again:
        // the palette has to switch while the app runs, not just at start.
        DisplaySettings::instance().setPreferences({1.0, true});
        QCOMPARE(theme.color("background"), QColor("#000000"));
        QCOMPARE(theme.color("text"), QColor("#ffffff"));
        QCOMPARE(theme.theme->property("highContrast").toBool(), true);
    }

    void textSizesFollowTheScale()
    {
        LoadedTheme theme(false);
        QVERIFY(theme.theme);
        QCOMPARE(theme.theme->property("bodySize").toInt(), 14);
        // Doubling the scale takes the body size from 14 to 28. The small label's 24 likewise
        // stands for 12 at the normal scale.
        DisplaySettings::instance().setPreferences({2.0, false});
        QCOMPARE(theme.theme->property("bodySize").toInt(), 28);
        QCOMPARE(theme.theme->property("smallLabelSize").toInt(), 24);
    }
};

QTEST_MAIN(ThemeContrastTest)
#include "tst_theme_contrast.moc"
