// Icons that read their SVG file when first drawn must draw as Qt's own SVG icons do, in
// every size, mode and pixel ratio the windows ask for, and so must the rasters drawn at
// build time for the sizes the main window shows at start.
#include "ui/svg_icon.h"
#include "ui/svg_raster.h"

#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace
{

const QString kIcon = QStringLiteral(":/icons/manual.svg");

class SvgIconTest : public ::testing::Test
{
protected:
    void SetUp() override { initResources(); }
};

TEST_F(SvgIconTest, Pixmaps_AsQtsOwnSvgIcon)
{
    struct Case {
        QSize size;
        double ratio;
        QIcon::Mode mode;
    };
    const Case cases[] = {
        {{24, 24}, 1.0, QIcon::Normal},
        {{16, 16}, 1.0, QIcon::Disabled},
        {{20, 20}, 2.0, QIcon::Normal},
        {{32, 24}, 1.0, QIcon::Active},
    };
    const QIcon lazy = svgIcon(kIcon);
    const QIcon own(kIcon);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " @"
                                        << c.ratio << " mode " << c.mode);
        const QPixmap got = lazy.pixmap(c.size, c.ratio, c.mode);
        const QPixmap want = own.pixmap(c.size, c.ratio, c.mode);
        ASSERT_FALSE(want.isNull());
        EXPECT_EQ(got.devicePixelRatio(), want.devicePixelRatio());
        EXPECT_EQ(got.toImage(), want.toImage());
        EXPECT_EQ(lazy.actualSize(c.size, c.mode), own.actualSize(c.size, c.mode));
    }
}

TEST_F(SvgIconTest, PaintedAndCopied_AsQtsOwnSvgIcon)
{
    auto painted = [](const QIcon &icon) {
        QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter, QRect(3, 3, 24, 24));
        return image;
    };
    QIcon lazy = svgIcon(kIcon);
    const QIcon copy = lazy;
    lazy.addPixmap(QPixmap(8, 8)); // detaches: the copy keeps its own engine
    EXPECT_FALSE(copy.isNull());
    EXPECT_EQ(painted(copy), painted(QIcon(kIcon)));
    EXPECT_TRUE(svgIcon(QString()).isNull());
}

TEST_F(SvgIconTest, EveryRaster_DrawsAsQtsOwnSvgIcon)
{
    // ":/rasters/24x24/icons/manual.rgba" stands for ":/icons/manual.svg" at 24 x 24.
    const QRegularExpression rasterName(QStringLiteral("^:/rasters/(\\d+)x(\\d+)/(.+)\\.rgba$"));
    int rasters = 0;
    QDirIterator it(QStringLiteral(":/rasters"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QRegularExpressionMatch parts = rasterName.match(it.next());
        ASSERT_TRUE(parts.hasMatch()) << it.filePath().toStdString();
        const QSize size(parts.captured(1).toInt(), parts.captured(2).toInt());
        const QString svg = QStringLiteral(":/%1.svg").arg(parts.captured(3));
        SCOPED_TRACE(svg.toStdString() + " at " + parts.captured(1).toStdString());
        ASSERT_FALSE(svgRaster(svg, size).isNull());
        const QIcon lazy = svgIcon(svg);
        const QIcon own(svg);
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            EXPECT_EQ(lazy.pixmap(size, 1.0, mode).toImage(),
                      own.pixmap(size, 1.0, mode).toImage());
            EXPECT_EQ(lazy.pixmap(size / 2, 2.0, mode).toImage(),
                      own.pixmap(size / 2, 2.0, mode).toImage());
        }
        EXPECT_EQ(lazy.actualSize(size), own.actualSize(size));
        ++rasters;
    }
    EXPECT_GT(rasters, 0) << "no raster was built into the program";
}

TEST(SvgRasterTest, NoRaster_ForOtherSizesOrFiles)
{
    initResources();
    EXPECT_TRUE(svgRaster(QStringLiteral(":/icons/manual.svg"), {23, 23}).isNull());
    EXPECT_TRUE(svgRaster(QStringLiteral(":/icons/none.svg"), {24, 24}).isNull());
    EXPECT_TRUE(svgRaster(QStringLiteral("/usr/share/icons/manual.svg"), {24, 24}).isNull());
    EXPECT_TRUE(svgRaster(QStringLiteral(":/icons/manual.svg"), {0, 0}).isNull());
}

} // namespace
