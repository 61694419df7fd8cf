/*
 * Defines the firmware logging category tk.firmware.
 */
#include "firmware/firmware_log.h"

Q_LOGGING_CATEGORY(lcFirmware, "tk.firmware")
