// Start-up and end of the common utilities, called once each by the program in its order.
#include "util/UtilStartUp.h"

#include "util/Colors.h"
#include "util/FloatUnit.h"
#include "util/TimerPeriod.h"

void UtilStartUp() {
  FloatUnitStartUp();
  BuildClampTable();
}

void UtilShutDown() {
#ifdef _WIN32
  SetTimerPeriod(-1);
#endif
}
