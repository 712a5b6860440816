// The object functions of the Gmail component (Tavrel_Gmail_Create ... _SetEventErrorAndCode).
#include "components/gmail/gmail_component.h"
#include "core/api/component_exports.h"

TAVREL_COMPONENT_EXPORTS(Gmail, tavrel::GmailComponent)
