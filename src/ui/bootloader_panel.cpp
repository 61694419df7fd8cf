/*
 * Builds a group box that lists the device kinds a waiting boot loader can be finished as, and
 * shows which firmware image the chosen kind would write. setOptions refreshes the texts, the
 * stored options and the combo box. showChosen runs both then and on every change of the combo's
 * index, and enables the finish button only when the chosen option has an image. chosen() maps the
 * combo's current index back into the stored options. Clicking the button only emits
 * finishRequested; the owner does the work.
 */
#include "ui/bootloader_panel.h"

#include "app/translate.h"
#include "firmware/firmware_catalogue.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Known kinds get a full readable name; any other kind falls back to its device prefix.
QString kindName(DeviceKind kind)
{
    switch (kind) {
    case deTX8:
        return tk::tr("Tarvesk Mobil Transmitter TX8");
    case deRX8:
        return tk::tr("Tarvesk Mobil Receiver RX8");
    case deRepeater8:
        return tk::tr("Tarvesk Mobil Repeater RP8");
    default:
        return devicePrefix(kind);
    }
}

} // namespace

BootloaderPanel::BootloaderPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("BootloaderPanel"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    BootloaderLabel = new QLabel(this);
    BootloaderLabel->setObjectName(QStringLiteral("BootloaderLabel"));
    BootloaderLabel->setWordWrap(true);
    BootloaderKindBox = new QComboBox(this);
    BootloaderKindBox->setObjectName(QStringLiteral("BootloaderKindBox"));
    m_kindLabel = new QLabel(this);
    m_kindLabel->setObjectName(QStringLiteral("BootloaderKindLabel"));
    // The buddy makes the label's & shortcut move focus to the combo box.
    m_kindLabel->setBuddy(BootloaderKindBox);
    BootloaderImageLabel = new QLabel(this);
    BootloaderImageLabel->setObjectName(QStringLiteral("BootloaderImageLabel"));
    BootloaderImageLabel->setWordWrap(true);
    BootloaderFinishButton = new QPushButton(this);
    BootloaderFinishButton->setObjectName(QStringLiteral("BootloaderFinishButton"));
    for (QWidget *w :
         std::initializer_list<QWidget *>{BootloaderLabel, m_kindLabel, BootloaderKindBox,
                                          BootloaderImageLabel, BootloaderFinishButton})
        layout->addWidget(w);
    layout->addStretch();
    // This connection handles changes made by the user; setOptions blocks it while refilling the
    // box and then calls showChosen itself.
    connect(BootloaderKindBox, &QComboBox::currentIndexChanged, this, &BootloaderPanel::showChosen);
    connect(BootloaderFinishButton, &QPushButton::clicked, this, &BootloaderPanel::finishRequested);
}

void BootloaderPanel::setOptions(const QList<RecoveryOption> &options, qsizetype preselected)
{
    // Texts are set here, each time, so they follow the language of the moment.
    setTitle(tk::tr("A device is waiting in its boot loader"));
    BootloaderLabel->setText(
        tk::tr("Its firmware update was not finished, and it cannot be used until it is. "
               "Choose the kind of device and finish the update. Keep the device connected "
               "meanwhile."));
    m_kindLabel->setText(tk::tr("&Kind of device:"));
    BootloaderFinishButton->setText(tk::tr("Finish the update"));
    m_options = options;
    // Without the blocker, clear() and every addItem would run showChosen for each intermediate
    // index; one call after the refill is enough.
    const QSignalBlocker quiet(BootloaderKindBox);
    BootloaderKindBox->clear();
    for (const RecoveryOption &option : options)
        BootloaderKindBox->addItem(kindName(option.kind));
    // Signals are still blocked at this point, so the explicit showChosen below is what updates
    // the image text and the button.
    BootloaderKindBox->setCurrentIndex(int(preselected));
    showChosen();
}

RecoveryOption BootloaderPanel::chosen() const
{
    // value() returns a default-constructed option when the index is -1 or past the end of the
    // list, instead of failing.
    return m_options.value(BootloaderKindBox->currentIndex());
}

void BootloaderPanel::showChosen()
{
    const RecoveryOption option = chosen();
    // With no image there is nothing to flash, so the button stays disabled and finishRequested
    // cannot be emitted for this kind.
    BootloaderFinishButton->setEnabled(!option.image.isEmpty());
    BootloaderImageLabel->setText(
        option.image.isEmpty()
            ? tk::tr("The firmware folder holds no image for this kind of device.")
            : tk::tr("Firmware ") + flashingDisplayForm(QFileInfo(option.image).fileName()) +
                  QLatin1Char(' ') + tk::tr("ready for flashing"));
}
