// TQuickRect and TQuickPoint: the plain rectangle and point of the control library's values.
#pragma once

#include <cstdint>

struct TQuickRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const TQuickRect&, const TQuickRect&) = default;
};

struct TQuickPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const TQuickPoint&, const TQuickPoint&) = default;
};
