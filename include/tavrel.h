/* tavrel.h: the C interface of tavrel.dll.
 *
 * Every export uses the standard calling convention (__stdcall) and is exported under its
 * undecorated name; link with libtavrel.dll.a or load the DLL with LoadLibrary/GetProcAddress.
 */
#ifndef TAVREL_H
#define TAVREL_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define TAVREL_CALL __stdcall
#else
#define TAVREL_CALL
#endif

#ifndef TAVREL_API
#define TAVREL_API
#endif

/* The host's event callback: context as given to Create, the event id (its one-based position in
 * the alphabetical list of the component's event names; 2004 for PlatformRequest; 500 to 506 for
 * host stream operations), the parameter count, and arrays of parameter values and lengths.
 * Returns 0 when the event was handled. */
typedef int(TAVREL_CALL* TavrelEventCallback)(void* context, int eventId, int paramCount,
                                              void* params[], int lengths[]);

/* Start-up and tear-down. The library starts itself on the first StaticInit or Create; a host may
 * call these itself. Each returns 0. */
TAVREL_API int TAVREL_CALL Tavrel_AmazonSES_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_AmazonSES_StaticDestroy(void);
TAVREL_API int TAVREL_CALL Tavrel_Gmail_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_Gmail_StaticDestroy(void);
TAVREL_API int TAVREL_CALL Tavrel_OAuth_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_OAuth_StaticDestroy(void);
TAVREL_API int TAVREL_CALL Tavrel_Office365_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_Office365_StaticDestroy(void);
TAVREL_API int TAVREL_CALL Tavrel_Tavreler_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_Tavreler_StaticDestroy(void);

#ifdef __cplusplus
}
#endif

#endif /* TAVREL_H */
