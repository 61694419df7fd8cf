// Icons that read their SVG file when first drawn must draw as Qt's own SVG icons do, in
// every size, mode and pixel ratio the windows ask for.
#include "ui/svg_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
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

} // namespace
