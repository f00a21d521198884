// Whether this build runs under AddressSanitizer. Its red zones make every
// stack frame larger and every step slower: stack budgets grow with it, and
// long tests take thinner samples. GCC says so with __SANITIZE_ADDRESS__,
// clang through __has_feature.
#pragma once

namespace quarvel {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace quarvel
