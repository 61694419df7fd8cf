// Whether the computer has a network connection, as the system's network information
// reports it. Nothing is dialled: where no report is available, a connection is assumed
// and the transfer itself finds out. Without the network library (app/network_access.h)
// there is none.
#pragma once

bool isInternetAvailable();
