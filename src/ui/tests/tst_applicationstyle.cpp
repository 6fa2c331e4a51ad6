/*
 * Checks that the application's style draws arrow icons exactly as Qt's own Fusion style does,
 * whatever style lies beneath. The tests build a fresh Fusion as reference, ask both styles for
 * the same standard icon and compare the pixels. One test puts a temporary icon theme in place
 * first, so that both sides look their arrows up in it. The last one installs the style on the
 * running application, which stays changed afterwards, and looks at a real calendar widget.
 */
#include "ui/ApplicationStyle.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Gives a new Fusion instance that the caller owns. Callers use it as a temporary: the icon
// returned by standardIcon is a value and stays usable after the style is gone at the end of the
// statement.
std::unique_ptr<QStyle> fusion()
{
    return std::unique_ptr<QStyle>(QStyleFactory::create(u"Fusion"_s));
}

// What a caller can see of an icon: its sizes, and its pixels at every size, scale, mode and state.
void compareIcons(const QIcon& actual, const QIcon& expected)
{
    // QCOMPARE returns from this helper alone, so a mismatch is recorded while the calling test
    // goes on to its next statement.
    QCOMPARE(actual.isNull(), expected.isNull());
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    for (const QIcon::Mode mode : modes) {
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            QCOMPARE(actual.availableSizes(mode, state), expected.availableSizes(mode, state));
            // Besides the usual squares there are odd, flat and very narrow sizes, where rounding
            // and centring would show a difference.
            const QSize sizes[] = {{8, 8},   {16, 16},   {20, 20},   {24, 24}, {32, 32}, {33, 33}, {48, 48},
                                   {64, 64}, {128, 128}, {200, 200}, {64, 8},  {40, 20}, {16, 17}, {1, 300}};
            for (const QSize& size : sizes) {
                QCOMPARE(actual.actualSize(size, mode, state), expected.actualSize(size, mode, state));
                for (const qreal ratio : {1.0, 2.0}) {
                    const QPixmap a = actual.pixmap(size, ratio, mode, state);
                    const QPixmap e = expected.pixmap(size, ratio, mode, state);
                    // The ratio is compared separately because equal pixels alone do not prove
                    // that both pixmaps would be shown at the same logical size.
                    QCOMPARE(a.devicePixelRatio(), e.devicePixelRatio());
                    QCOMPARE(a.toImage(), e.toImage());

                    // The image is allocated in device pixels but painted in logical ones: 40x20
                    // at ratio 2 makes 80x40 pixels, and the 40x20 rectangle below still covers it
                    // all.
                    QImage paintedA(size * ratio, QImage::Format_ARGB32_Premultiplied);
                    paintedA.setDevicePixelRatio(ratio);
                    paintedA.fill(Qt::transparent);
                    QImage paintedE = paintedA;
                    // The painter ends with each pass of the loop, so both images are finished
                    // before they are compared.
                    for (auto [icon, image] : {std::pair{&actual, &paintedA}, std::pair{&expected, &paintedE}}) {
                        QPainter painter(image);
                        icon->paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode, state);
                    }
                    QCOMPARE(paintedA, paintedE);
                }
            }
        }
    }
}

} // namespace

class TestApplicationStyle : public QObject
{
    Q_OBJECT

private slots:
    void arrows_sameAsFusion_data()
    {
        QTest::addColumn<QStyle::StandardPixmap>("icon");
        QTest::newRow("left") << QStyle::SP_ArrowLeft;
        QTest::newRow("right") << QStyle::SP_ArrowRight;
        QTest::newRow("up, from Fusion itself") << QStyle::SP_ArrowUp;
    }
    void arrows_sameAsFusion()
    {
        QFETCH(QStyle::StandardPixmap, icon);
        const std::unique_ptr<QStyle> style(ui::makeApplicationStyle(QStyleFactory::create(u"Fusion"_s)));
        const QIcon expected = fusion()->standardIcon(icon);
        compareIcons(style->standardIcon(icon), expected);
        // Asked again, the same pixels.
        compareIcons(style->standardIcon(icon), expected);
    }

    // A desktop icon theme with its own arrows: Fusion takes those, and so does the application's style.
    void arrows_fromTheIconTheme()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString theme = dir.filePath(u"test-theme"_s);
        // The folder has to exist before the index and the picture can be written into it.
        QVERIFY(QDir().mkpath(theme + u"/16x16/actions"_s));
        QFile index(theme + u"/index.theme"_s);
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=test-theme\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nType=Fixed\n");
        index.close();
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        // The theme has a left arrow and no right one, so the comparison below covers both an icon
        // the theme supplies and one it lacks.
        QVERIFY(red.save(theme + u"/16x16/actions/go-previous.png"_s));

        // Search paths and theme name are application-wide, so the old values are kept here and
        // put back at the end for the tests that follow.
        const QStringList paths = QIcon::themeSearchPaths();
        const QString name = QIcon::themeName();
        QIcon::setThemeSearchPaths({dir.path()});
        QIcon::setThemeName(u"test-theme"_s);
        const std::unique_ptr<QStyle> style(ui::makeApplicationStyle(QStyleFactory::create(u"Fusion"_s)));
        const QIcon left = style->standardIcon(QStyle::SP_ArrowLeft);
        const QIcon right = style->standardIcon(QStyle::SP_ArrowRight);
        const QIcon fusionLeft = fusion()->standardIcon(QStyle::SP_ArrowLeft);
        const QIcon fusionRight = fusion()->standardIcon(QStyle::SP_ArrowRight);
        // Proves that the theme is really in use: the centre pixel of the reference is the red
        // just saved. Without this check the comparisons below would also hold if both styles
        // ignored the theme.
        QCOMPARE(fusionLeft.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
        QCOMPARE(left.pixmap(16).toImage(), fusionLeft.pixmap(16).toImage());
        QCOMPARE(right.pixmap(16).toImage(), fusionRight.pixmap(16).toImage());
        QIcon::setThemeName(name);
        QIcon::setThemeSearchPaths(paths);
    }

    // Installed, it keeps the style Qt chose and its palette, and the calendar's buttons show the arrows.
    void install_keepsStyleAndPalette()
    {
        // Name and palette have to be read before the installation, which replaces the style they
        // are compared with.
        const QString name = QApplication::style()->name();
        const QPalette palette = QApplication::palette();
        ui::installApplicationStyle();
        ui::installApplicationStyle(); // once is enough: not wrapped twice
        auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(proxy);
        QCOMPARE(proxy->baseStyle()->name(), name);
        // A second wrapping would leave another proxy as the base style.
        QVERIFY(!qobject_cast<QProxyStyle*>(proxy->baseStyle()));
        QCOMPARE(QApplication::palette(), palette);

        QCalendarWidget calendar;
        // The calendar is created after the installation, so its buttons take their icons from the
        // new style. Qt gives the previous-month button this object name.
        auto* previous = calendar.findChild<QToolButton*>(u"qt_calendar_prevmonth"_s);
        QVERIFY(previous);
        const QIcon expected = fusion()->standardIcon(QStyle::SP_ArrowLeft);
        QCOMPARE(previous->icon().pixmap(previous->iconSize()).toImage(),
                 expected.pixmap(previous->iconSize()).toImage());
    }
};

QTEST_MAIN(TestApplicationStyle)
#include "tst_applicationstyle.moc"
