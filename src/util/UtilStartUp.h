// Start-up and end of the common utilities, called once each by the program in its order.
#pragma once

// Sets the main thread's floating-point mode by the processor's features, then fills the
// clamp table of the colour routines.
void UtilStartUp();

// Ends a multimedia timer period still begun (Windows only; nothing elsewhere).
void UtilShutDown();
