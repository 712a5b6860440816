// The StaticInit and StaticDestroy exports of the five components: all run the same shared
// start-up and tear-down.
#include "platform/startup.h"
#include "tavrel.h"

namespace {

int StaticInit(void* module) {
  if (module) plat::SetLibraryModule(module);
  plat::GlobalStaticInit();
  return 0;
}

int StaticDestroy() {
  plat::GlobalStaticDestroy();
  return 0;
}

}  // namespace

extern "C" {
int TAVREL_CALL Tavrel_AmazonSES_StaticInit(void* module) { return StaticInit(module); }
int TAVREL_CALL Tavrel_AmazonSES_StaticDestroy() { return StaticDestroy(); }
int TAVREL_CALL Tavrel_Gmail_StaticInit(void* module) { return StaticInit(module); }
int TAVREL_CALL Tavrel_Gmail_StaticDestroy() { return StaticDestroy(); }
int TAVREL_CALL Tavrel_OAuth_StaticInit(void* module) { return StaticInit(module); }
int TAVREL_CALL Tavrel_OAuth_StaticDestroy() { return StaticDestroy(); }
int TAVREL_CALL Tavrel_Office365_StaticInit(void* module) { return StaticInit(module); }
int TAVREL_CALL Tavrel_Office365_StaticDestroy() { return StaticDestroy(); }
int TAVREL_CALL Tavrel_Tavreler_StaticInit(void* module) { return StaticInit(module); }
int TAVREL_CALL Tavrel_Tavreler_StaticDestroy() { return StaticDestroy(); }
}
