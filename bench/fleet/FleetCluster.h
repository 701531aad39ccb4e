#pragma once

/// The fleet against two soketi nodes sharing Redis behind HAProxy: an event triggered through
/// one node reaches the clients of both; the other node killed, its clients reconnect through the
/// proxy to the survivor within their back-off, and everything sent meanwhile arrives, pushed or
/// by the catch-up sync. Prints one "cluster: …" line.
void runFleetCluster(int registers, int workers);
