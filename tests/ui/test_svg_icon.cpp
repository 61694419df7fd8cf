// Icons that read their SVG file when first drawn must draw as Qt's own SVG icons do, in
// every size, mode and pixel ratio the windows ask for, and what was prepared at build time
// for the main window's start must draw as its SVG file does.
#include "ui/device_picture_area.h"
#include "ui/prepared_svg.h"
#include "ui/svg_icon.h"
#include "ui/svg_picture.h"

#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

// Q_INIT_RESOURCE can't be used inside a namespace, so it is wrapped in a free function at file
// scope.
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
    // The cases cover a plain size, the disabled mode, a pixel ratio of 2, and a size that isn't
    // square.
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
        // Without this check, two null pixmaps would compare equal and the case would pass without
        // drawing anything.
        ASSERT_FALSE(want.isNull());
        EXPECT_EQ(got.devicePixelRatio(), want.devicePixelRatio());
        EXPECT_EQ(got.toImage(), want.toImage());
        EXPECT_EQ(lazy.actualSize(c.size, c.mode), own.actualSize(c.size, c.mode));
    }
}

TEST_F(SvgIconTest, PaintedAndCopied_AsQtsOwnSvgIcon)
{
    // The icon is painted into a 24 x 24 square inside a transparent 30 x 30 image, leaving a
    // 3-pixel margin on every side.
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
    // Once the original has detached, the copy must still draw like Qt's icon on its own.
    EXPECT_FALSE(copy.isNull());
    EXPECT_EQ(painted(copy), painted(QIcon(kIcon)));
    // An empty path gives a null icon.
    EXPECT_TRUE(svgIcon(QString()).isNull());
}

// What was prepared at build time: ":/prepared/24x24/icons/manual.rgba" stands for
// ":/icons/manual.svg" at 24 x 24.
struct Prepared {
    QString svg;
    QSize size;
};

QList<Prepared> preparedFiles(const QString &suffix)
{
    // The suffix is appended as given, and only the dot before it is escaped. For
    // ":/prepared/24x24/icons/manual.rgba", the captures are 24, 24 and "icons/manual", which give
    // ":/icons/manual.svg" at 24 x 24. Files with any other suffix don't match and are skipped.
    const QRegularExpression form(QStringLiteral("^:/prepared/(\\d+)x(\\d+)/(.+)\\.") + suffix +
                                  QStringLiteral("$"));
    QList<Prepared> found;
    QDirIterator it(QStringLiteral(":/prepared"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QRegularExpressionMatch parts = form.match(it.next());
        if (parts.hasMatch())
            found.append({QStringLiteral(":/%1.svg").arg(parts.captured(3)),
                          QSize(parts.captured(1).toInt(), parts.captured(2).toInt())});
    }
    return found;
}

TEST_F(SvgIconTest, EveryPreparedRaster_DrawsAsQtsOwnSvgIcon)
{
    const QList<Prepared> rasters = preparedFiles(QStringLiteral("rgba"));
    ASSERT_FALSE(rasters.isEmpty()) << "no raster was built into the program";
    for (const auto &[svg, size] : rasters) {
        SCOPED_TRACE(svg.toStdString() + " at " + std::to_string(size.width()));
        // Every file listed under :/prepared must also be returned by preparedRaster for the same
        // file and size.
        ASSERT_FALSE(preparedRaster(svg, size).isNull());
        const QIcon lazy = svgIcon(svg);
        const QIcon own(svg);
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            EXPECT_EQ(lazy.pixmap(size, 1.0, mode).toImage(),
                      own.pixmap(size, 1.0, mode).toImage());
            // Half the size at ratio 2 asks for the same device pixels: 24 x 24 becomes 12 x 12 at
            // 2, which is again 24 x 24 pixels.
            EXPECT_EQ(lazy.pixmap(size / 2, 2.0, mode).toImage(),
                      own.pixmap(size / 2, 2.0, mode).toImage());
        }
        EXPECT_EQ(lazy.actualSize(size), own.actualSize(size));
    }
}

// The largest difference in any colour channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // Both images must be at least as large as a, or pixel() reads outside b. Alpha isn't
    // compared.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// What draw paints over a white image of size at the pixel ratio.
QImage drawnOnWhite(const QSize &size, qreal ratio, const std::function<void(QPainter &)> &draw)
{
    // The buffer holds size times ratio pixels, and its ratio is set so that drawing uses logical
    // coordinates. The white fill makes every pixel opaque, so differences show in the colour
    // channels.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

TEST_F(SvgIconTest, EveryPreparedRecording_DrawsAsItsSvg)
{
    const QList<Prepared> recordings = preparedFiles(QStringLiteral("picture"));
    ASSERT_FALSE(recordings.isEmpty()) << "no recording was built into the program";
    for (const Prepared &prepared : recordings) {
        QPicture recording = preparedRecording(prepared.svg, prepared.size);
        ASSERT_FALSE(recording.isNull());
        // The recording is compared against rendering the SVG file directly into the same
        // rectangle.
        QSvgRenderer svg(prepared.svg);
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(prepared.svg.toStdString() + " at ratio " + std::to_string(ratio));
            const QImage replayed = drawnOnWhite(
                prepared.size, ratio, [&](QPainter &painter) { recording.play(&painter); });
            const QImage direct = drawnOnWhite(prepared.size, ratio, [&](QPainter &painter) {
                svg.render(&painter, QRectF(QPointF(0, 0), prepared.size));
            });
            // Rounding in the recording's coordinates moves an edge's shade by a step or two.
            EXPECT_LE(largestDifference(replayed, direct), 2);
        }
    }
}

TEST(PreparedSvgTest, DevicePictures_ArePreparedAtTheSizeTheyAreShown)
{
    initResources();
    // The constructor argument is 500. The area is expected to hold five SVG pictures, each with a
    // recording prepared at its current size.
    const DevicePictureArea area(500);
    const QList<SvgPicture *> pictures = area.findChildren<SvgPicture *>();
    ASSERT_EQ(pictures.size(), 5);
    for (const SvgPicture *picture : pictures)
        EXPECT_FALSE(preparedRecording(picture->file(), picture->size()).isNull())
            << picture->objectName().toStdString();
}

TEST(PreparedSvgTest, PictureAtAnotherSize_IsDrawnFromItsFileStretched)
{
    initResources();
    const QString file = QStringLiteral(":/icons/logo.svg");
    const QSize size(150, 70);
    // There is no recording at 150 x 70, so the picture has to draw from its file.
    ASSERT_TRUE(preparedRecording(file, size).isNull());
    SvgPicture picture(file);
    picture.resize(size);
    const QImage painted = drawnOnWhite(size, 1.0, [&](QPainter &painter) {
        picture.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    const QImage direct = drawnOnWhite(size, 1.0, [&](QPainter &painter) {
        QSvgRenderer(file).render(&painter, QRectF(QPointF(0, 0), size));
    });
    EXPECT_LE(largestDifference(painted, direct), 2);
    // The comparison against a blank image stops two empty drawings from passing the tolerance
    // check above.
    const QImage blank = drawnOnWhite(size, 1.0, [](QPainter &) {});
    EXPECT_GT(largestDifference(painted, blank), 100) << "nothing was drawn";
}

TEST(PreparedSvgTest, NothingPrepared_ForOtherSizesOrFiles)
{
    initResources();
    const QString icon = QStringLiteral(":/icons/manual.svg");
    // An icon with a raster at 24 x 24 gets nothing at 23 x 23 or 0 x 0.
    EXPECT_TRUE(preparedRaster(icon, {23, 23}).isNull());
    EXPECT_TRUE(preparedRaster(icon, {0, 0}).isNull());
    EXPECT_TRUE(preparedRaster(QStringLiteral(":/icons/none.svg"), {24, 24}).isNull());
    // A file outside the resources has nothing prepared for it, even though its name matches a
    // prepared icon.
    EXPECT_TRUE(preparedRaster(QStringLiteral("/usr/share/icons/manual.svg"), {24, 24}).isNull());
    EXPECT_TRUE(preparedRecording(QStringLiteral(":/devices/off.svg"), {294, 430}).isNull());
    // Rasters and recordings are looked up separately: manual.svg has a raster at 24 x 24 but no
    // recording.
    EXPECT_TRUE(preparedRecording(icon, {24, 24}).isNull());
}

} // namespace
