// The keytab, credential cache and krb5.conf readers and the Kerberos decryption over arbitrary
// bytes: no read past the data, no crash, and what a reader keeps is complete.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "auth/kerberos/credentials_cache.h"
#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/keytab.h"
#include "auth/kerberos/krb5_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  const ByteString image(data, static_cast<int32_t>(size));
  Keytab keytab;
  keytab.Load(image);
  keytab.FileName.AssignCStr("fuzz");
  keytab.SelectEntry(18, "EXAMPLE.COM", 2);

  CCacheCredentialList list;
  TextString error;
  ByteString cache("\x05\x04\x00\x00", 4);
  cache.Append(data, static_cast<int64_t>(size));
  ReadCredentialsCache(cache, list, error);
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.GetAt(i)->Ticket.IsEmpty() || list.GetAt(i)->Key.IsEmpty()) __builtin_trap();
  FindCredential(list, "user", "EXAMPLE.COM");

  // The configuration reader takes a file: the input becomes one of this process.
  static const std::string config = [] {
    std::string name = "/tmp/kerberos_files_fuzz." + std::to_string(getpid());
    std::atexit(
        [] { std::remove(("/tmp/kerberos_files_fuzz." + std::to_string(getpid())).c_str()); });
    return name;
  }();
  if (std::FILE* f = std::fopen(config.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Krb5Config parsed;
    parsed.Parse(config.c_str());
    StringList kdcs;
    for (int32_t i = 0; i < parsed.Realms.Count(); ++i)
      parsed.GetKDCs(parsed.Realms.GetAt(i)->name.CStr(), kdcs);
  }

  if (size > 0) {
    static const int32_t kTypes[] = {3, 23, 17, 18, 19, 20};
    const int32_t type = kTypes[data[0] % 6];
    const ByteString key("0123456789abcdef0123456789abcdef", type == 3                  ? 8
                                                             : type == 18 || type == 20 ? 32
                                                                                        : 16);
    ByteString plain;
    KerberosDecrypt(type, ByteString(data + 1, static_cast<int32_t>(size - 1)), key, 2, plain,
                    &error);
  }
  return 0;
}
