/*
 * Gives out one HostDevices, allocated on the first call and never freed.
 */
#include "platform/host/host.h"

namespace platform::host {

HostDevices& Host() {
  static HostDevices* devices = new HostDevices;
  return *devices;
}

}  // namespace platform::host
