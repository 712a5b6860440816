// Result codes of the crypto provider and its CNG engines.
#pragma once

namespace tavrel {

enum ProviderResult : int {
  kProviderNoCNGAlgorithm = 600,  // CNG chosen but without the algorithm or its functions
  kProviderCNGBadKeyLength = 601,
  kProviderCNGBadLength = 602,  // IV length or data length wrong for the mode
  kProviderCNGNoChainingMode = 604,
  kProviderNotImplemented = 9998,
  kProviderFIPSRefused = 9999,
};

}  // namespace tavrel
