// The main window's column on the left: the picture of the connected device kind (a
// transmitter, a receiver old or new, a repeater) or of a switched-off device, at most one
// shown at a time.
#pragma once

#include <QWidget>

class SvgPicture;
struct DevicePictures;

class DevicePictureArea : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 289;

    // minimumHeight: the smallest height the window's design allows the column.
    DevicePictureArea(int minimumHeight, QWidget *parent = nullptr);

    void showPictures(const DevicePictures &shown);

private:
    SvgPicture *picture(const char *name, const char *file);

    SvgPicture *m_transmitter = nullptr;
    SvgPicture *m_receiver = nullptr;
    SvgPicture *m_newReceiver = nullptr;
    SvgPicture *m_repeater = nullptr;
    SvgPicture *m_noDevice = nullptr;
};
