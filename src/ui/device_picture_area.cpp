/*
 * Builds the left column's five device pictures, each an SVG child placed at the same fixed
 * geometry and hidden, then shows only the switched-off picture. showPictures later sets each
 * picture's visibility from its own flag in DevicePictures, so which pictures show depends
 * entirely on the flags passed.
 */
#include "ui/device_picture_area.h"

#include "device/connection.h"
#include "ui/svg_picture.h"
#include "ui/widget_kit.h"

DevicePictureArea::DevicePictureArea(int minimumHeight, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PictureArea"));
    setFixedWidth(kWidth);
    setMinimumHeight(minimumHeight);
    m_transmitter = picture("transmitterPicture", "transmitter");
    m_receiver = picture("receiverPicture", "receiver");
    m_newReceiver = picture("newReceiverPicture", "receiver_new");
    m_repeater = picture("repeaterPicture", "repeater");
    m_noDevice = picture("noDevicePicture", "off");
    m_noDevice->show();
}

SvgPicture *DevicePictureArea::picture(const char *name, const char *file)
{
    // The file name becomes a resource path: "receiver_new" loads ":/devices/receiver_new.svg".
    auto *shown = widget_kit::named(
        new SvgPicture(QStringLiteral(":/devices/%1.svg").arg(QLatin1String(file)), this), name);
    // 15,150 in the window's client area, below the ribbon of the design (137 high); the
    // pictures are prepared at this size (CMakeLists.txt).
    shown->setGeometry(15, 150 - 137, 295, 430);
    // All pictures share one rectangle, so each starts hidden and only the ones chosen in the
    // constructor or by showPictures appear.
    shown->hide();
    return shown;
}

void DevicePictureArea::showPictures(const DevicePictures &shown)
{
    m_transmitter->setVisible(shown.tx);
    m_receiver->setVisible(shown.rx);
    m_newReceiver->setVisible(shown.newRx);
    m_repeater->setVisible(shown.repeater);
    m_noDevice->setVisible(shown.off);
}
