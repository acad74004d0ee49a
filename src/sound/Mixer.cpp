// The ten mix slots and the choice of their variants by processor features.
#include "sound/Mixer.h"

// Every slot is null until InstallMixRoutines fills it, so start-up must install a choice before
// any mixing call.
TMixStereoProc MixStereo = nullptr;
TMixStereoRampProc MixStereoRamp = nullptr;
TMixStereoProc MixMonoToStereo = nullptr;
TMixStereoRampProc MixMonoToStereoRamp = nullptr;
TMixMonoProc MixMono = nullptr;
TMixMonoProc ScaleMono = nullptr;
TPeakStereoProc PeakStereo = nullptr;
TMatrixStereoProc MatrixStereo = nullptr;
TMatrixStereoProc MatrixStereoAdd = nullptr;
TClampStereoProc ClampStereo = nullptr;

TMixRoutines ChooseMixRoutines(bool Has3DNow, bool HasSse) {
  // With 3DNow! present, all ten slots take the 3DNow! variants; otherwise all ten take the plain
  // ones.
  TMixRoutines routines = Has3DNow ? k3DNowMixRoutines : kPlainMixRoutines;
  // SSE replaces only the two mono routines, whichever base was chosen. For example, SSE without
  // 3DNow! gives eight plain routines plus MixMonoSse and ScaleMonoSse.
  if (HasSse) {
    routines.MixMono = MixMonoSse;
    routines.ScaleMono = ScaleMonoSse;
  }
  return routines;
}

// Copies the slots field by field. Calls already running keep the routine they started with.
void InstallMixRoutines(const TMixRoutines& Routines) {
  MixStereo = Routines.MixStereo;
  MixStereoRamp = Routines.MixStereoRamp;
  MixMonoToStereo = Routines.MixMonoToStereo;
  MixMonoToStereoRamp = Routines.MixMonoToStereoRamp;
  MixMono = Routines.MixMono;
  ScaleMono = Routines.ScaleMono;
  PeakStereo = Routines.PeakStereo;
  MatrixStereo = Routines.MatrixStereo;
  MatrixStereoAdd = Routines.MatrixStereoAdd;
  ClampStereo = Routines.ClampStereo;
}
