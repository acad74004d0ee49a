// The link's nine registered window messages and the start-up that registers them.
#pragma once

#include <windows.h>

// Client to manager.
extern UINT VeskD_CM_StartDownload;  // WParam client window, LParam window that gets the release
extern UINT VeskD_CM_Connect;        // WParam client window
extern UINT VeskD_CM_Disconnect;     // WParam client window
// Manager to client.
extern UINT VeskD_MC_Connected;         // WParam manager window, LParam client number
extern UINT VeskD_MC_Disconnect;        // WParam manager window
extern UINT VeskD_MC_SetProxy;          // WParam manager window; the notice is in slot 0
extern UINT VeskD_MC_DownloadFinished;  // WParam manager window
extern UINT VeskD_MC_CloseForUpdate;    // WParam 0
// Either side.
extern UINT VeskD_UM_DataReleased;  // WParam sender's window, LParam slot 0 or 1

// Registers the nine messages (the same ids in every process of the desktop). First in the
// program's start-up; raises Exception when the system refuses a registration.
void RegisterLinkMessages();
inline void LinkStartUp() { RegisterLinkMessages(); }
