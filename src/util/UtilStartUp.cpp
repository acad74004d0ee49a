// Start-up of the common utilities, called once by the program in its start-up order.
#include "util/UtilStartUp.h"

#include "util/Colors.h"
#include "util/FloatUnit.h"

void UtilStartUp() {
  FloatUnitStartUp();
  BuildClampTable();
}
