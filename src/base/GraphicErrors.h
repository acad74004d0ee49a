// Graphic errors: invalid graphic data, invalid graphic operations and refused system resources.
#pragma once

#include "base/Exception.h"

// Data that a graphic cannot read ("DIB is invalid").
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};

// An operation that a graphic refuses ("Bitcount in invalid (12)", "Canvas does not allow drawing").
class EInvalidGraphicOperation : public Exception {
public:
  using Exception::Exception;
};

// The system refused a graphic resource ("DIB cannot be made").
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};
