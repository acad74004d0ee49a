// trust_test_ca: adds the loopback service's test CA to the current user's trusted roots.
//
// Usage: trust_test_ca <ca.der>   (a Linux path is read through Wine's Z: drive)
// Runs as its own process before the engine tests: Wine's crypt32 reads the Root store once per
// process, when the first certificate chain is built, so a root added later in the same process
// would not be seen. Earlier test CAs of the same subject are removed first, so the prefix does
// not collect one per run. (Windows itself asks the user before adding a root; Wine does not.)
//
// The registry store is opened directly, not the "Root" system store: that one is a collection
// (the user's roots and the machine's), and Wine 8 keeps a reference too many on it after a
// delete through it, so it is never flushed and the change is lost. The change is committed
// explicitly and read back through a fresh store.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/UniqueHandle.h"

namespace {

struct CertStoreTraits {
  static HCERTSTORE Invalid() { return nullptr; }
  static void Close(HCERTSTORE h) { CertCloseStore(h, 0); }
};
using UniqueCertStore = UniqueHandle<HCERTSTORE, CertStoreTraits>;

struct CertContextTraits {
  static PCCERT_CONTEXT Invalid() { return nullptr; }
  static void Close(PCCERT_CONTEXT c) { CertFreeCertificateContext(c); }
};
using UniqueCertContext = UniqueHandle<PCCERT_CONTEXT, CertContextTraits>;

int Fail(const char* what) {
  std::fprintf(stderr, "trust_test_ca: %s (error 0x%08lx)\n", what, GetLastError());
  return 1;
}

UniqueCertStore OpenUserRoot() {
  return UniqueCertStore(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
}

// The certificates in store with the subject of ca, other than ca itself.
std::vector<UniqueCertContext> Stale(HCERTSTORE store, PCCERT_CONTEXT ca) {
  std::vector<UniqueCertContext> stale;
  PCCERT_CONTEXT found = nullptr;
  while ((found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME,
                                             &ca->pCertInfo->Subject, found)) != nullptr) {
    if (!CertCompareCertificate(X509_ASN_ENCODING, found->pCertInfo, ca->pCertInfo))
      stale.emplace_back(CertDuplicateCertificateContext(found));
  }
  return stale;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trust_test_ca <ca.der>\n");
    return 2;
  }
  std::string path = argv[1];
  if (!path.empty() && path[0] == '/') path = HostPath(path);
  std::string der;
  if (!ReadWholeFile(path, der) || der.empty() || der.size() > 65536) {
    std::fprintf(stderr, "trust_test_ca: cannot read a certificate from %s\n", path.c_str());
    return 1;
  }
  UniqueCertContext ca(CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size())));
  if (!ca) return Fail("not a DER certificate");
  size_t removed = 0;
  {
    UniqueCertStore root = OpenUserRoot();
    if (!root) return Fail("cannot open the current user's Root store");
    // Collected first, deleted after: deleting while enumerating would end the enumeration.
    std::vector<UniqueCertContext> stale = Stale(root.Get(), ca.Get());
    for (UniqueCertContext& old : stale) {
      // CertDeleteCertificateFromStore frees the context it is given, even when it fails.
      if (!CertDeleteCertificateFromStore(old.Release())) return Fail("cannot remove an earlier test CA");
    }
    removed = stale.size();
    if (!CertAddCertificateContextToStore(root.Get(), ca.Get(), CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
      return Fail("cannot add the test CA to the Root store");
    if (!CertControlStore(root.Get(), 0, CERT_STORE_CTRL_COMMIT, nullptr)) return Fail("cannot save the Root store");
  }

  UniqueCertStore check = OpenUserRoot();
  if (!check) return Fail("cannot reopen the current user's Root store");
  UniqueCertContext added(
      CertFindCertificateInStore(check.Get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, ca.Get(), nullptr));
  if (!added) return Fail("the test CA is not in the Root store after adding it");
  if (!Stale(check.Get(), ca.Get()).empty()) return Fail("an earlier test CA is still in the Root store");
  std::printf("trust_test_ca: test CA trusted (%zu earlier one(s) removed)\n", removed);
  return 0;
}
