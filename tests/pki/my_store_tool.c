/* my_store_tool: puts the certificates of a PFX into the current user's MY store, and takes
   them out again, as an administrator's import would. The store-certificate tests run it to
   give the library something to find.
     my_store_tool add FILE PASSWORD   prints the SHA-1 of each certificate added
     my_store_tool remove SHA1HEX      deletes the certificate and its key container
     my_store_tool count               exits with the number of certificates in the store */
#include <windows.h>
/* wincrypt.h needs the types of windows.h. */
#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HCERTSTORE OpenMy(void) {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "MY");
}

/* The registry store under the system store: Wine writes a deletion made through the system
   store (a collection) nowhere, one made in its registry store on close. */
static HCERTSTORE OpenMyRegistry(void) {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER,
                       "MY");
}

static int Add(const char* file, const char* password) {
  FILE* in = fopen(file, "rb");
  if (!in) return 2;
  static BYTE bytes[1 << 16];
  const size_t length = fread(bytes, 1, sizeof bytes, in);
  fclose(in);
  CRYPT_DATA_BLOB blob = {(DWORD)length, bytes};
  WCHAR wide[256];
  MultiByteToWideChar(CP_ACP, 0, password, -1, wide, 256);
  HCERTSTORE pfx = PFXImportCertStore(&blob, wide, CRYPT_EXPORTABLE | CRYPT_USER_KEYSET);
  if (!pfx) {
    fprintf(stderr, "import: 0x%lx\n", GetLastError());
    return 3;
  }
  HCERTSTORE my = OpenMy();
  if (!my) {
    fprintf(stderr, "open: 0x%lx\n", GetLastError());
    return 4;
  }
  int result = 0;
  PCCERT_CONTEXT context = NULL;
  while ((context = CertEnumCertificatesInStore(pfx, context)) != NULL) {
    if (!CertAddCertificateContextToStore(my, context, CERT_STORE_ADD_REPLACE_EXISTING, NULL)) {
      fprintf(stderr, "add: 0x%lx\n", GetLastError());
      result = 5;
      continue;
    }
    BYTE hash[20];
    DWORD hashSize = sizeof hash;
    if (CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, hash, &hashSize)) {
      for (DWORD i = 0; i < hashSize; ++i) printf("%02x", hash[i]);
      printf("\n");
    }
  }
  CertCloseStore(my, 0);
  CertCloseStore(pfx, 0);
  return result;
}

static int Remove(const char* hex) {
  BYTE hash[20];
  for (int i = 0; i < 20; ++i) {
    unsigned value = 0;
    if (sscanf(hex + 2 * i, "%2x", &value) != 1) return 2;
    hash[i] = (BYTE)value;
  }
  HCERTSTORE my = OpenMyRegistry();
  if (!my) return 4;
  CRYPT_HASH_BLOB blob = {20, hash};
  PCCERT_CONTEXT context =
      CertFindCertificateInStore(my, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, NULL);
  int result = 6;
  if (context) {
    BYTE info[1024];
    DWORD size = sizeof info;
    if (CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, info, &size)) {
      const CRYPT_KEY_PROV_INFO* key = (const CRYPT_KEY_PROV_INFO*)info;
      HCRYPTPROV unused = 0;
      CryptAcquireContextW(&unused, key->pwszContainerName, key->pwszProvName, key->dwProvType,
                           (key->dwFlags & CRYPT_MACHINE_KEYSET) | CRYPT_DELETEKEYSET);
    }
    result = CertDeleteCertificateFromStore(context) ? 0 : 7;
  }
  CertCloseStore(my, 0);
  return result;
}

static int Count(void) {
  HCERTSTORE my = OpenMy();
  if (!my) return 100;
  int n = 0;
  PCCERT_CONTEXT context = NULL;
  while ((context = CertEnumCertificatesInStore(my, context)) != NULL) ++n;
  CertCloseStore(my, 0);
  return n;
}

int main(int argc, char** argv) {
  if (argc == 4 && !strcmp(argv[1], "add")) return Add(argv[2], argv[3]);
  if (argc == 3 && !strcmp(argv[1], "remove")) return Remove(argv[2]);
  if (argc == 2 && !strcmp(argv[1], "count")) return Count();
  fprintf(stderr, "usage: my_store_tool add FILE PASSWORD | remove SHA1HEX | count\n");
  return 1;
}
