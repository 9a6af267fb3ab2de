// quarnel-net start|stop spooler: the net command's model for the spooler
// model's service, with its messages and exit codes (2 for a service that
// is already in the state asked for, or one it does not know).
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/spooler/Spooler.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
    std::fprintf(stderr, "usage: %s start|stop spooler\n", argv[0]);
    return 1;
  }
  if (strcasecmp(argv[2], "spooler") != 0) {
    std::printf("The service name is invalid.\n");
    return 2;
  }
  if (std::strcmp(argv[1], "start") == 0) {
    if (!spooler::StartSpooler()) {
      std::printf("The requested service has already been started.\n");
      return 2;
    }
    std::printf("The Print Spooler service was started successfully.\n");
    return 0;
  }
  if (!spooler::StopSpooler()) {
    std::printf("The Print Spooler service is not started.\n");
    return 2;
  }
  std::printf("The Print Spooler service was stopped successfully.\n");
  return 0;
}
