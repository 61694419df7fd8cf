#include "ui/svg_icon.h"

#include <QIconEngine>
#include <QPainter>

namespace
{

// Stands for QIcon(path) and makes it at the first question that needs the file.
class LazySvgIconEngine : public QIconEngine
{
public:
    explicit LazySvgIconEngine(const QString &path) : m_path(path) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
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

    QString m_path;
    QIcon m_icon;
};

} // namespace

QIcon svgIcon(const QString &path)
{
    return QIcon(new LazySvgIconEngine(path));
}
