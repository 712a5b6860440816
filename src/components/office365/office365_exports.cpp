// The object functions of the Office365 component (Tavrel_Office365_Create ...
// _SetEventErrorAndCode).
#include "components/office365/office365_component.h"
#include "core/api/component_exports.h"

TAVREL_COMPONENT_EXPORTS(Office365, tavrel::Office365Component)
