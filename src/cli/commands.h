// The commands of tkmobil-cli and its global options. One row per command: adding a
// command is adding a row and its handler.
#pragma once

#include "cli/command_line.h"

class CliContext;

QList<OptionSpec> globalOptions();
QList<CommandSpec> commandTable();

// The handlers, by theme.
void runPorts(CliContext &cx);
void runWatch(CliContext &cx);
void runInfo(CliContext &cx);
void runIrGet(CliContext &cx);
void runIrSet(CliContext &cx);
void runClockSet(CliContext &cx);
void runReset(CliContext &cx);
void runListGet(CliContext &cx);
void runListPut(CliContext &cx);
void runListCopy(CliContext &cx);
void runListBackups(CliContext &cx);
void runFirmwareList(CliContext &cx);
void runFirmwareUpdate(CliContext &cx);
void runFirmwareRecover(CliContext &cx);
void runDoctor(CliContext &cx);
void runSupportReport(CliContext &cx);
