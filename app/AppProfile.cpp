/*
 * Builds the application's registry profile on first use and shares it.
 */
#include "app/AppProfile.h"

const win::Profile& AppProfile() {
  static const win::Profile profile(kRegistryCompany, kRegistryApplication);
  return profile;
}
