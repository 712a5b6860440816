// The exports every component shares, written once: a component's source file instantiates them
// for its object class with TAVREL_COMPONENT_EXPORTS(Name, Class), which defines
// Tavrel_<Name>_Create, _Destroy, _Get, _Set, _Do, _CheckIndex, _GetLastError, _GetLastErrorCode,
// _GetEventError, _GetEventErrorCode, _SetLastErrorAndCode and _SetEventErrorAndCode.
// (StaticInit and StaticDestroy live in static_exports.cpp.) Every export but Create checks the
// handle first; a null handle gets the fixed answer of each export and nothing else happens.
#pragma once

#include <cstdint>
#include <new>

#include "core/api/component.h"
#include "core/events/host_callback.h"
#include "platform/startup.h"
#include "tavrel.h"

namespace tavrel::api {

inline Component* FromHandle(void* handle) {
  return static_cast<Component*>(handle);
}

// Allocates and constructs under the process lock, then configures "CodePage=65001" through
// the component's Config method. Null when memory is exhausted.
template <class T>
void* CreateComponent(HostCallback callback, void* context, uint32_t flags) {
  plat::EnsureStarted();
  const bool locked = plat::IsProcessLockReady();
  if (locked) plat::EnterProcessLock();
  T* object = new (std::nothrow) T(callback, context, flags);
  if (object && static_cast<Component*>(object)->Init() != 0) {
    delete object;
    object = nullptr;
  }
  if (locked) plat::LeaveProcessLock();
  if (!object) return nullptr;
  Component* component = object;
  void* params[1] = {const_cast<char*>("CodePage=65001")};
  int32_t lengths[1] = {0};
  component->Do(component->ConfigMethod(), 1, params, lengths);
  return component;
}

inline int Destroy(void* handle) {
  delete FromHandle(handle);
  return 0;
}
inline void* Get(void* handle, int index, int arrayIndex, int* length,
                 long long* value64 = nullptr) {
  static_assert(sizeof(long long) == sizeof(int64_t));
  return handle ? FromHandle(handle)->Get(index, arrayIndex, length,
                                          reinterpret_cast<int64_t*>(value64))
                : nullptr;
}
inline int Set(void* handle, int index, int arrayIndex, void* value, int length) {
  return handle ? FromHandle(handle)->Set(index, arrayIndex, value, length) : kResultOutOfMemory;
}
inline int Do(void* handle, int method, int count, void* params[], int lengths[]) {
  return handle ? FromHandle(handle)->Do(method, count, params, lengths) : kResultOutOfMemory;
}
inline int CheckIndex(void* handle, int index, int arrayIndex) {
  return handle ? FromHandle(handle)->CheckIndex(index, arrayIndex) : kResultOutOfMemory;
}
inline const char* GetLastErrorText(void* handle) {
  return handle ? FromHandle(handle)->LastErrorTextForHost() : nullptr;
}
inline int GetLastErrorCode(void* handle) {
  return handle ? FromHandle(handle)->Core().LastErrorCode : kResultOutOfMemory;
}
inline const char* GetEventErrorText(void* handle) {
  return handle ? FromHandle(handle)->Core().EventErrorText.CStr() : nullptr;
}
inline int GetEventErrorCode(void* handle) {
  return handle ? FromHandle(handle)->Core().EventErrorCode : kResultOutOfMemory;
}
inline int SetLastErrorAndCode(void* handle, int code, const char* text) {
  if (!handle) return kResultOutOfMemory;
  FromHandle(handle)->Core().SetLastErrorAndCode(code, text ? text : kEmptyText);
  return code;
}
inline int SetEventErrorAndCode(void* handle, int code, const char* text) {
  if (!handle) return kResultOutOfMemory;
  return FromHandle(handle)->Core().SetEventErrorAndCode(code, text ? text : kEmptyText);
}

}  // namespace tavrel::api

// The eleven exports every component shares but Get.
#define TAVREL_COMPONENT_OBJECT_EXPORTS(Name, Class)                                               \
  extern "C" {                                                                                     \
  void* TAVREL_CALL Tavrel_##Name##_Create(::tavrel::HostCallback callback, void* context, void*,  \
                                           int flags) {                                            \
    return ::tavrel::api::CreateComponent<Class>(callback, context, static_cast<uint32_t>(flags)); \
  }                                                                                                \
  int TAVREL_CALL Tavrel_##Name##_Destroy(void* h) {                                               \
    return ::tavrel::api::Destroy(h);                                                              \
  }                                                                                                \
  int TAVREL_CALL Tavrel_##Name##_Set(void* h, int index, int arrayIndex, void* value,             \
                                      int length) {                                                \
    return ::tavrel::api::Set(h, index, arrayIndex, value, length);                                \
  }                                                                                                \
  int TAVREL_CALL Tavrel_##Name##_Do(void* h, int method, int count, void* params[],               \
                                     int lengths[], int) {                                         \
    return ::tavrel::api::Do(h, method, count, params, lengths);                                   \
  }                                                                                                \
  int TAVREL_CALL Tavrel_##Name##_CheckIndex(void* h, int index, int arrayIndex) {                 \
    return ::tavrel::api::CheckIndex(h, index, arrayIndex);                                        \
  }                                                                                                \
  const char* TAVREL_CALL Tavrel_##Name##_GetLastError(void* h) {                                  \
    return ::tavrel::api::GetLastErrorText(h);                                                     \
  }                                                                                                \
  int TAVREL_CALL Tavrel_##Name##_GetLastErrorCode(void* h) {                                      \
    return ::tavrel::api::GetLastErrorCode(h);                                                     \
  }                                                                                                \
  const char* TAVREL_CALL Tavrel_##Name##_GetEventError(void* h) {                                 \
    return ::tavrel::api::GetEventErrorText(h);                                                    \
  }                                                                                                \
  int TAVREL_CALL Tavrel_##Name##_GetEventErrorCode(void* h) {                                     \
    return ::tavrel::api::GetEventErrorCode(h);                                                    \
  }                                                                                                \
  int TAVREL_CALL Tavrel_##Name##_SetLastErrorAndCode(void* h, int code, const char* text) {       \
    return ::tavrel::api::SetLastErrorAndCode(h, code, text);                                      \
  }                                                                                                \
  int TAVREL_CALL Tavrel_##Name##_SetEventErrorAndCode(void* h, int code, const char* text) {      \
    return ::tavrel::api::SetEventErrorAndCode(h, code, text);                                     \
  }                                                                                                \
  }

// The twelve shared exports of component Name with object class Class.
#define TAVREL_COMPONENT_EXPORTS(Name, Class)                                          \
  TAVREL_COMPONENT_OBJECT_EXPORTS(Name, Class)                                         \
  extern "C" void* TAVREL_CALL Tavrel_##Name##_Get(void* h, int index, int arrayIndex, \
                                                   int* length, int) {                 \
    return ::tavrel::api::Get(h, index, arrayIndex, length);                           \
  }

// The same for a component with 64-bit properties: Get's last argument receives them.
#define TAVREL_COMPONENT_EXPORTS_INT64(Name, Class)                                    \
  TAVREL_COMPONENT_OBJECT_EXPORTS(Name, Class)                                         \
  extern "C" void* TAVREL_CALL Tavrel_##Name##_Get(void* h, int index, int arrayIndex, \
                                                   int* length, long long* value64) {  \
    return ::tavrel::api::Get(h, index, arrayIndex, length, value64);                  \
  }
