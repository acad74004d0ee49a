// A library without addinstance: loading it as the engine must fail and leave nothing loaded.
extern "C" __declspec(dllexport) int NotTheEngine() { return 1; }
