#include "ui/ApplicationStyle.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>

#include <array>
#include <cstddef>
#include <utility>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

QImage readPng(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// One of Fusion's arrow icons, made of Qt's own 16, 32 and 128 pixel images. A size is served as Qt's
// pixmap icon serves it: from the smallest image at least as large (by area), else the largest, scaled
// and shaded for the mode by Qt itself. An image above 16 pixels is read only when a size that needs it
// is asked for, which the calendar's buttons never do at a scale of 1.
class ArrowIconEngine final : public QIconEngine
{
public:
    ArrowIconEngine(QString path, const QImage& small) : m_path(std::move(path))
    {
        m_sizes[0].addPixmap(QPixmap::fromImage(small));
    }

    QIconEngine* clone() const override { return new ArrowIconEngine(*this); }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return imageFor(size).pixmap(size, 1.0, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixmap(size, mode, state).size();
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (mode != QIcon::Normal || state != QIcon::Off)
            return {};
        return {QSize(16, 16), QSize(32, 32), QSize(128, 128)};
    }

private:
    static constexpr std::array<int, 3> Sides{16, 32, 128};

    // The first image at least as large as the size, else the largest; one that cannot be read gives way
    // to the largest smaller one.
    const QIcon& imageFor(const QSize& size)
    {
        const qint64 area = qint64(size.width()) * size.height();
        std::size_t wanted = 0;
        while (wanted + 1 < Sides.size() && area > qint64(Sides[wanted]) * Sides[wanted])
            ++wanted;
        for (std::size_t i = wanted; i > 0; --i) {
            if (readSide(i))
                return m_sizes[i];
        }
        return m_sizes[0];
    }

    bool readSide(std::size_t i)
    {
        if (m_sizes[i].isNull() && !m_unreadable[i]) {
            const QImage image = readPng(m_path.arg(Sides[i]));
            if (image.size() == QSize(Sides[i], Sides[i]))
                m_sizes[i].addPixmap(QPixmap::fromImage(image));
            else
                m_unreadable[i] = true;
        }
        return !m_sizes[i].isNull();
    }

    QString m_path; // the side still to fill in
    std::array<QIcon, 3> m_sizes;
    std::array<bool, 3> m_unreadable{};
};

// QCalendarWidget asks for SP_ArrowLeft and SP_ArrowRight as it is made. Fusion reads Qt's 16, 32 and 128
// pixel images for each through the generic image reader, which first loads every image format plugin
// to ask whether it reads PNG, and decodes all three. Here the PNG reader alone reads them, each one
// only when it is needed, into one icon for each arrow.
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
        const QString path = u":/qt-project.org/styles/commonstyle/images/%1-%2.png"_s.arg(direction);
        const QImage small = readPng(path.arg(16));
        if (small.size() != QSize(16, 16))
            return QIcon();
        return QIcon(new ArrowIconEngine(path, small));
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
