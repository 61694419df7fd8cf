#include "update/internet_available.h"

#include "app/network_access.h"

bool isInternetAvailable()
{
    return networkAccess().internetAvailable();
}
