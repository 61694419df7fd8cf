#include "firmware/bootloader_wait.h"

#include "app/translate.h"
#include "firmware/flash_plan.h"
#include "firmware/flashing_report.h"

#include <QCoreApplication>

void BootloaderWait::arrived(Microcontroller controller, const QString &busPath)
{
    m_controller = controller;
    m_busPath = busPath;
    m_ready = true;
}

void BootloaderWait::forget()
{
    m_ready = false;
    m_controller = nocontroller;
    m_busPath.clear();
}

BootloaderWait::End BootloaderWait::wait(const Clock::Wait &pollWait, FlashingReport &report,
                                         const std::function<bool()> &applicationConnected)
{
    bool stayed = false;
    for (int polls = 1; !m_ready; ++polls) {
        pollWait(kPollMs);
        report.appendToFirstLine(QStringLiteral("."));
        QCoreApplication::processEvents();
        stayed = applicationConnected && polls >= kLeavePolls && !m_ready && applicationConnected();
        if (m_stopped || stayed)
            break;
    }
    if (stayed)
        return End::StayedInApplication;
    return m_stopped ? End::Stopped : End::Arrived;
}

QString BootloaderWait::endText(End end)
{
    if (end == End::StayedInApplication)
        return tk::tr("The device did not go into its boot loader: it still runs its firmware, "
                      "and nothing was written. Unplug the device, plug it in again and start "
                      "the update once more.");
    return tk::tr("The update was aborted before anything was written. If the device enters "
                  "its boot loader all the same, this window offers to finish the update; "
                  "otherwise unplug the device and plug it in again.");
}

void BootloaderWait::aim(FlashPlan &plan) const
{
    if (m_controller != nocontroller)
        plan.controller = m_controller;
    plan.busPath = m_busPath;
}
