// The object functions of the Tavreler component (Tavrel_Tavreler_Create ...
// _SetEventErrorAndCode).
#include "components/tavreler/tavreler_component.h"
#include "core/api/component_exports.h"

TAVREL_COMPONENT_EXPORTS(Tavreler, tavrel::TavrelerComponent)
