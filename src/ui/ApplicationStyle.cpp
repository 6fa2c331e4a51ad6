#include "ui/ApplicationStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// QCalendarWidget asks for SP_ArrowLeft and SP_ArrowRight as it is made. Fusion gives Qt's own 16, 32 and
// 128 pixel images, each read through a generic image reader that first loads every image format plugin
// to ask whether it reads PNG: a tenth of the start-up's dynamic loading. Here the same three images are
// read by the PNG reader alone, into an icon of the same pixmaps, once.
class ApplicationStyle final : public QProxyStyle
{
public:
    explicit ApplicationStyle(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        if ((icon == SP_ArrowLeft || icon == SP_ArrowRight) && fusionImagesApply(icon)) {
            QIcon& arrow = icon == SP_ArrowLeft ? m_left : m_right;
            if (arrow.isNull())
                arrow = readArrow(icon == SP_ArrowLeft ? "left"_L1 : "right"_L1);
            if (!arrow.isNull())
                return arrow;
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }

private:
    // Fusion takes the arrows from the desktop's icon theme when it has them, else from Qt's images.
    bool fusionImagesApply(StandardPixmap icon) const
    {
        if (baseStyle()->name().compare("fusion"_L1, Qt::CaseInsensitive) != 0)
            return false;
        if (!QGuiApplication::desktopSettingsAware() || QIcon::themeName().isEmpty())
            return true;
        return QIcon::fromTheme(icon == SP_ArrowLeft ? u"go-previous"_s : u"go-next"_s).isNull();
    }

    static QIcon readArrow(QLatin1StringView direction)
    {
        QIcon arrow;
        for (const int side : {16, 32, 128}) {
            QImageReader reader(u":/qt-project.org/styles/commonstyle/images/%1-%2.png"_s.arg(direction).arg(side),
                                "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (image.size() != QSize(side, side))
                return QIcon();
            arrow.addPixmap(QPixmap::fromImage(image));
        }
        return arrow;
    }

    mutable QIcon m_left;
    mutable QIcon m_right;
};

} // namespace

QStyle* makeApplicationStyle(QStyle* base)
{
    return new ApplicationStyle(base);
}

void installApplicationStyle()
{
    // A style sheet (-stylesheet) wraps the style and matches some rules on Fusion's class: left as it is.
    if (!qApp->styleSheet().isEmpty() || dynamic_cast<ApplicationStyle*>(QApplication::style()))
        return;
    if (QStyle* base = QStyleFactory::create(QApplication::style()->name()))
        QApplication::setStyle(makeApplicationStyle(base));
}

} // namespace ui
