// Run-time errors: memory exhausted and conversions between objects that do not fit.
#pragma once

#include <string>

#include "base/Exception.h"

class EOutOfMemory : public Exception {
public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// An object cannot take the content of another ("Cannot assign a TFoo to a TBar").
class EConvertError : public Exception {
public:
  using Exception::Exception;
};
