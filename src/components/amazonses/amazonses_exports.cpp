// The object functions of the AmazonSES component (Tavrel_AmazonSES_Create ...
// _SetEventErrorAndCode); its Get hands out the 64-bit send statistics.
#include "components/amazonses/amazonses_component.h"
#include "core/api/component_exports.h"

TAVREL_COMPONENT_EXPORTS_INT64(AmazonSES, tavrel::AmazonSESComponent)
