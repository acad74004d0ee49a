// Start-up of the common utilities, called once by the program in its start-up order.
#pragma once

// Sets the main thread's floating-point mode by the processor's features, then fills the
// clamp table of the colour routines.
void UtilStartUp();
