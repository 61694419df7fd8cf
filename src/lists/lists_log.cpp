/*
 * Defines lcLists; with QtInfoMsg as the default, its debug messages are off.
 */
#include "lists/lists_log.h"

Q_LOGGING_CATEGORY(lcLists, "tk.lists", QtInfoMsg)
