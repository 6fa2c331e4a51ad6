/*
 * Builds Tahoma fonts, first registering Wine's font files with the application when the family is
 * not installed.
 */
#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace ui {

namespace {

const QString Tahoma = QStringLiteral("Tahoma");

bool loadTahoma()
{
    if (QFontDatabase::families().contains(Tahoma, Qt::CaseInsensitive))
        return true;
    // Debian's fonts-wine ships these outside fontconfig's paths.
    const QString dir = QStringLiteral("/usr/share/wine/fonts/");
    const int regular = QFontDatabase::addApplicationFont(dir + QStringLiteral("tahoma.ttf"));
    QFontDatabase::addApplicationFont(dir + QStringLiteral("tahomabd.ttf"));
    // Only the regular face decides; a bold file that fails to load still leaves true.
    return regular >= 0 && QFontDatabase::applicationFontFamilies(regular).contains(Tahoma, Qt::CaseInsensitive);
}

} // namespace

bool tahomaAvailable()
{
    // Runs once, so a failure is remembered too.
    static const bool available = loadTahoma();
    return available;
}

QFont tahomaFont(int pixelHeight, bool bold)
{
    // Called for its loading; if that fails, the sans-serif hint below guides Qt's substitute.
    tahomaAvailable();
    QFont font(Tahoma);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace ui
