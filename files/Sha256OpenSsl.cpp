// SHA-256 through the system's OpenSSL library, loaded the first time a digest is needed:
// most runs (a listing, a device check, the ports) never hash anything, and loading the
// library at every start took a third of the command line's start-up, which a busy PC
// stretches further.
#include <dlfcn.h>
#include <openssl/evp.h>

#include <array>
#include <stdexcept>
#include <string>

#include "Sha256.h"

#ifndef QUORVEX_LIBCRYPTO_SONAME
#error "QUORVEX_LIBCRYPTO_SONAME must name the OpenSSL library the build found"
#endif

namespace quorvex {
namespace {

// The two calls a digest takes, by the library's own declarations.
struct Crypto {
  decltype(&EVP_Digest) digest = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  std::string error;  // why the library could not be used
};

const Crypto& LoadedCrypto() {
  static const Crypto crypto = [] {
    Crypto loaded;
    // Never closed: the digests of the program's whole run use it.
    void* library = ::dlopen(QUORVEX_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      loaded.error = why != nullptr ? why : QUORVEX_LIBCRYPTO_SONAME " cannot be loaded";
      return loaded;
    }
    loaded.digest = reinterpret_cast<decltype(&EVP_Digest)>(::dlsym(library, "EVP_Digest"));
    loaded.sha256 = reinterpret_cast<decltype(&EVP_sha256)>(::dlsym(library, "EVP_sha256"));
    if (loaded.digest == nullptr || loaded.sha256 == nullptr) {
      loaded.error = QUORVEX_LIBCRYPTO_SONAME " has no EVP_Digest or EVP_sha256";
    }
    return loaded;
  }();
  return crypto;
}

}  // namespace

std::string Sha256Hex(const std::uint8_t* data, std::size_t size) {
  const Crypto& crypto = LoadedCrypto();
  if (!crypto.error.empty()) throw std::runtime_error("SHA-256 is not available: " + crypto.error);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (crypto.digest(data, size, digest.data(), &length, crypto.sha256(), nullptr) != 1 ||
      length != 32) {
    throw std::runtime_error("SHA-256 is not available");
  }
  return HexOf(digest.data(), length);
}

}  // namespace quorvex
