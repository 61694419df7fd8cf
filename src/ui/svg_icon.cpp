#include "ui/svg_icon.h"

#include "ui/prepared_svg.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace
{

// Stands for QIcon(path) and makes it at the first question that needs the file. Sizes
// prepared at build time come from their raster, as Qt's SVG icon engine would draw them: the
// raster in the normal mode, the style's version of it in the others.
class LazySvgIconEngine : public QIconEngine
{
public:
    explicit LazySvgIconEngine(const QString &path) : m_path(path) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize pixels = rect.size() * painter->device()->devicePixelRatio();
        if (raster(pixels).isNull())
            icon().paint(painter, rect, Qt::AlignCenter, mode, state);
        else
            painter->drawPixmap(rect, pixmap(pixels, mode, state));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap &drawn = raster(size);
        auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
        if (drawn.isNull() || (mode != QIcon::Normal && !application))
            return icon().pixmap(size, 1.0, mode, state);
        if (mode == QIcon::Normal)
            return drawn;
        QStyleOption option(0);
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return raster(size).isNull() ? icon().actualSize(size, mode, state) : size;
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Asked by every button that sizes itself; answering must not read the file.
    bool isNull() override { return m_path.isEmpty(); }
    QString key() const override { return QStringLiteral("LazySvgIconEngine"); }
    QIconEngine *clone() const override { return new LazySvgIconEngine(*this); }

private:
    LazySvgIconEngine(const LazySvgIconEngine &other) = default;

    QIcon &icon()
    {
        if (m_icon.isNull())
            m_icon = QIcon(m_path);
        return m_icon;
    }
    // The raster prepared for size in pixels, read once; null when there is none.
    const QPixmap &raster(const QSize &size)
    {
        const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
        auto it = m_rasters.find(key);
        if (it == m_rasters.end())
            it = m_rasters.insert(key, QPixmap::fromImage(preparedRaster(m_path, size)));
        return *it;
    }

    QString m_path;
    QIcon m_icon;
    QHash<quint64, QPixmap> m_rasters;
};

} // namespace

QIcon svgIcon(const QString &path)
{
    return QIcon(new LazySvgIconEngine(path));
}
