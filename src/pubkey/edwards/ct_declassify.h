// Marks bytes computed from secrets as public: a public key derived for a comparison, or an
// internal range verdict that can never be set. The constant-time check runs the secret paths
// under valgrind's memcheck with the secrets marked undefined (built with TAVREL_CT_VALIDATION),
// where this tells memcheck the bytes are defined; every other build compiles it to nothing.
#pragma once

#if defined(TAVREL_CT_VALIDATION)
#include <valgrind/memcheck.h>
#define TAVREL_DECLASSIFY(pointer, size) VALGRIND_MAKE_MEM_DEFINED(pointer, size)
// The reverse: bytes the check is to follow as secret from here on (a nonce drawn inside an
// operation, a decrypted block).
#define TAVREL_CLASSIFY(pointer, size) VALGRIND_MAKE_MEM_UNDEFINED(pointer, size)
#else
#define TAVREL_DECLASSIFY(pointer, size) ((void)(pointer), (void)(size))
#define TAVREL_CLASSIFY(pointer, size) ((void)(pointer), (void)(size))
#endif
