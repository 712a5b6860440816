#include "pubkey/keys/ec_derivation_routes.h"

namespace tavrel {
namespace {
// Written at start-up (or by tests), read afterwards.
ECDerivationRoutes g_routes;
}  // namespace

void SetECDerivationRoutes(const ECDerivationRoutes& routes) {
  g_routes = routes;
}

const ECDerivationRoutes& CurrentECDerivationRoutes() {
  return g_routes;
}

}  // namespace tavrel
