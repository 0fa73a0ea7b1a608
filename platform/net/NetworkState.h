// Whether the system reports a network connection. An unknown state (no network
// information on this system) counts as available: the call's time-out covers the rest.
#pragma once

bool InternetConnectionAvailable();
