// The object functions of the OAuth component (Tavrel_OAuth_Create ... _SetEventErrorAndCode).
#include "components/oauth/oauth_component.h"
#include "core/api/component_exports.h"

TAVREL_COMPONENT_EXPORTS(OAuth, tavrel::OAuthComponent)
