/*
 * Builds texts inside serviceCall under the caller's site, checking the limits before the result
 * is made.
 */
#include "system/text.hpp"

#include "system/errorTrap.hpp"

Text join(const Text& left, const Text& right, CallSite site) {
  return serviceCall(site, [&] {
    // Exactly 32767 characters still pass.
    if (left.size() + right.size() > maxTextLength) throwError(illegalFunctionCall);
    return left + right;
  });
}

Text oneCharacter(int code, CallSite site) {
  return serviceCall(site, [&] {
    if (code < 0 || code > 255) throwError(illegalFunctionCall);
    return Text(1, static_cast<char>(code));
  });
}
